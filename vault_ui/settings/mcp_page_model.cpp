#include "vault_ui/settings/mcp_page_model.hpp"

#include <array>

#include <fmt/format.h>

#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;

std::string client_name_of(AiClient client) { return std::string(core::label_of(client)); }

constexpr Bi group_heading(AiClientGroup group) {
  switch (group) {
    case AiClientGroup::Assistant: return {"Coding assistants", "编程助手"};
    case AiClientGroup::China: return {"China coding assistants", "国内编程助手"};
    case AiClientGroup::Editor: return {"Editors", "编辑器"};
    case AiClientGroup::Other: return {"Other", "其他"};
  }
  return {"", ""};
}

constexpr std::array<AiClientGroup, 4> group_order{AiClientGroup::Assistant, AiClientGroup::China,
                                                   AiClientGroup::Editor, AiClientGroup::Other};

}  // namespace

McpClientRow mcp_client_row(const l10n::AppLocalizations& texts, const McpClientFacts& facts) {
  const bool zh = is_chinese(texts);
  const auto& state = facts.state;
  McpClientRow row;
  row.client = state.client;
  row.name = client_name_of(state.client);
  const bool desktop = state.client == AiClient::ClaudeDesktop;
  // The desktop chat client has no rules file, so it never shows a rules state.
  const bool outdated = !desktop && facts.outdated;
  const bool rules_missing = !desktop && !outdated && state.configured && facts.rules_path && !facts.rules_installed;
  const bool rules_installed = !desktop && facts.rules_installed;

  if (rules_missing) {
    row.badge = pick(texts, {"Connected · rules missing", "只连上了,缺规则"});
  } else if (!state.configured) {
    row.badge = state.installed ? pick(texts, {"Installed · not connected", "已安装 · 未连接"})
                                : pick(texts, {"Not detected", "未检测到"});
  } else {
    row.badge = pick(texts, {"Connected", "已连接"});
    row.badge_tone = McpBadgeTone::Success;
  }

  if (desktop) {
    row.action = McpAction::SetupClaudeDesktop;
    row.button =
        state.configured ? pick(texts, {"Set it up again", "重新配置"}) : pick(texts, {"Set it up", "一键配置"});
    row.description =
        pick(texts, {"Writes the Claude Desktop config — restart it to apply", "写入 Claude Desktop 配置,重启后生效"});
  } else {
    row.action = McpAction::Connect;
    if (outdated) {
      row.button = pick(texts, {"Update rules", "更新规则"});
      row.description = pick(texts, {"The rules have been updated - sync them locally", "规则有更新,点一下同步到本地"});
    } else if (rules_missing) {
      row.button = pick(texts, {"Add rules", "补上规则"});
      row.description =
          pick(texts, {"The MCP server is configured, but its rules file has no Orbalen rules, so the AI won't know "
                       "when to look things up or store them. Add them in one click",
                       "MCP 已配置,但它的规则文件里没有奥柏伦的规则 —— AI "
                       "不知道什么时候该来查、该来存。点一下补上"});
    } else {
      row.button = (!state.configured || !rules_installed) ? pick(texts, {"Connect", "接入"})
                                                           : pick(texts, {"Reconnect", "重新接入"});
      if (rules_installed) {
        const std::string path = facts.rules_path.value_or("");
        row.description = (zh ? "MCP 已配置,规则已写入 " : "MCP configured, rules written to ") + path;
      } else {
        row.description = pick(texts, {"Writes the MCP config and adds the rules to its global rules file",
                                       "写入 MCP 配置,并把规则写进它的全局规则文件"});
      }
    }
  }

  if (state.client == AiClient::ClaudeCode)
    row.extra = pick(texts, {"Use Sonnet or above — with many MCP servers installed, smaller models often fail to use "
                             "Orbalen",
                             "模型建议选 Sonnet 及以上:装的 MCP 多时,更小的模型常用不好奥柏伦"});
  else if (state.client == AiClient::WorkBuddy)
    row.extra = pick(texts, {"After connecting, restart WorkBuddy and click Trust on orbalen in its custom connectors, "
                             "or it stays turned off",
                             "接入后重启 WorkBuddy,在「专家·技能·连接器 → 自定义连接器」里给 orbalen "
                             "点「信任」,否则它不会启用"});

  row.primary = !state.configured || rules_missing;
  row.disconnect = desktop ? state.configured : (state.configured || rules_installed);
  return row;
}

