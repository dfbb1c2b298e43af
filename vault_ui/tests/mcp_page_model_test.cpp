// The AI assistants page's rules: which clients show in which groups, the
// row table (badge, button, style, description, Disconnect), the summary
// texts and the toast of each action's outcome.
#include "vault_ui/settings/mcp_page_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/services/mcp_setup_service.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace mcp_page_model_test {

namespace settings = vault_ui::settings;
namespace core = app_core::services;
using app_core::l10n::AppLocalizations;
using core::AiClient;
using core::AiClientGroup;
using core::AiClientState;

// Builds one state per known client, in the order of all_ai_clients(). Both parameters are plain
// function pointers, so the lambdas handed in can't capture anything. Leaving out the second one
// means that no client is configured.
std::vector<AiClientState> states_where(bool (*installed)(AiClient), bool (*configured)(AiClient) = nullptr) {
  std::vector<AiClientState> states;
  // The null check has to stand before the call to configured: with the default nullptr, && stops
  // there and the field becomes false.
  for (const auto client : core::all_ai_clients())
    states.push_back({client, installed(client), configured != nullptr && configured(client)});
  return states;
}

// Adds up the clients over all groups. The other_row flag is not counted, so a group that is shown
// only for that row adds 0.
std::size_t listed(const std::vector<settings::McpGroup>& groups) {
  std::size_t count = 0;
  for (const auto& group : groups) count += group.clients.size();
  return count;
}

// Both extremes must give the same full page. With nothing installed there is no reason to prefer
// one client, and with everything installed none is left to hide, so in both cases 4 + 7 + 2 + 1 =
// 14 clients are listed and no More button is offered.
TEST(McpPageModel, ListsEveryClientWhenNoneOrAllAreInstalled) {
  const auto& en = AppLocalizations::en();
  for (const bool all : {false, true}) {
    const auto states =
        all ? states_where([](AiClient) { return true; }) : states_where([](AiClient) { return false; });
    // The last argument says whether the list has been unfolded; false is the page before a press
    // on the More button.
    const auto groups = settings::mcp_groups(en, states, false);
    // The group count is asserted, not just expected, because the lines below index up to
    // groups[3] and would read past the end of a shorter list.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(listed(groups), 14u);
    EXPECT_EQ(groups[0].heading, "Coding assistants");
    EXPECT_EQ(groups[1].heading, "China coding assistants");
    EXPECT_EQ(groups[2].heading, "Editors");
    EXPECT_EQ(groups[3].heading, "Other");
    EXPECT_EQ(groups[0].clients.size(), 4u);
    EXPECT_EQ(groups[1].clients.size(), 7u);
    EXPECT_EQ(groups[2].clients.size(), 2u);
    ASSERT_EQ(groups[3].clients.size(), 1u);
    EXPECT_EQ(groups[3].clients[0].client, AiClient::ClaudeDesktop);
    EXPECT_TRUE(groups[3].other_row);
    EXPECT_FALSE(settings::mcp_more_button(en, states, false));
  }
}

// One installed client is enough to switch to the short list. Groups without an installed client
// disappear, except Other, which stays for its extra row even though its client list is empty.
TEST(McpPageModel, OnlyCursorShowsTheEditorsAndTheOtherRowThenMoreClients) {
  const auto& en = AppLocalizations::en();
  const auto states = states_where([](AiClient c) { return c == AiClient::Cursor; });
  const auto groups = settings::mcp_groups(en, states, false);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].group, AiClientGroup::Editor);
  ASSERT_EQ(groups[0].clients.size(), 1u);
  EXPECT_EQ(groups[0].clients[0].client, AiClient::Cursor);
  EXPECT_EQ(groups[1].group, AiClientGroup::Other);
  EXPECT_TRUE(groups[1].clients.empty());
  EXPECT_TRUE(groups[1].other_row);
  const auto more = settings::mcp_more_button(en, states, false);
  // The button is optional, so its presence has to be established before the label is read through
  // the arrow.
  ASSERT_TRUE(more);
  // The number counts the hidden clients, not all of them: 14 known minus the 1 listed gives 13.
  EXPECT_EQ(more->label, "More clients (13)");
  EXPECT_FALSE(more->expanded);
  EXPECT_EQ(settings::mcp_more_button(AppLocalizations::zh(), states, false)->label, "更多客户端（13）");
  // After a press: every client, and the button folds back.
  EXPECT_EQ(listed(settings::mcp_groups(en, states, true)), 14u);
  const auto less = settings::mcp_more_button(en, states, true);
  ASSERT_TRUE(less);
  EXPECT_EQ(less->label, "Show less");
  EXPECT_TRUE(less->expanded);
  EXPECT_EQ(settings::mcp_more_button(AppLocalizations::zh(), states, true)->label, "收起");
}

