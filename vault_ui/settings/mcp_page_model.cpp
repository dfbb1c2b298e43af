/*
 * Turns detected client states, setup results and localized texts into plain values that widgets
 * can show directly, with no widget code and no state kept between calls. The list is built in two
 * steps: mcp_listed_clients filters the states, then mcp_groups sorts the result under headings.
 * mcp_more_button counts from the full state list, so it has to be given the same states and
 * show_all flag as mcp_groups for its label to match the list. Rows, summary and toasts are worked
 * out independently of the list and share only the client name lookup.
 */
#include "vault_ui/settings/mcp_page_model.hpp"

#include <array>

#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;

std::string client_name_of(AiClient client) { return std::string(core::label_of(client)); }

// A group without a case gets an empty heading, so a new group needs a case here as well as an
// entry in group_order.
std::string_view group_heading(const app_core::l10n::AppLocalizations& texts, AiClientGroup group) {
  switch (group) {
    case AiClientGroup::Assistant: return texts.mcp_page_group_assistants();
    case AiClientGroup::China: return texts.mcp_page_group_china();
    case AiClientGroup::Editor: return texts.mcp_page_group_editors();
    case AiClientGroup::Other: return texts.mcp_page_group_other();
  }
  return {};
}

// Sets the order of the groups on the page. mcp_groups walks only this array, so clients of a
// group left out of it would not be listed.
constexpr std::array<AiClientGroup, 4> group_order{AiClientGroup::Assistant, AiClientGroup::China,
                                                   AiClientGroup::Editor, AiClientGroup::Other};

}  // namespace

// Three flags decide the row: outdated rules win over missing rules, and missing rules win over
// the plain connected state. Badge, button and description each read these flags, so a change to
// one flag shows up in several places.
McpClientRow mcp_client_row(const app_core::l10n::AppLocalizations& texts, const McpClientFacts& facts) {
  const auto& state = facts.state;
  McpClientRow row;
  row.client = state.client;
  row.name = client_name_of(state.client);
  const bool desktop = state.client == AiClient::ClaudeDesktop;
  // The desktop chat client has no rules file, so it never shows a rules state.
  const bool outdated = !desktop && facts.outdated;
  // Missing rules count only for a configured client that has a rules path. A configured client
  // with a path but no installed rules gets the missing-rules badge in the neutral tone, the
  // add-rules button and primary style.
  const bool rules_missing = !desktop && !outdated && state.configured && facts.rules_path && !facts.rules_installed;
  const bool rules_installed = !desktop && facts.rules_installed;

  // Tested first because rules_missing implies configured; the last branch would otherwise claim
  // the client as connected in the success tone.
  if (rules_missing) {
    row.badge = std::string(texts.mcp_page_badge_rules_missing());
  } else if (!state.configured) {
    row.badge = state.installed ? std::string(texts.mcp_page_badge_installed())
                                : std::string(texts.mcp_page_badge_not_detected());
  } else {
    row.badge = std::string(texts.mcp_page_badge_connected());
    row.badge_tone = McpBadgeTone::Success;
  }

  if (desktop) {
    row.action = McpAction::SetupClaudeDesktop;
    row.button = state.configured ? std::string(texts.mcp_page_set_up_again()) : std::string(texts.mcp_page_set_up());
    row.description = std::string(texts.mcp_page_desktop_description());
  } else {
    // Updating rules, adding rules and reconnecting all run the same Connect action; only the
    // label and description differ.
    row.action = McpAction::Connect;
    if (outdated) {
      row.button = std::string(texts.mcp_page_update_rules());
      row.description = std::string(texts.mcp_page_rules_outdated());
    } else if (rules_missing) {
      row.button = std::string(texts.mcp_page_add_rules());
      row.description = std::string(texts.mcp_page_rules_missing_description());
    } else {
      // Reconnect needs both the configuration and the rules in place; with either one absent the
      // label stays Connect.
      row.button = (!state.configured || !rules_installed) ? std::string(texts.mcp_page_connect())
                                                           : std::string(texts.mcp_page_reconnect());
      if (rules_installed) {
        const std::string path = facts.rules_path.value_or("");
        row.description = texts.mcp_page_rules_written(path);
      } else {
        row.description = std::string(texts.mcp_page_connect_description());
      }
    }
  }

  if (state.client == AiClient::ClaudeCode)
    row.extra = std::string(texts.mcp_page_claude_code_model_hint());
  else if (state.client == AiClient::WorkBuddy)
    row.extra = std::string(texts.mcp_page_work_buddy_trust_hint());

  // Missing rules keep the button prominent although the client is configured, since setup is only
  // half done. Outdated rules alone do not.
  row.primary = !state.configured || rules_missing;
  // Installed rules are enough to offer disconnecting, so a rules file left behind without a
  // configuration can still be removed from the row.
  row.disconnect = desktop ? state.configured : (state.configured || rules_installed);
  return row;
}