std::vector<AiClientState> mcp_listed_clients(const std::vector<AiClientState>& states, bool show_all) {
  std::vector<AiClientState> installed;
  for (const auto& state : states)
    if (state.installed) installed.push_back(state);
  if (!show_all && !installed.empty()) return installed;
  return states;
}

std::vector<McpGroup> mcp_groups(const l10n::AppLocalizations& texts, const std::vector<AiClientState>& states,
                                 bool show_all) {
  const auto listed = mcp_listed_clients(states, show_all);
  std::vector<McpGroup> groups;
  for (const auto group : group_order) {
    McpGroup shown{.group = group,
                   .heading = pick(texts, group_heading(group)),
                   .clients = {},
                   .other_row = group == AiClientGroup::Other};
    for (const auto& state : listed)
      if (core::ai_client_group(state.client) == group) shown.clients.push_back(state);
    if (shown.other_row || !shown.clients.empty()) groups.push_back(std::move(shown));
  }
  return groups;
}

std::optional<McpMoreButton> mcp_more_button(const l10n::AppLocalizations& texts,
                                             const std::vector<AiClientState>& states, bool show_all) {
  std::size_t missing = 0;
  for (const auto& state : states)
    if (!state.installed) ++missing;
  if (missing == 0 || missing == states.size()) return std::nullopt;
  if (show_all) return McpMoreButton{pick(texts, {"Show less", "收起"}), true};
  return McpMoreButton{fmt::format(fmt::runtime(is_chinese(texts) ? "更多客户端({})" : "More clients ({})"), missing),
                       false};
}

std::string mcp_connected_names(const std::vector<AiClientState>& states) {
  std::string names;
  for (const auto& state : states) {
    if (!state.configured) continue;
    if (!names.empty()) names += " / ";
    names += client_name_of(state.client);
  }
  return names;
}

McpSummary mcp_summary(const l10n::AppLocalizations& texts, const std::vector<AiClientState>& states,
                       std::size_t shared) {
  McpSummary summary;
  summary.title = pick(texts, {"AI assistant access", "AI 助手访问"});
  const std::string names = mcp_connected_names(states);
  summary.connected = !names.empty();
  summary.revoke_all = shared > 0;
  if (is_chinese(texts)) {
    summary.subtitle = summary.connected ? fmt::format("已连接 {} · 开放 {} 个条目", names, shared)
                                         : fmt::format("未连接 · 开放 {} 个条目", shared);
  } else {
    const std::string items = shared == 1 ? std::string("1 item") : fmt::format("{} items", shared);
    summary.subtitle = summary.connected ? fmt::format("Connected to {} · {} shared", names, items)
                                         : fmt::format("Not connected · {} shared", items);
  }
  return summary;
}