// One line of the table: the first five flags are the input, the remaining fields the expected
// row. A false success stands for any badge tone other than Success.
struct RowCase {
  bool outdated, rules_file, configured, installed, rules_installed;
  const char* badge;
  bool success;
  const char* button;
  bool primary;
  const char* description;
  bool disconnect;
};

// Runs Codex through ten combinations of the five flags. Two regularities help when adding a line:
// Disconnect is offered when the client is configured or its rules block is present, and the
// button is primary exactly where the badge does not have the Success tone.
TEST(McpPageModel, RowTableOverRulesConnectionAndInstallation) {
  const char* connect_text = "Writes the MCP config and adds the rules to its global rules file";
  // This text contains the path from rules_path, so it can be expected only in cases whose
  // rules_file flag is true.
  const char* written = "MCP configured, rules written to /home/u/.codex/AGENTS.md";
  const char* update_text = "The rules have been updated - sync them locally";
  const char* add_text =
      "The MCP server is configured, but its rules file has no Orbalen rules, so the AI won't know when to look "
      "things up or store them. Add them in one click";
  const RowCase cases[] = {
      // outdated wins over everything; the badge follows the connection.
      {true, true, true, true, true, "Connected", true, "Update rules", false, update_text, true},
      {true, true, false, true, false, "Installed · not connected", false, "Update rules", true, update_text, false},
      {true, true, false, false, true, "Not detected", false, "Update rules", true, update_text, true},
      // configured without a rules block
      {false, true, true, true, false, "Connected · rules missing", false, "Add rules", true, add_text, true},
      // configured and no rules file at all: nothing is missing
      {false, false, true, true, false, "Connected", true, "Connect", false, connect_text, true},
      {false, true, true, true, true, "Connected", true, "Reconnect", false, written, true},
      {false, true, false, true, false, "Installed · not connected", false, "Connect", true, connect_text, false},
      {false, true, false, false, false, "Not detected", false, "Connect", true, connect_text, false},
      // not configured but the block stayed behind
      {false, true, false, true, true, "Installed · not connected", false, "Connect", true, written, true},
      {false, true, false, false, true, "Not detected", false, "Connect", true, written, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.badge) + " / " + c.button);
    // Mind the order: the state takes installed before configured, while RowCase lists configured
    // before installed. Swapped flags would still compile, since both are bool.
    settings::McpClientFacts facts{.state = {AiClient::Codex, c.installed, c.configured},
                                   .outdated = c.outdated,
                                   .rules_path = std::nullopt,
                                   .rules_installed = c.rules_installed};
    // The path stays empty unless the case has a rules file. That difference separates "rules
    // missing" with "Add rules" from a plain "Connected" when a configured client has no rules
    // block.
    if (c.rules_file) facts.rules_path = "/home/u/.codex/AGENTS.md";
    const auto row = settings::mcp_client_row(AppLocalizations::en(), facts);
    EXPECT_EQ(row.name, "Codex");
    EXPECT_EQ(row.badge, c.badge);
    EXPECT_EQ(row.badge_tone == settings::McpBadgeTone::Success, c.success);
    EXPECT_EQ(row.button, c.button);
    EXPECT_EQ(row.primary, c.primary);
    EXPECT_EQ(row.description, c.description);
    EXPECT_EQ(row.disconnect, c.disconnect);
    // The action is Connect whatever the button says, so "Update rules", "Add rules" and
    // "Reconnect" all lead to the same operation.
    EXPECT_EQ(row.action, settings::McpAction::Connect);
    EXPECT_FALSE(row.extra);
  }
}

