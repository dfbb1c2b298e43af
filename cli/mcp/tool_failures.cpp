// How a failure of the desktop program or of the pipe becomes a tool
// result, and the text of the unlock panel for each call.
#include <fmt/core.h>

#include "cli/mcp/arguments.hpp"
#include "cli/mcp/text.hpp"
#include "cli/mcp/tool_call.hpp"
#include "cli/mcp/write_results.hpp"
#include "cli/text/joined.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

struct Texts {
  std::string_view en;
  std::string_view zh;
};

std::string_view pick(ipc::Lang lang, Texts texts) { return lang == ipc::Lang::zh ? texts.zh : texts.en; }

constexpr Texts vault_locked{
    "vault_locked: The vault is locked. The Orbalen unlock window was shown, but nobody unlocked it. Ask the user to "
    "unlock Orbalen on their computer with the master password or the fingerprint reader, then retry this call",
    "vault_locked: 密码库已锁定,已弹出 Orbalen 解锁窗口但一直没有解锁 —— 请提示用户在电脑上的 Orbalen "
    "里用主密码 / 指纹解锁,然后重试本次调用"};
constexpr Texts remote_denied{
    "remote_denied: The user denied this read on their phone. Don't retry; do what the user wants",
    "remote_denied: 用户在手机上拒绝了这次读取 —— 不要重试,按用户的意思办"};
constexpr Texts remote_failed{
    "remote_failed: This approval didn't go through. Ask the user to unlock Orbalen on their computer, then retry "
    "this call",
    "remote_failed: 这次确认没走通 —— 请提示用户在电脑上的 Orbalen 里解锁,然后重试本次调用"};
constexpr Texts remote_expired{
    "remote_expired: The user didn't approve within 10 minutes, so this request expired. If you still need it, call "
    "again to start a new request",
    "remote_expired: 用户 10 分钟内没有确认,这次请求已过期 —— 需要时再调用一次会重新发起"};
constexpr Texts granted_retry{
    "remote_granted_retry: The user allowed it in Orbalen. Call this tool again right away with the same arguments; "
    "next, the user picks the items to open to you",
    "remote_granted_retry: 用户已在 Orbalen 里放行 —— 请立刻用同样的参数再调用一次本工具,接下来用户会挑选开放给你的"
    "条目"};
constexpr Texts not_running{
    "not_running: The Orbalen desktop app isn't running. Ask the user to open and unlock Orbalen, then retry this call",
    "not_running: Orbalen 桌面 App 没在运行 —— 请提示用户打开并解锁 Orbalen 后重试本次调用"};
constexpr Texts not_running_started{
    "not_running: The Orbalen desktop app isn't running; Orbalen tried to start it. Ask the user to unlock Orbalen "
    "(master password or fingerprint reader), then retry this call",
    "not_running: Orbalen 桌面 App 没在运行,已尝试启动它 —— 请提示用户在 Orbalen 里解锁(主密码 / 指纹),"
    "然后重试本次调用"};
constexpr Texts remote_waiting{
    "remote_waiting: The vault is locked and this request is waiting for the user's approval: the Orbalen unlock "
    "window appeared on their computer and, if they set up phone approval, Orbalen on their phone got it too. Once "
    "the user unlocks on the computer or taps Allow on the phone, **just retry this call**; it stays valid for 10 "
    "minutes, and retrying won't disturb the user again. You may first tell the user \"please approve it in Orbalen\" "
    "and retry a little later. Don't look for the value some other way.",
    "remote_waiting: 密码库已锁定,这次请求在等用户确认:电脑上已弹出 Orbalen 解锁窗口,用户若开了手机确认,"
    "手机上的奥柏伦也收到了。用户在电脑上解锁或在手机上点允许后,**直接重试本次调用即可**;10 分钟内有效,"
    "重试不会再打扰用户。可以先告诉用户「请在 Orbalen 里确认」,稍后再重试。不要另找途径获取这个值。"};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_connection_failure(std::string_view text) {
  return starts_with(text, "Can't connect to Orbalen") || starts_with(text, "连不上 Orbalen");
}

