/*
 * Turns localized texts and inbox entries into plain strings and line descriptions without
 * touching a widget, so the banner and the report only lay out what they get.
 */
#include "vault_ui/ai/ai_inbox_rules.hpp"

#include <algorithm>

namespace vault_ui::ai {

std::string ai_intro_text(const app_core::l10n::AppLocalizations& texts) { return std::string(texts.ai_inbox_intro()); }
std::string ai_intro_connect(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.ai_inbox_intro_connect());
}
std::string ai_intro_dismiss_label(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.ai_hint_dismiss());
}

// `pending` is tested first and wins over `ok`: a pending entry gets the clock and the waiting
// text, and its detail is left out.
InboxLine inbox_line(const AiInboxNoticeEntry& entry, const app_core::l10n::AppLocalizations& texts) {
  if (entry.pending) {
    return {InboxIcon::Clock, InboxTone::Secondary, entry.summary, std::string(texts.ai_inbox_waiting_for_you()),
            InboxTone::Secondary};
  }
  if (entry.ok) return {InboxIcon::Check, InboxTone::Success, entry.summary, entry.detail, InboxTone::Secondary};
  return {InboxIcon::Alert, InboxTone::Danger, entry.summary, entry.detail, InboxTone::Danger};
}

// Counts the entries with `ok` set: of three entries with two such, the title text gets 2. An
// empty list gives 0.
std::string inbox_title(const std::vector<AiInboxNoticeEntry>& entries, const app_core::l10n::AppLocalizations& texts) {
  const auto saved = std::ranges::count_if(entries, [](const AiInboxNoticeEntry& entry) { return entry.ok; });
  return texts.ai_inbox_title(static_cast<std::int64_t>(saved));
}

std::string inbox_lead(const app_core::l10n::AppLocalizations& texts) { return std::string(texts.ai_inbox_lead()); }
std::string inbox_done(const app_core::l10n::AppLocalizations& texts) { return std::string(texts.ai_inbox_done()); }

}  // namespace vault_ui::ai
