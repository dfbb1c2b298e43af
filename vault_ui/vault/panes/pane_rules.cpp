/*
 * Decides what the vault home panes show, with no widgets involved: facts and a text table go in,
 * plain values come out. Each of the three notice builders returns nothing when its notice does
 * not apply, and choose_notice takes the first answer in a fixed order. No state is kept between
 * calls, so dismissals, skipped versions and loading flags must be current in the facts passed in.
 */
#include "vault_ui/vault/panes/pane_rules.hpp"

#include <QDate>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/reminder_rule.hpp"

namespace vault_ui::vault::panes {

namespace {

namespace svc = app_core::services;
using design_system::ZelviIcons;
using shell::SidebarSection;

std::optional<AppNotice> minimum_version_notice(const NoticeFacts& facts, const app_core::l10n::AppLocalizations& table,
                                                const QUrl& site) {
  // An unknown running version cannot be compared, so it gives no notice. Reading min_version
  // below relies on needs_update being true only when a minimum is set.
  if (facts.running_version.empty() || !facts.config.needs_update(facts.running_version)) return std::nullopt;
  AppNotice notice;
  notice.kind = NoticeKind::minimum_version;
  notice.tone = NoticeTone::warning;
  notice.icon = ZelviIcons::sync;
  notice.message = table.notice_min_version(*facts.config.min_version);
  notice.action_label = std::string(table.notice_update_action());
  if (site.isValid() && site.scheme() == "https") notice.link = site;
  return notice;
}

std::optional<AppNotice> update_notice(const NoticeFacts& facts, const app_core::l10n::AppLocalizations& table) {
  const auto& latest = facts.config.latest;
  if (facts.running_version.empty() || !latest || !facts.config.has_update(facts.running_version)) return std::nullopt;
  // A skip counts for one version: with 1.4 skipped, 1.5 shows again. A dismissal hides whatever
  // version is latest.
  if (latest->version == facts.skipped_version || facts.update_dismissed) return std::nullopt;
  AppNotice notice;
  notice.kind = NoticeKind::update_ready;
  notice.tone = NoticeTone::accent;
  notice.icon = ZelviIcons::sync;
  const auto size = latest->size_label();
  notice.message =
      size ? table.notice_update_ready_sized(latest->version, *size) : table.notice_update_ready(latest->version);
  notice.action_label = std::string(table.notice_view_action());
  notice.closable = true;
  return notice;
}

std::optional<AppNotice> announcement_notice(const NoticeFacts& facts, const app_core::l10n::AppLocalizations& table) {
  const auto& announcement = facts.config.announcement;
  if (!announcement || announcement->text.empty()) return std::nullopt;
  // An empty optional equals no id, so the announcement shows until its own id is dismissed, and a
  // new id shows again.
  if (facts.dismissed_announcement == announcement->id) return std::nullopt;
  AppNotice notice;
  notice.kind = NoticeKind::announcement;
  notice.tone = announcement->level == "warning" ? NoticeTone::warning : NoticeTone::accent;
  notice.icon = ZelviIcons::info;
  notice.message = announcement->text;
  // A rejected address leaves both link and label unset: the message still shows, without an
  // action.
  notice.link = https_link(announcement->url);
  if (notice.link) notice.action_label = std::string(table.notice_learn_more());
  notice.closable = true;
  notice.announcement_id = announcement->id;
  return notice;
}

}  // namespace

// The order matters: the AI section wins even in an empty vault, and the checklist is tested
// before vault_empty so that a first run gets to see it.
NoSelectionContent no_selection_content(SidebarSection section, bool card_allowed, bool get_started_dismissed,
                                        bool vault_empty) noexcept {
  if (section == SidebarSection::ai_readable) return NoSelectionContent::ai_setup;
  if (card_allowed && !get_started_dismissed && section == SidebarSection::all) return NoSelectionContent::get_started;
  return vault_empty ? NoSelectionContent::vault_empty : NoSelectionContent::placeholder;
}

GetStartedPlan get_started_plan(const GetStartedFacts& facts, const app_core::l10n::AppLocalizations& table,
                                std::string_view biometric_name) {
  // The default plan has no pending steps, so hidden() is true while the list loads.
  if (facts.items_loading) return {};
  // The biometric row is also offered when already enabled, so it counts as done even where
  // availability is reported as false.
  const struct {
    bool done;
    GetStartedStep step;
    bool offered = true;
  } steps[] = {
      {facts.has_items,
       {std::string(table.get_started_import_title()), std::string(table.get_started_import_subtitle()),
        "/settings/import-export"}},
      {facts.sync_enabled,
       {std::string(table.get_started_sync_title()), std::string(table.get_started_sync_subtitle()), "/settings/sync"}},
      {facts.biometric_enabled,
       {table.get_started_step_biometric_title(biometric_name), std::string(table.get_started_biometric_subtitle()),
        "/settings"},
       facts.biometric_available || facts.biometric_enabled},
  };
  GetStartedPlan plan;
  // With items present, sync off and biometrics neither available nor enabled, done becomes 1,
  // pending holds the sync step and the third row counts in neither.
  for (const auto& entry : steps) {
    if (!entry.offered) continue;
    if (entry.done)
      ++plan.done;
    else
      plan.pending.push_back(entry.step);
  }
  if (plan.done > 0) plan.footer = table.get_started_done(plan.done);
  return plan;
}

// A skipped or dismissed update falls through to the announcement; a minimum-version notice hides
// both.
std::optional<AppNotice> choose_notice(const NoticeFacts& facts, const app_core::l10n::AppLocalizations& table,
                                       const QUrl& site) {
  if (auto notice = minimum_version_notice(facts, table, site)) return notice;
  if (auto notice = update_notice(facts, table)) return notice;
  return announcement_notice(facts, table);
}

std::optional<QUrl> https_link(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  // QUrl lowercases the scheme, so this one comparison accepts any letter case.
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
  return url;
}

// An empty prompted_for differs from every version and so prompts; after a prompt for 2.1 it stays
// quiet at 2.1 and prompts at 2.2.
bool should_auto_prompt(const std::optional<std::string>& prompted_for, const std::string& latest_version) noexcept {
  return prompted_for != latest_version;
}

std::string deleted_vault_date(const app_core::l10n::AppLocalizations& table, const svc::DeletedVaultEntry& entry) {
  const QDate date = entry.deleted_at.date();
  if (!date.isValid()) return {};
  return utils::format_date_skeleton(table, {date.year(), date.month(), date.day()}, "MMMd");
}

std::string deleted_vault_details(const app_core::l10n::AppLocalizations& table, const svc::DeletedVaultEntry& entry) {
  return table.deleted_vault_items(deleted_vault_date(table, entry), entry.item_count);
}

PurgeQuestion purge_question(const app_core::l10n::AppLocalizations& table, const svc::DeletedVaultEntry& entry) {
  const std::string name = l10n::vault_name_label(table, entry.name);
  // The fields are filled by position and all are strings, so a swapped pair would still compile:
  // keep title, message, confirm, cancel.
  return {table.deleted_vault_purge_title(name),
          entry.item_count == 0 ? std::string(table.deleted_vault_purge_empty())
                                : table.deleted_vault_purge_items(entry.item_count),
          std::string(table.deleted_vault_delete()), std::string(table.deleted_vault_cancel())};
}

}  // namespace vault_ui::vault::panes