// The facts are set to what would make another client's row ask for a rules update. None of it may
// show here: button, badge, style and Disconnect depend on configured alone.
TEST(McpPageModel, ClaudeDesktopHasNoRulesStateAndDisconnectsOnlyWhileConfigured) {
  for (const bool configured : {false, true}) {
    const settings::McpClientFacts facts{.state = {AiClient::ClaudeDesktop, true, configured},
                                         .outdated = true,
                                         .rules_path = "/x",
                                         .rules_installed = true};
    const auto row = settings::mcp_client_row(AppLocalizations::en(), facts);
    EXPECT_EQ(row.action, settings::McpAction::SetupClaudeDesktop);
    EXPECT_EQ(row.button, configured ? "Set it up again" : "Set it up");
    EXPECT_EQ(row.description, "Writes the Claude Desktop config — restart it to apply");
    EXPECT_EQ(row.badge, configured ? "Connected" : "Installed · not connected");
    EXPECT_EQ(row.primary, !configured);
    // For Codex a leftover rules block is enough to offer Disconnect. Here rules_installed is true
    // in both rounds, yet the unconfigured one must not offer it.
    EXPECT_EQ(row.disconnect, configured);
    const auto zh = settings::mcp_client_row(AppLocalizations::zh(), facts);
    EXPECT_EQ(zh.button, configured ? "重新配置" : "一键配置");
  }
}

TEST(McpPageModel, ClaudeCodeAndWorkBuddyCarryTheirExtraLine) {
  // Fixes every other fact (installed, not configured, no rules), so a difference between two
  // results can come only from the client or the language.
  const auto extra = [](AiClient client, const AppLocalizations& texts) {
    return settings::mcp_client_row(texts, {.state = {client, true, false},
                                            .outdated = false,
                                            .rules_path = std::nullopt,
                                            .rules_installed = false})
        .extra;
  };
  EXPECT_EQ(extra(AiClient::ClaudeCode, AppLocalizations::en()),
            "Use Sonnet or above — with many MCP servers installed, smaller models often fail to use Orbalen");
  EXPECT_EQ(extra(AiClient::WorkBuddy, AppLocalizations::en()),
            "After connecting, restart WorkBuddy and click Trust on orbalen in its custom connectors, or it stays "
            "turned off");
  EXPECT_EQ(extra(AiClient::ClaudeCode, AppLocalizations::zh()),
            "模型建议选 Sonnet 及以上：装的 MCP 多时，更小的模型常用不好奥柏伦");
  // Walks the full client list instead of naming the others, so a newly added client is checked
  // for having no extra line without a change here. The label in the message tells which client
  // failed.
  for (const auto client : core::all_ai_clients()) {
    if (client != AiClient::ClaudeCode && client != AiClient::WorkBuddy) {
      EXPECT_FALSE(extra(client, AppLocalizations::en())) << core::label_of(client);
    }
  }
}

// The subtitle joins two independent parts, the connected clients and the number of shared items.
TEST(McpPageModel, SummaryNamesTheConnectedClientsAndCountsItems) {
  const auto& en = AppLocalizations::en();
  const auto& zh = AppLocalizations::zh();
  const auto none = states_where([](AiClient) { return true; });
  EXPECT_EQ(settings::mcp_summary(en, none, 0).subtitle, "Not connected · 0 items shared");
  // Revoking depends on the shared items, not on a connection: with nobody connected it is absent
  // at 0 items and offered at 1.
  EXPECT_FALSE(settings::mcp_summary(en, none, 0).revoke_all);
  EXPECT_EQ(settings::mcp_summary(en, none, 1).subtitle, "Not connected · 1 item shared");
  EXPECT_TRUE(settings::mcp_summary(en, none, 1).revoke_all);
  EXPECT_EQ(settings::mcp_summary(zh, none, 0).subtitle, "未连接 · 开放 0 个条目");
  // Installed clients that are not configured must stay out of the subtitle: all are installed
  // here, but only two are named.
  const auto two = states_where([](AiClient) { return true; },
                                [](AiClient c) { return c == AiClient::Vscode || c == AiClient::Codex; });
  const auto summary = settings::mcp_summary(en, two, 3);
  EXPECT_TRUE(summary.connected);
  EXPECT_EQ(summary.title, "AI assistant access");
  // Codex comes first although the lambda mentions Vscode first; the lambda only answers yes or no
  // for each client and has no say in the order.
  EXPECT_EQ(summary.subtitle, "Connected to Codex / VS Code · 3 items shared");
  EXPECT_EQ(settings::mcp_summary(zh, two, 1).subtitle, "已连接 Codex / VS Code · 开放 1 个条目");
  EXPECT_EQ(settings::mcp_summary(zh, two, 1).title, "AI 助手访问");
}