json::Value long_failure(ipc::ClientContext& context, std::string_view text) {
  const ipc::Lang lang = context.lang();
  if (starts_with(text, "remote_waiting:")) return error_result(pick(lang, remote_waiting));
  if (starts_with(text, "remote_failed:")) return error_result(pick(lang, remote_failed));
  if (text == "remote_granted_retry") return error_result(pick(lang, granted_retry));
  if (is_connection_failure(text)) {
    const bool woken = ipc::wake_app(context, std::nullopt);
    return error_result(pick(lang, woken ? not_running_started : not_running));
  }
  constexpr std::string_view internal = "internal error: ";
  if (starts_with(text, internal)) return error_result(text.substr(internal.size()));
  return error_result(text);
}

}  // namespace

json::Value failure_result(ipc::ClientContext& context, std::string_view text, const json::Value& args) {
  const ipc::Lang lang = context.lang();
  constexpr std::string_view queued = "queued:";
  if (text.size() > 6 && starts_with(text, queued)) {
    ipc::wake_app(context, std::nullopt);
    return ok_result(queued_output(text.substr(queued.size()), args, lang));
  }
  if (text == "vault_locked") return error_result(pick(lang, vault_locked));
  if (text == "remote_denied") return error_result(pick(lang, remote_denied));
  if (text.size() > 14) return long_failure(context, text);
  if (text == "remote_failed:") return error_result(pick(lang, remote_failed));
  if (text == "remote_expired") return error_result(pick(lang, remote_expired));
  return error_result(text);
}

namespace {

std::string trimmed_or(const json::Value& args, std::string_view key, std::string_view fallback) {
  std::optional<std::string> text = arg_text(args, key);
  if (!text) return std::string(fallback);
  const std::string_view trimmed = trim_white_space(*text);
  return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

template <class... Labels>
std::string said(bool zh, std::string_view english, std::string_view chinese, const Labels&... labels) {
  return fmt::format(fmt::runtime(zh ? chinese : english), labels...);
}

}  // namespace

std::optional<std::string> request_description(std::string_view name, const json::Value& args, ipc::Lang lang) {
  const bool zh = lang == ipc::Lang::zh;
  const auto item = [&] { return item_label(args, lang); };
  const auto project = [&] { return project_target_label(args); };
  const auto key = [&] { return arg_key(args).value_or("?"); };
  const auto title = [&] { return trimmed_or(args, "title", "?"); };
  const auto reference = [&] { return trimmed_or(args, "reference", item()); };
  if (name == "vault_list") return std::string(zh ? "查看条目列表" : "view the item list");
  if (name == "vault_search") {
    const std::string query = std::string(trim_white_space(arg_text(args, "query").value_or("")));
    return zh ? fmt::format("搜索「{}」", query) : fmt::format("search for \"{}\"", query);
  }
  if (name == "vault_request_access") {
    const json::Value* needs = args.is_object() ? args.find("needs") : nullptr;
    const std::string labels = needs ? joined(need_labels(*needs), zh ? "」「" : "\", \"") : std::string();
    return zh ? fmt::format("使用「{}」", labels) : fmt::format("use \"{}\"", labels);
  }
  if (name == "vault_get" || name == "vault_read_ref") return said(zh, "read {}", "读取 {}", reference());
  if (name == "fill_login") return said(zh, "fill in the login for {}", "代填登录 {}", item());
  if (name == "fill_app") return said(zh, "fill the app login for {}", "代填 App 登录 {}", item());
  if (name == "vault_create") return zh ? fmt::format("新建「{}」", title()) : fmt::format("create \"{}\"", title());
  if (name == "vault_edit") return said(zh, "edit {}", "修改 {}", item());
  if (name == "vault_delete") return said(zh, "delete {}", "删除 {}", item());
  if (name == "project_list") return std::string(zh ? "查看项目列表" : "view the project list");
  if (name == "project_get") return said(zh, "read {}", "读取 {}", project());
  if (name == "project_set_variable") return said(zh, "write {}/{}", "写入 {}/{}", project(), key());
  if (name == "project_set_environment") return said(zh, "create the environment {}", "建环境 {}", project());
  if (name == "project_capture") {
    return zh ? fmt::format("存入「{}」到 {}", title(), project())
              : fmt::format("save \"{}\" to {}", title(), project());
  }
  if (name == "project_link_item") return said(zh, "link {} to {}", "挂接 {} 到 {}", item(), project());
  if (name == "project_unlink_item") {
    return zh ? fmt::format("从 {} 摘掉 {}", project(), item()) : fmt::format("unlink {} from {}", item(), project());
  }
  if (name == "project_remove_variable") {
    return said(zh, "delete the variable {}/{}", "删除变量 {}/{}", project(), key());
  }
  return std::nullopt;
}

}  // namespace cli::mcp
