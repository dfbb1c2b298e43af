/*
 * Turns a watchtower report and the vault into what the narrow security page shows: the status
 * line, score texts, counters, advice and the items behind a counter. The functions keep no state
 * and work from their arguments alone, so the page can call them again whenever the report
 * changes. Counters and advice both take their numbers from the report's count_of and from
 * expired_finding_count, which keeps the two in step. Only the AI count and the findings sheet ask
 * the vault itself.
 */
#include "vault_ui/mobile/narrow_security_model.hpp"

#include <algorithm>
#include <set>

#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace vault_ui::mobile {

namespace core = app_core::services;
namespace models = app_core::models;
using design_system::StatTone;
using design_system::ZelviIcons;
using Kind = WatchtowerFindingKind;

// A running breach check wins over an existing report, so an old scan time is not shown meanwhile.
// A null report means that no scan has finished yet and gives the scanning text.
std::string narrow_security_status(const app_core::l10n::AppLocalizations& texts, const WatchtowerReport* report,
                                   bool breach_running, std::int64_t now_ms) {
  if (breach_running) return std::string(texts.watchtower_breach_running());
  if (report != nullptr) return watchtower::format_last_scan(texts, report->scanned_at.toMSecsSinceEpoch(), now_ms);
  return std::string(texts.watchtower_scanning());
}

bool narrow_security_busy(const core::WatchtowerReportValue& value, bool breach_running) {
  return value.is_loading() || breach_running;
}

// Each limit belongs to the better tone: 59 is danger, 60 and 79 are warning, 80 is success.
NarrowScoreTone narrow_score_tone(std::int64_t score) noexcept {
  if (score < 60) return NarrowScoreTone::danger;
  if (score < 80) return NarrowScoreTone::warning;
  return NarrowScoreTone::success;
}

// No pending issues wins over the score, so 40 with nothing pending still reads as all clear.
// Otherwise 90 and up is excellent, 70 to 89 looking good, 50 to 69 needs attention, and less is
// high risk. These limits are not those of narrow_score_tone: 75 reads as looking good in the
// warning tone.
std::string narrow_score_summary(const app_core::l10n::AppLocalizations& texts, std::int64_t score,
                                 std::int64_t pending) {
  if (pending == 0) return std::string(texts.narrow_security_all_clear());
  if (score >= 90) return std::string(texts.narrow_security_excellent());
  if (score >= 70) return std::string(texts.narrow_security_looking_good());
  if (score < 50) return std::string(texts.narrow_security_high_risk());
  return std::string(texts.narrow_security_needs_attention());
}

std::string narrow_score_detail(const app_core::l10n::AppLocalizations& texts, std::int64_t pending) {
  if (pending == 0) return std::string(texts.narrow_security_no_pending_issues());
  return texts.narrow_security_pending_detail(pending);
}

// Expired items are reported under ExpiringSoon as well, so this counts a part of that kind's
// findings, not a further group.
std::int64_t expired_finding_count(const WatchtowerReport& report) {
  return static_cast<std::int64_t>(
      std::count_if(report.findings.begin(), report.findings.end(),
                    [](const core::WatchtowerFinding& f) { return f.kind == Kind::ExpiringSoon && f.is_expired(); }));
}

std::vector<NarrowCounter> narrow_counters(const app_core::l10n::AppLocalizations& texts,
                                           const WatchtowerReport& report) {
  std::vector<NarrowCounter> counters{
      {std::string(texts.narrow_security_breached()), Kind::PwnedPassword, ZelviIcons::breach, StatTone::danger,
       report.count_of(Kind::PwnedPassword)},
      {std::string(texts.narrow_security_weak()), Kind::WeakPassword, ZelviIcons::weak_key, StatTone::warning,
       report.count_of(Kind::WeakPassword)},
      {std::string(texts.narrow_security_reused()), Kind::ReusedPassword, ZelviIcons::duplicate, StatTone::warning,
       report.count_of(Kind::ReusedPassword)},
      {std::string(texts.watchtower_stat_missing_2fa()), Kind::MissingTotp, ZelviIcons::twofa, StatTone::primary,
       report.count_of(Kind::MissingTotp)},
      {std::string(texts.watchtower_stat_expiring()), Kind::ExpiringSoon, ZelviIcons::expire, StatTone::neutral,
       report.count_of(Kind::ExpiringSoon)},
  };
  // Relies on ExpiringSoon being the last counter above; a counter added after it would receive
  // this line instead.
  if (const auto e = expired_finding_count(report); e >= 1)
    counters.back().second_line = texts.watchtower_already_expired(e);
  return counters;
}