McpToast mcp_action_toast(const l10n::AppLocalizations& texts, McpAction action, AiClient client,
                          const core::McpSetupResult& result) {
  const bool zh = is_chinese(texts);
  const std::string name = client_name_of(client);
  const std::string detail = result.detail.value_or("");
  switch (result.status) {
    case core::McpSetupStatus::Ok:
      if (action == McpAction::Disconnect)
        return {McpToastKind::Success, zh ? fmt::format("已断开 {},重启它后生效", name)
                                          : fmt::format("Disconnected from {}. Restart it to take effect.", name)};
      if (action == McpAction::SetupClaudeDesktop)
        return {McpToastKind::Success, pick(texts, {"Config written — restart Claude Desktop to apply",
                                                    "已写入配置 — 重启 Claude Desktop 后生效"})};
      if (client == AiClient::WorkBuddy)
        return {McpToastKind::Success,
                pick(texts, {"Connected. Restart WorkBuddy, then click Trust on orbalen in its custom connectors.",
                             "已接入。重启 WorkBuddy 后,在「自定义连接器」里给 orbalen 点「信任」"})};
      return {McpToastKind::Success, zh ? fmt::format("已接入,重启 {} 后生效", name)
                                        : fmt::format("Connected. Restart {} to take effect.", name)};
    case core::McpSetupStatus::CliNotFound:
      return {McpToastKind::Success,
              pick(texts, {"This build has no bundled command-line tool — copy the config below and set it up by hand",
                           "当前构建未内嵌命令行工具,请复制下方配置手动接入"})};
    case core::McpSetupStatus::ConfigUnreadable:
      return {McpToastKind::Danger,
              zh ? fmt::format("读不懂 {}(格式不对或带注释),为了不弄坏它没有改动,请手动编辑", detail)
                 : fmt::format("Couldn't read {} (invalid format or contains comments). Left it untouched; please "
                               "edit it by hand.",
                               detail)};
    case core::McpSetupStatus::Failed: break;
  }
  return {McpToastKind::Error,
          utils::friendly_error(utils::text_failure(detail), {.context = "mcp-setup", .table = &texts})};
}

std::filesystem::path mcp_cli_path(const std::optional<std::filesystem::path>& located,
                                   const std::filesystem::path& program_folder) {
  if (located) return *located;
  return program_folder / "orbalen";
}

