#include "cli/entry_messages.hpp"

#include <array>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "cli/text/joined.hpp"
#include "cli/text/unicode_space.hpp"

namespace cli {

namespace {

using args::ErrorKind;
using ipc::Lang;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string chinese_help(std::string text) {
  replace_all(text, "[OPTIONS]", "[选项]");
  replace_all(text, "[default: ", "[默认:");
  replace_all(text, "[possible values: ", "[可选值:");
  replace_all(text, "[aliases: ", "[别名:");
  return text;
}

std::string chinese_message(const args::ParseError& error) {
  auto item = [&](ContextItem which) { return error_context_text(error, which); };
  switch (error.kind) {
    case ErrorKind::invalid_value:
    case ErrorKind::value_validation:
      if (error.valid_values.empty())
        return fmt::format("{} 的值「{}」不对", item(ContextItem::argument), item(ContextItem::value));
      return fmt::format("{} 的值「{}」不对,可选:{}", item(ContextItem::argument), item(ContextItem::value),
                         item(ContextItem::valid_values));
    case ErrorKind::unknown_argument: return fmt::format("不认识的参数 {}", item(ContextItem::argument));
    case ErrorKind::invalid_subcommand: return fmt::format("没有 {} 这个命令", item(ContextItem::subcommand));
    case ErrorKind::no_equals: return fmt::format("{} 要用等号给值", item(ContextItem::argument));
    case ErrorKind::too_many_values:
    case ErrorKind::too_few_values:
    case ErrorKind::wrong_number_of_values: return fmt::format("{} 的值个数不对", item(ContextItem::argument));
    case ErrorKind::argument_conflict:
      return fmt::format("{} 不能和 {} 同时用", item(ContextItem::argument), item(ContextItem::prior));
    case ErrorKind::missing_required_argument: return fmt::format("缺少必填参数 {}", item(ContextItem::argument));
    case ErrorKind::missing_subcommand: return "缺少子命令";
    case ErrorKind::invalid_utf8: return "参数里有无法识别的字符";
    default: return "参数有误";
  }
}

struct CodeSentence {
  std::string_view code;
  bool always;
  std::string_view english;
  std::string_view chinese;
};

constexpr std::string_view remote_waiting_en = "Sent to your phone for approval; rerun the command after you approve";
constexpr std::string_view remote_waiting_zh = "已发到手机等你确认,确认后重跑这条命令";

constexpr std::array<CodeSentence, 13> code_sentences{{
    {"queued", true, "Orbalen is locked; the request is queued until you unlock it",
     "Orbalen 锁着,已记下这次请求,解锁后自动处理"},
    {"vault_locked", true, "Orbalen is locked; unlock it and try again", "Orbalen 已锁定,解锁后再试"},
    {"remote_denied", true, "Denied on your phone", "在手机上被拒绝了"},
    {"remote_expired", true, "The phone approval expired; rerun the command if you still need it",
     "手机上的确认已过期,需要时重跑这条命令"},
    {"remote_waiting", true, remote_waiting_en, remote_waiting_zh},
    {"remote_pending", true, remote_waiting_en, remote_waiting_zh},
    {"remote_granted_retry", true, "Approved on your phone; rerun the command", "已在手机上放行,重跑这条命令即可"},
    {"password_empty", true, "The password is empty", "密码是空的"},
    {"caller_not_trusted", true, "Orbalen only accepts this kind of request from its own signed programs",
     "这类请求 Orbalen 只接受它自己签名的程序发来的"},
    {"not_found", false, "Item not found", "没找到这个条目"},
    {"ambiguous", false, "Several items match; use the full title or the item ID",
     "有多个条目匹配,请用完整标题或条目 ID"},
    {"auth_required", false, "Orbalen didn't accept the request: make sure Orbalen is running and unlocked",
     "Orbalen 没接受这个请求:确认 Orbalen 在运行并已解锁"},
    {"denied", false, "You declined it in Orbalen", "你在 Orbalen 里拒绝了"},
}};

// A project variable without a value: the core names the variable after
// its code, and the sentence says what is missing.
constexpr std::array<CodeSentence, 3> variable_sentences{{
    {"unset", true, "{} has no value for this environment, nor one shared by all environments",
     "{} 在这个环境没有值,也没有所有环境共用的值"},
    {"broken_ref", true, "{} refers to an item or field that no longer exists", "{} 引用的条目或字段已经不存在"},
    {"field_empty", true, "{} refers to a field that is empty", "{} 引用的字段是空的"},
}};

const CodeSentence* find_code(std::string_view code) {
  for (const auto& entry : code_sentences)
    if (entry.code == code) return &entry;
  return nullptr;
}

bool is_code(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

// The core answers some failures with its error's debug form, such as
// `InvalidInput("length must be between 1 and 256")`: the kind, and the
// text in quotes with quotes and backslashes escaped.
struct DebugForm {
  std::string_view kind;
  std::optional<std::string> text;
};

std::optional<DebugForm> debug_form(std::string_view message) {
  std::size_t name_end = 0;
  while (name_end < message.size() && std::isalpha(static_cast<unsigned char>(message[name_end])) != 0) ++name_end;
  if (name_end == 0 || !std::isupper(static_cast<unsigned char>(message[0]))) return std::nullopt;
  DebugForm form{message.substr(0, name_end), std::nullopt};
  std::string_view rest = message.substr(name_end);
  if (rest.empty()) return form;
  if (!rest.starts_with("(\"") || !rest.ends_with("\")") || rest.size() < 4) return std::nullopt;
  rest = rest.substr(2, rest.size() - 4);
  std::string text;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    text += rest[i];
  }
  form.text = std::move(text);
  return form;
}

struct KnownText {
  std::string_view core;
  std::string_view english;
  std::string_view chinese;
};

constexpr std::array<KnownText, 2> known_texts{{
    {"length must be between 1 and 256", "The length must be between 1 and 256", "长度要在 1 到 256 之间"},
    {"at least one non-empty character category must be enabled", "Keep at least one kind of character",
     "至少要保留一类字符"},
}};

struct KindSentence {
  std::string_view kind;
  std::string_view english;  // "{}" takes the error's own text, when it has one
  std::string_view chinese;
};

constexpr std::array<KindSentence, 9> kind_sentences{{
    {"NotUnlocked", "Orbalen is locked; unlock it and try again", "Orbalen 已锁定,解锁后再试"},
    {"InvalidCredentials", "Wrong master password", "主密码不对"},
    {"NotFound", "Vault not found", "没找到密码库"},
    {"InvalidInput", "{}", "{}"},
    {"Io", "Couldn't read or write a file: {}", "读写文件失败:{}"},
    {"Unavailable", "Not available right now: {}", "暂时用不了:{}"},
    {"Corrupted", "The vault is damaged: {}", "密码库已损坏:{}"},
    {"SyncConflict", "Sync conflict; try again", "同步冲突,请重试"},
    {"Internal", "Something went wrong in Orbalen: {}", "Orbalen 内部出错:{}"},
}};

// A plain sentence for a debug form the program knows, else none.
std::optional<std::string> plain_sentence(std::string_view message, Lang lang) {
  auto form = debug_form(message);
  if (!form) return std::nullopt;
  const bool zh = lang == Lang::zh;
  if (form->text)
    for (const auto& known : known_texts)
      if (known.core == *form->text) return std::string(zh ? known.chinese : known.english);
  for (const auto& entry : kind_sentences) {
    if (entry.kind != form->kind) continue;
    const std::string_view pattern = zh ? entry.chinese : entry.english;
    if (pattern.find("{}") == std::string_view::npos) return std::string(pattern);
    if (!form->text || form->text->empty()) return std::nullopt;
    return fmt::format(fmt::runtime(pattern), *form->text);
  }
  return std::nullopt;
}

std::string chosen_text(std::string_view message, Lang lang) {
  constexpr std::string_view internal = "internal error: ";
  if (message.size() >= internal.size() && message.starts_with(internal)) message.remove_prefix(internal.size());
  if (auto plain = plain_sentence(message, lang)) return std::move(*plain);
  std::size_t colon = message.find(':');
  std::string_view code = message.substr(0, colon);
  std::string_view text =
      colon == std::string_view::npos ? std::string_view() : trim_unicode_space(message.substr(colon + 1));
  if (!is_code(code)) return std::string(message);
  for (const auto& entry : variable_sentences)
    if (entry.code == code && !text.empty())
      return fmt::format(fmt::runtime(lang == Lang::zh ? entry.chinese : entry.english), text);
  const CodeSentence* sentence = find_code(code);
  auto own = [&] { return std::string(lang == Lang::zh ? sentence->chinese : sentence->english); };
  if (sentence != nullptr && sentence->always) return own();
  if (!text.empty()) return std::string(text);
  if (sentence != nullptr) return own();
  return std::string(message);
}

}  // namespace

std::string error_context_text(const args::ParseError& error, ContextItem item) {
  switch (item) {
    case ContextItem::argument: return joined(error.argument, "、");
    case ContextItem::prior: return error.prior.value_or(std::string());
    case ContextItem::value: return error.value.value_or(std::string());
    case ContextItem::valid_values: return joined(error.valid_values, "、");
    case ContextItem::subcommand: return error.subcommand.value_or(std::string());
  }
  return {};
}

EarlyOutput early_output(const args::ParseError& error, Lang lang) {
  bool help_on_empty = error.kind == ErrorKind::display_help_on_missing_argument_or_subcommand;
  if (lang == Lang::en) return {error.text, error.to_stdout(), error.exit_status()};
  if (error.is_help_or_version()) return {chinese_help(error.text), true, help_on_empty ? 2 : 0};
  return {fmt::format("orbalen:{}\n运行 `orbalen --help` 查看用法。\n", chinese_message(error)), false, 2};
}

std::string failure_text(std::string_view message, Lang lang) { return chosen_text(message, lang); }

std::string error_line(std::string_view message, Lang lang) {
  return fmt::format("orbalen: {}\n", chosen_text(message, lang));
}

}  // namespace cli
