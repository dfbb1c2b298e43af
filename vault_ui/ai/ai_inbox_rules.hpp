// What the AI intro banner and the AI inbox report show, apart from their
// widgets: when the banner appears, its texts, and the report's lines.
#pragma once

#include <string>
#include <vector>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::ai {

// The banner invites the user once: after the get-started card is gone,
// until it is dismissed or followed, and while no AI client is connected.
inline bool ai_intro_banner_visible(bool dismissed, bool get_started_dismissed, bool ai_configured) noexcept {
  return !dismissed && get_started_dismissed && !ai_configured;
}

inline constexpr std::string_view ai_intro_route = "/settings/mcp";

std::string ai_intro_text(const app_core::l10n::AppLocalizations& texts);
std::string ai_intro_connect(const app_core::l10n::AppLocalizations& texts);
std::string ai_intro_dismiss_label(const app_core::l10n::AppLocalizations& texts);

struct AiInboxNoticeEntry {
  std::string summary;
  bool ok = false;
  std::string detail;
  bool pending = false;
};

enum class InboxIcon { Clock, Check, Alert };
enum class InboxTone { Secondary, Success, Danger };

struct InboxLine {
  InboxIcon icon;
  InboxTone icon_tone;
  std::string summary;
  std::string second;
  InboxTone second_tone;
};

InboxLine inbox_line(const AiInboxNoticeEntry& entry, const app_core::l10n::AppLocalizations& texts);
std::string inbox_title(const std::vector<AiInboxNoticeEntry>& entries, const app_core::l10n::AppLocalizations& texts);
std::string inbox_lead(const app_core::l10n::AppLocalizations& texts);
std::string inbox_done(const app_core::l10n::AppLocalizations& texts);

}  // namespace vault_ui::ai
