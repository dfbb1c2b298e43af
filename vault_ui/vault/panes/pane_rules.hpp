// The vault home panes' decisions apart from their views: what the empty
// detail side shows, the get-started checklist, the one app notice that
// applies, when the update dialog opens by itself, and the texts of a
// deleted vault's row and its purge question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "app_core/services/app_config.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::vault::panes {

// vault_empty: the list says the vault is empty; the pane adds nothing (a
// hint to pick an item would contradict it).
enum class NoSelectionContent { ai_setup, get_started, placeholder, vault_empty };

NoSelectionContent no_selection_content(shell::SidebarSection section, bool card_allowed, bool get_started_dismissed,
                                        bool vault_empty) noexcept;

// A value still loading or failed counts as not done.
struct GetStartedFacts {
  bool has_items = false;
  bool sync_enabled = false;
  bool biometric_enabled = false;
  // Where the system offers no biometric check the step is not offered.
  bool biometric_available = true;
  // The vault's list is still on its way: nothing is known to be done yet,
  // and a checklist of a first run would show over a full vault.
  bool items_loading = false;
};

struct GetStartedStep {
  std::string title;
  std::string subtitle;
  std::string route;
  friend bool operator==(const GetStartedStep&, const GetStartedStep&) = default;
};

struct GetStartedPlan {
  std::vector<GetStartedStep> pending;  // in the checklist's order
  int done = 0;
  std::optional<std::string> footer;  // with at least one step done
  bool hidden() const noexcept { return pending.empty(); }
  friend bool operator==(const GetStartedPlan&, const GetStartedPlan&) = default;
};

// `biometric_name` is the platform's name for biometric unlock.
GetStartedPlan get_started_plan(const GetStartedFacts& facts, const app_core::l10n::AppLocalizations& table,
                                std::string_view biometric_name);

enum class NoticeKind { minimum_version, update_ready, announcement };
enum class NoticeTone { warning, accent };

struct NoticeFacts {
  app_core::services::AppConfig config{};
  std::string running_version{};  // empty until known
  std::string skipped_version{};
  std::optional<std::string> dismissed_announcement{};
  bool update_dismissed = false;  // for this run
};

struct AppNotice {
  NoticeKind kind = NoticeKind::announcement;
  NoticeTone tone = NoticeTone::accent;
  design_system::ZelviIcons icon = design_system::ZelviIcons::info;
  std::string message;
  std::optional<std::string> action_label;  // none: tapping does nothing
  bool closable = false;
  std::optional<QUrl> link;  // what the action opens in the browser
  std::string announcement_id;
};

// The first notice that applies, none when the banner takes no space.
// `site` is the product's website the minimum-version action opens.
std::optional<AppNotice> choose_notice(const NoticeFacts& facts, const app_core::l10n::AppLocalizations& table,
                                       const QUrl& site);

// An address from the network opens only over https with a host.
std::optional<QUrl> https_link(std::string_view text);

// The update dialog opens by itself once per new version and run.
bool should_auto_prompt(const std::optional<std::string>& prompted_for, const std::string& latest_version) noexcept;

// "3 items · Jun 15": the deletion date in the UI language's "MMMd" form.
std::string deleted_vault_details(const app_core::l10n::AppLocalizations& table,
                                  const app_core::services::DeletedVaultEntry& entry);
std::string deleted_vault_date(const app_core::l10n::AppLocalizations& table,
                               const app_core::services::DeletedVaultEntry& entry);

struct PurgeQuestion {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
};
PurgeQuestion purge_question(const app_core::l10n::AppLocalizations& table,
                             const app_core::services::DeletedVaultEntry& entry);

}  // namespace vault_ui::vault::panes