std::vector<AiClientState> mcp_listed_clients(const std::vector<AiClientState>& states, bool show_all) {
  std::vector<AiClientState> installed;
  for (const auto& state : states)
    if (state.installed) installed.push_back(state);
  // Without the empty check, a machine with no detected client would get a blank short list.
  if (!show_all && !installed.empty()) return installed;
  return states;
}

std::vector<McpGroup> mcp_groups(const app_core::l10n::AppLocalizations& texts,
                                 const std::vector<AiClientState>& states, bool show_all) {
  const auto listed = mcp_listed_clients(states, show_all);
  std::vector<McpGroup> groups;
  for (const auto group : group_order) {
    McpGroup shown{.group = group,
                   .heading = std::string(group_heading(texts, group)),
                   .clients = {},
                   .other_row = group == AiClientGroup::Other};
    for (const auto& state : listed)
      if (core::ai_client_group(state.client) == group) shown.clients.push_back(state);
    // The Other group stays even with no clients because it carries the closing row; the remaining
    // groups vanish when empty.
    if (shown.other_row || !shown.clients.empty()) groups.push_back(std::move(shown));
  }
  return groups;
}

std::optional<McpMoreButton> mcp_more_button(const app_core::l10n::AppLocalizations& texts,
                                             const std::vector<AiClientState>& states, bool show_all) {
  std::size_t missing = 0;
  for (const auto& state : states)
    if (!state.installed) ++missing;
  // With nothing missing, or everything missing, both list modes show the same clients and the
  // button would change nothing. Empty input also ends here, as missing is 0. With five clients
  // and two installed, the collapsed label counts 3.
  if (missing == 0 || missing == states.size()) return std::nullopt;
  if (show_all) return McpMoreButton{std::string(texts.mcp_page_show_less()), true};
  return McpMoreButton{texts.mcp_page_more_clients(static_cast<std::int64_t>(missing)), false};
}

std::string mcp_connected_names(const std::vector<AiClientState>& states) {
  std::string names;
  for (const auto& state : states) {
    // Goes by configuration alone, so a configured client is named even when it is not detected as
    // installed.
    if (!state.configured) continue;
    if (!names.empty()) names += " / ";
    names += client_name_of(state.client);
  }
  return names;
}

McpSummary mcp_summary(const app_core::l10n::AppLocalizations& texts, const std::vector<AiClientState>& states,
                       std::size_t shared) {
  McpSummary summary;
  summary.title = std::string(texts.mcp_page_summary_title());
  const std::string names = mcp_connected_names(states);
  summary.connected = !names.empty();
  // Independent of the connection: three shared items with no connected client still offer
  // revoking.
  summary.revoke_all = shared > 0;
  const auto count = static_cast<std::int64_t>(shared);
  summary.subtitle =
      summary.connected ? texts.mcp_page_summary_connected(names, count) : texts.mcp_page_summary_not_connected(count);
  return summary;
}

