// The narrow security page's texts and rules apart from its widgets: the
// status line, the score's words, the five counters, the recommendations,
// the AI access row's line and the items the findings sheet lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/services/watchtower.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/widgets/cards.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

using app_core::services::WatchtowerFindingKind;
using app_core::services::WatchtowerReport;

// While the breach check runs, else the report's scan age, else "Scanning…".
std::string narrow_security_status(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport* report,
                                   bool breach_running, std::int64_t now_ms);
// Busy while the report loads or the breach check runs: Rescan is off.
bool narrow_security_busy(const app_core::services::WatchtowerReportValue& value, bool breach_running);

enum class NarrowScoreTone { danger, warning, success };
NarrowScoreTone narrow_score_tone(std::int64_t score) noexcept;
std::string narrow_score_summary(const app_core::l10n::AppLocalizations& texts, std::int64_t score,
                                 std::int64_t pending);
std::string narrow_score_detail(const app_core::l10n::AppLocalizations& texts, std::int64_t pending);

// Expiring-soon findings whose item has already expired.
std::int64_t expired_finding_count(const WatchtowerReport& report);

struct NarrowCounter {
  std::string label;
  WatchtowerFindingKind kind = WatchtowerFindingKind::Unknown;
  design_system::ZelviIcons icon = design_system::ZelviIcons::shield;
  design_system::StatTone tone = design_system::StatTone::neutral;
  std::int64_t count = 0;
  std::optional<std::string> second_line{};  // in the danger colour
  bool tappable() const noexcept { return count != 0; }
};
std::vector<NarrowCounter> narrow_counters(const app_core::l10n::AppLocalizations& texts,
                                           const WatchtowerReport& report);

enum class RecommendationTone { danger, warning, success };
struct NarrowRecommendation {
  RecommendationTone tone = RecommendationTone::success;
  std::string title;
  std::string text;
  friend bool operator==(const NarrowRecommendation&, const NarrowRecommendation&) = default;
};
std::vector<NarrowRecommendation> narrow_recommendations(const app_core::l10n::AppLocalizations& texts,
                                                         const WatchtowerReport& report);

// Items outside the trash that are open to AI.
int ai_open_item_count(const app_core::services::VaultService& vault);
// "1 item shared with AI assistants on this computer", "3 items shared…".
std::string ai_row_line(const app_core::l10n::AppLocalizations& texts, int count);

// The findings sheet's items: each id of the kind once, in report order,
// only items still listed; for expiring soon the expired ones first.
std::vector<app_core::models::VaultItemPtr> findings_sheet_items(const WatchtowerReport& report,
                                                                 WatchtowerFindingKind kind,
                                                                 const app_core::services::VaultService& vault);

}  // namespace vault_ui::mobile