McpPageTexts mcp_page_texts(const l10n::AppLocalizations& texts) {
  const auto p = [&texts](Bi text) { return pick(texts, text); };
  McpPageTexts t;
  t.title = p({"AI assistants", "AI 助手"});
  t.intro =
      p({"Let AI assistants use your vault within limits you set: only items you've opened AI access to are "
         "visible to them, every read is logged, and locking the vault cuts them off.",
         "让 AI 助手在你划定的范围内读取密码库:只有标记为「AI 可用」的条目对它可见,每次读取都记入访问记录,锁定"
         "密码库即断开。"});
  t.connect_title = p({"Connect your AI assistant", "连接你的 AI 助手"});
  t.cli_missing =
      p({"The bundled command-line tool wasn't found. The path below is derived from where this app "
         "currently sits — check that it exists before using the snippet.",
         "没找到内嵌的命令行工具 —— 下面这条路径是按本 App 当前所在位置推算的,复制前请先确认它存在。"});
  t.rules_title = p({"Make AI use Orbalen by default", "让 AI 默认走 Orbalen"});
  t.learn_more = p({"Learn more", "了解更多"});
  t.learn_more_subtitle = p({"What the AI can see · security · how to verify", "AI 能看到什么 · 安全说明 · 如何验证"});
  t.other_clients = p({"Other clients", "其他客户端"});
  t.other_clients_subtitle = p({"Any MCP-capable client — merge the config into its config file",
                                "任何支持 MCP 的客户端,把配置合并进它的配置文件"});
  t.copy_config = p({"Copy config", "复制配置"});
  t.config_copied = p({"Config copied", "已复制配置"});
  t.revoke_all = p({"Revoke all", "全部收回"});
  t.disconnect = p({"Disconnect", "断开"});
  t.stat_shared = p({"Shared with AI", "开放给 AI"});
  t.stat_shared_caption = p({"View items", "查看条目"});
  t.stat_reads = p({"7-day reads", "7 天读取"});
  t.stat_reads_caption = p({"Access log", "访问记录"});
  t.stat_remote = p({"Remote approvals", "远程确认"});
  t.stat_remote_caption = p({"View log", "查看记录"});
  t.about_title = p({"About AI access", "关于「AI 可用」"});
  t.about_body =
      p({"When an AI assistant (such as Claude Desktop) connects, it can only see, edit or delete items you've opened "
         "AI access to. Keep your bank and primary email accounts closed and the AI cannot see or touch them at all — "
         "this is enforced by the app, not by convention. Items set to \"Use, hidden\" can be used to run commands and "
         "fill logins, but the AI never gets the secret itself.",
         "AI 助手(如 Claude Desktop)连接密码库时,只能看到、修改、删除你开放了 AI 权限的条目。银行、主邮箱等核心账号只"
         "要不开放,AI 就完全看不到、动不了 —— 这是应用底层强制的,不是靠自觉。设为「可用不可见」的条目,AI 能用它跑命"
         "令、代填登录,但拿不到密码本身。"});
  t.grant_label = p({"Grant", "授权"});
  t.grant_text =
      p({"Open access from an item's ⋯ More → AI access by choosing Use, hidden or Use & view; choose No "
         "access to revoke.",
         "在条目「⋯ 更多 → AI 权限」里选「可用不可见」或「可用可见」开放;选「无权限」收回。"});
  t.connect_label = p({"Connect", "连接"});
  t.connect_text = p({"Connect the AI client you use from Settings → AI assistants.",
                      "在「设置 → AI 助手」里连接你在用的 AI 客户端。"});
  t.limits_label = p({"Limits", "限制"});
  t.limits_text =
      p({"The AI cannot change AI access itself (no self-granting); items the AI creates default to Use & "
         "view.",
         "AI 不能自己改 AI 权限(防自我授权);AI 新建的条目默认「可用可见」。"});
  t.lock_hint =
      p({"Locking the vault cuts off AI access. Passwords read this way enter the AI conversation context — "
         "use it only when you need to.",
         "锁定密码库即断开 AI 读取;读取密码明文会进入 AI 对话上下文,按需使用。"});
  t.verify_title = p({"Grant access, then verify", "开放条目并验证"});
  t.step1 =
      p({"On each item you want to expose, choose \"⋯ More → AI access\" — pick \"Use, hidden\" to let the AI "
         "use it without seeing it. The \"AI access\" view in the sidebar lists everything you've opened up.",
         "在要开放的条目上点「⋯ 更多 → AI 权限」,只让 AI 用、不让它看就选「可用不可见」;侧栏「AI "
         "可用」可查看已开放的全部条目。"});
  t.step2 = p({"Keep this app running and unlocked — locking it cuts off AI access.",
               "保持本应用运行且已解锁 — 锁定即断开 AI 读取。"});
  t.step3 =
      p({"Ask the assistant \"is Orbalen connected?\" — it will report whether the vault is running and "
         "unlocked.",
         "在 AI 对话里问一句「Orbalen 连上了吗」验证 — 它会回报密码库是否在跑、是否已解锁。"});
  t.security_note =
      p({"About security: the connection is local only and no network port is opened. An assistant can only touch "
         "items you've opened AI access to — that boundary is enforced by the app itself, so a forged identity still "
         "cannot reach past it, and an assistant cannot change AI access on its own. So its workflow is not "
         "interrupted, creates / edits / deletes inside that scope do not prompt for confirmation each time (the "
         "orbalen command in your terminal does); to revoke, set AI access to No access or lock the vault. When an "
         "assistant reads a Use & view item, the password enters its conversation context and may be retained there — "
         "for items it only needs to use, choose Use, hidden.",
         "安全说明:仅本机连接,不监听任何网络端口。AI 能碰到的只有你开放了 AI 权限的条目 —— "
         "这条边界由应用底层强制,即使对方伪造身份也越不出去;AI 也不能自己改 AI 权限。为了不打断 AI 的工作流,它在这"
         "个范围内的新建 / 修改 / 删除不会逐次弹框确认(终端里的 orbalen 命令会弹);要收回,把 AI "
         "权限改成「无权限」或锁上密码库即可。「可用可见」的条目被 AI 读取时,密码会进入 AI 的对话上下文,可能被对方留存 "
         "—— 只让它用的条目请选「可用不可见」。"});
  t.advanced =
      p({"Advanced: running orbalen install-mcp-host in the terminal does the same thing as the button above. "
         "For reading passwords from the shell, see \"Command-line tool\" in Settings.",
         "进阶:终端里 orbalen install-mcp-host 与「一键配置」等价;命令行取密码见设置里的「命令行工具」。"});
  return t;
}

}  // namespace vault_ui::settings