// Checks how a finished action is reported: the status chooses the kind of toast, while action,
// client and detail shape its text.
TEST(McpPageModel, ToastPerActionAndStatus) {
  using K = settings::McpToastKind;
  using S = core::McpSetupStatus;
  using A = settings::McpAction;
  const auto& en = AppLocalizations::en();
  // The detail defaults to nothing, because only the ConfigUnreadable and Failed cases here carry
  // one: a file path in the first, an error text in the second.
  const auto toast = [&](const AppLocalizations& texts, A action, AiClient client, S status,
                         std::optional<std::string> detail = std::nullopt) {
    return settings::mcp_action_toast(texts, action, client, {status, std::move(detail)});
  };
  EXPECT_EQ(toast(en, A::Connect, AiClient::Codex, S::Ok),
            (settings::McpToast{K::Success, "Connected. Restart Codex to take effect."}));
  EXPECT_EQ(toast(AppLocalizations::zh(), A::Connect, AiClient::Codex, S::Ok),
            (settings::McpToast{K::Success, "已接入，重启 Codex 后生效"}));
  EXPECT_EQ(toast(en, A::Connect, AiClient::WorkBuddy, S::Ok).text,
            "Connected. Restart WorkBuddy, then click Trust on orbalen in its custom connectors.");
  EXPECT_EQ(toast(en, A::SetupClaudeDesktop, AiClient::ClaudeDesktop, S::Ok).text,
            "Config written — restart Claude Desktop to apply");
  EXPECT_EQ(toast(en, A::Disconnect, AiClient::Cursor, S::Ok).text,
            "Disconnected from Cursor. Restart it to take effect.");
  EXPECT_EQ(toast(en, A::Connect, AiClient::Codex, S::CliNotFound).text,
            "This build has no bundled command-line tool — copy the config below and set it up by hand");
  // An unreadable config is Danger, whereas a general failure further down is Error. The detail
  // appears in the text as the path of the file to edit.
  EXPECT_EQ(toast(en, A::Disconnect, AiClient::Codex, S::ConfigUnreadable, "/home/u/.codex/config.toml"),
            (settings::McpToast{K::Danger,
                                "Couldn't read /home/u/.codex/config.toml (invalid format or contains "
                                "comments). Left it untouched; please edit it by hand."}));
  EXPECT_EQ(toast(AppLocalizations::zh(), A::Connect, AiClient::Codex, S::ConfigUnreadable, "/a.json").text,
            "读不懂 /a.json（格式不对或带注释），为了不弄坏它没有改动，请手动编辑");
  const auto failed = toast(en, A::Connect, AiClient::Codex, S::Failed, "disk full");
  EXPECT_EQ(failed.kind, K::Error);
  // The expected text comes from friendly_error itself, so this pins the context and language
  // table passed to it, not the wording, which may change freely.
  EXPECT_EQ(failed.text, vault_ui::utils::friendly_error(vault_ui::utils::text_failure("disk full"),
                                                         {.context = "mcp-setup", .table = &en}));
}

// A path that was found is used as it is and the directory is ignored. Without one, the program
// name is appended to the directory, giving "/opt/orbalen/bin/orbalen".
TEST(McpPageModel, CliPathFallsBackToTheProgramBesideTheDesktopProgram) {
  EXPECT_EQ(settings::mcp_cli_path(std::nullopt, "/opt/orbalen/bin"), "/opt/orbalen/bin/orbalen");
  EXPECT_EQ(settings::mcp_cli_path(std::filesystem::path("/usr/bin/orbalen"), "/opt"), "/usr/bin/orbalen");
}

}  // namespace mcp_page_model_test