// The rows come in a fixed order: breached, reused, expiring, each only when its count is above
// zero.
std::vector<NarrowRecommendation> narrow_recommendations(const app_core::l10n::AppLocalizations& texts,
                                                         const WatchtowerReport& report) {
  std::vector<NarrowRecommendation> out;
  const auto breached = report.count_of(Kind::PwnedPassword);
  const auto reused = report.count_of(Kind::ReusedPassword);
  const auto expiring = report.count_of(Kind::ExpiringSoon);
  const auto expired = expired_finding_count(report);
  if (breached > 0)
    out.push_back({RecommendationTone::danger, texts.narrow_security_change_breached(breached),
                   std::string(texts.narrow_security_breached_advice())});
  if (reused > 0)
    out.push_back({RecommendationTone::warning, texts.narrow_security_update_reused(reused),
                   std::string(texts.narrow_security_reused_advice())});
  if (expiring > 0) {
    // One row covers the whole kind: a single expired item turns it from the general warning into
    // a danger row that gives the expired count.
    if (expired >= 1)
      out.push_back({RecommendationTone::danger, std::string(texts.watchtower_stat_expiring()),
                     texts.narrow_security_expired_first(expired)});
    else
      out.push_back({RecommendationTone::warning, std::string(texts.watchtower_stat_expiring()),
                     std::string(texts.watchtower_stat_expiring_caption())});
  }
  // Weak passwords and missing two-factor codes have no advice row but still rule out the
  // all-clear. With three weak passwords and nothing else, the list comes back empty.
  const bool all_zero = breached == 0 && reused == 0 && expiring == 0 && report.count_of(Kind::WeakPassword) == 0 &&
                        report.count_of(Kind::MissingTotp) == 0;
  if (all_zero)
    out.push_back({RecommendationTone::success, std::string(texts.narrow_security_all_clear()),
                   std::string(texts.narrow_security_all_clear_advice())});
  return out;
}

int ai_open_item_count(const core::VaultService& vault) {
  int count = 0;
  for (const auto& item : *vault.items())
    if (!item->in_trash() && vault.is_ai_readable(*item)) ++count;
  return count;
}

std::string ai_row_line(const app_core::l10n::AppLocalizations& texts, int count) {
  // This computer, whatever its system: the assistants are the local ones.
  return texts.narrow_security_ai_row_line(count);
}

// Gives each item once, in the order of its first finding of this kind.
std::vector<models::VaultItemPtr> findings_sheet_items(const WatchtowerReport& report, Kind kind,
                                                       const core::VaultService& vault) {
  std::vector<models::VaultItemPtr> items;
  std::set<std::string> seen;
  for (const auto& finding : report.findings) {
    // The kind is tested first so that ids of other kinds do not enter seen. If A is listed as
    // weak and then as reused, a sheet for reused must still show A.
    if (finding.kind != kind || !seen.insert(finding.item_id).second) continue;
    // An item the vault no longer has is skipped, so the sheet can be shorter than the report's
    // count.
    if (auto item = vault.get(finding.item_id)) items.push_back(std::move(item));
  }
  // Moves expired items to the front and keeps the report's order within both groups: a, b
  // (expired), c, d (expired) becomes b, d, a, c. The vault is asked about each item here, not the
  // finding.
  if (kind == Kind::ExpiringSoon)
    std::stable_partition(items.begin(), items.end(),
                          [&](const models::VaultItemPtr& item) { return vault.is_expired(*item); });
  return items;
}

}  // namespace vault_ui::mobile