McpToast mcp_action_toast(const app_core::l10n::AppLocalizations& texts, McpAction action, AiClient client,
                          const core::McpSetupResult& result) {
  const std::string name = client_name_of(client);
  const std::string detail = result.detail.value_or("");
  switch (result.status) {
    case core::McpSetupStatus::Ok:
      // Disconnect is checked before the client-specific texts; otherwise disconnecting WorkBuddy
      // would report it as connected.
      if (action == McpAction::Disconnect) return {McpToastKind::Success, texts.mcp_page_disconnected_toast(name)};
      if (action == McpAction::SetupClaudeDesktop)
        return {McpToastKind::Success, std::string(texts.mcp_page_desktop_config_written())};
      if (client == AiClient::WorkBuddy)
        return {McpToastKind::Success, std::string(texts.mcp_page_work_buddy_connected())};
      return {McpToastKind::Success, texts.mcp_page_connected_toast(name)};
    case core::McpSetupStatus::CliNotFound:
      return {McpToastKind::Success, std::string(texts.mcp_page_cli_not_bundled())};
    case core::McpSetupStatus::ConfigUnreadable:
      return {McpToastKind::Danger, texts.mcp_page_config_unreadable(detail)};
    // Leaves the switch for the shared error toast below, where the detail passes through
    // friendly_error instead of being placed in a page text as for ConfigUnreadable.
    case core::McpSetupStatus::Failed: break;
  }
  return {McpToastKind::Error,
          utils::friendly_error(utils::text_failure(detail), {.context = "mcp-setup", .table = &texts})};
}

std::filesystem::path mcp_cli_path(const std::optional<std::filesystem::path>& located,
                                   const std::filesystem::path& program_folder) {
  if (located) return *located;
  // The fallback is only composed, not checked on disk: a program folder of /opt/app gives
  // /opt/app/orbalen.
  return program_folder / "orbalen";
}

// Copies each text into an owned string, so the result keeps its wording until this is called
// again. A field added to the struct stays empty until it is assigned here.
McpPageTexts mcp_page_texts(const app_core::l10n::AppLocalizations& texts) {
  McpPageTexts t;
  t.title = texts.settings_ai_assistants();
  t.intro = texts.mcp_page_intro();
  t.connect_title = texts.mcp_page_connect_title();
  t.cli_missing = texts.mcp_page_cli_missing();
  t.rules_title = texts.mcp_page_rules_title();
  t.learn_more = texts.mcp_page_learn_more();
  t.learn_more_subtitle = texts.mcp_page_learn_more_subtitle();
  t.other_clients = texts.mcp_page_other_clients();
  t.other_clients_subtitle = texts.mcp_page_other_clients_subtitle();
  t.copy_config = texts.mcp_page_copy_config();
  t.config_copied = texts.mcp_page_config_copied();
  t.revoke_all = texts.mcp_page_revoke_all();
  t.disconnect = texts.mcp_page_disconnect();
  t.stat_shared = texts.mcp_page_stat_shared();
  t.stat_shared_caption = texts.mcp_page_stat_shared_caption();
  t.stat_reads = texts.mcp_page_stat_reads();
  t.stat_reads_caption = texts.mcp_page_stat_reads_caption();
  t.stat_remote = texts.mcp_page_stat_remote();
  t.stat_remote_caption = texts.mcp_page_stat_remote_caption();
  t.about_title = texts.mcp_page_about_title();
  t.about_body = texts.mcp_page_about_body();
  t.grant_label = texts.mcp_page_grant_label();
  t.grant_text = texts.mcp_page_grant_text();
  t.connect_label = texts.mcp_page_connect_label();
  t.connect_text = texts.mcp_page_connect_text();
  t.limits_label = texts.mcp_page_limits_label();
  t.limits_text = texts.mcp_page_limits_text();
  t.lock_hint = texts.mcp_page_lock_hint();
  t.verify_title = texts.mcp_page_verify_title();
  t.step1 = texts.mcp_page_step1();
  t.step2 = texts.mcp_page_step2();
  t.step3 = texts.mcp_page_step3();
  t.security_note = texts.mcp_page_security_note();
  t.advanced = texts.mcp_page_advanced();
  return t;
}

}  // namespace vault_ui::settings
