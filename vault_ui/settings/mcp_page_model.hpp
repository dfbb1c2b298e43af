// The AI assistants page apart from its widgets: which clients the list
// shows and in which groups, each client row's badge, button, style,
// description and extra line, the summary card's texts and the toast that
// follows a setup action.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/mcp_setup_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

using app_core::services::AiClient;
using app_core::services::AiClientGroup;
using app_core::services::AiClientState;

enum class McpAction { Connect, Disconnect, SetupClaudeDesktop };
enum class McpBadgeTone { Neutral, Success };

// What the page knows about one client besides its detected state.
struct McpClientFacts {
  AiClientState state;
  bool outdated = false;                  // its rules file holds another rules block
  std::optional<std::string> rules_path;  // none: the client has no rules file
  bool rules_installed = false;
};

struct McpClientRow {
  AiClient client{};
  std::string name;
  std::string badge;
  McpBadgeTone badge_tone = McpBadgeTone::Neutral;
  std::string button;
  bool primary = false;
  McpAction action = McpAction::Connect;
  std::string description;
  std::optional<std::string> extra;  // the line under the description
  bool disconnect = false;           // a "Disconnect" button follows
  friend bool operator==(const McpClientRow&, const McpClientRow&) = default;
};

McpClientRow mcp_client_row(const app_core::l10n::AppLocalizations& texts, const McpClientFacts& facts);

struct McpGroup {
  AiClientGroup group{};
  std::string heading;
  std::vector<AiClientState> clients;  // in list order
  bool other_row = false;              // ends with the "Other clients" row
};

// The installed clients while the short list is in use and any is
// installed; else all of them.
std::vector<AiClientState> mcp_listed_clients(const std::vector<AiClientState>& states, bool show_all);
std::vector<McpGroup> mcp_groups(const app_core::l10n::AppLocalizations& texts,
                                 const std::vector<AiClientState>& states, bool show_all);

struct McpMoreButton {
  std::string label;
  bool expanded = false;  // up chevron
};
// None unless some clients are installed and some are not.
std::optional<McpMoreButton> mcp_more_button(const app_core::l10n::AppLocalizations& texts,
                                             const std::vector<AiClientState>& states, bool show_all);

struct McpSummary {
  std::string title;
  std::string subtitle;
  bool connected = false;
  bool revoke_all = false;  // the "Revoke all" button shows
};
// The connected names, in list order, joined with " / ".
std::string mcp_connected_names(const std::vector<AiClientState>& states);
McpSummary mcp_summary(const app_core::l10n::AppLocalizations& texts, const std::vector<AiClientState>& states,
                       std::size_t shared);

enum class McpToastKind { Success, Danger, Error };
struct McpToast {
  McpToastKind kind = McpToastKind::Success;
  std::string text;
  friend bool operator==(const McpToast&, const McpToast&) = default;
};
McpToast mcp_action_toast(const app_core::l10n::AppLocalizations& texts, McpAction action, AiClient client,
                          const app_core::services::McpSetupResult& result);

// The program path for the snippet: the located program, else `orbalen`
// beside the running desktop program (the first place the search tries).
std::filesystem::path mcp_cli_path(const std::optional<std::filesystem::path>& located,
                                   const std::filesystem::path& program_folder);

// The fixed texts of the page.
struct McpPageTexts {
  std::string title, intro, connect_title, cli_missing, rules_title, learn_more, learn_more_subtitle;
  std::string other_clients, other_clients_subtitle, copy_config, config_copied, revoke_all, disconnect;
  std::string stat_shared, stat_shared_caption, stat_reads, stat_reads_caption, stat_remote, stat_remote_caption;
  std::string about_title, about_body, grant_label, grant_text, connect_label, connect_text, limits_label, limits_text;
  std::string lock_hint, verify_title, step1, step2, step3, security_note, advanced;
};
McpPageTexts mcp_page_texts(const app_core::l10n::AppLocalizations& texts);

}  // namespace vault_ui::settings
