#include "vault_ui/mobile/narrow_security_model.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace vault_ui::mobile {

namespace core = app_core::services;
namespace models = app_core::models;
using design_system::StatTone;
using design_system::ZelviIcons;
using settings::is_chinese;
using settings::pick;
using Kind = WatchtowerFindingKind;

std::string narrow_security_status(const l10n::AppLocalizations& texts, const WatchtowerReport* report,
                                   bool breach_running, std::int64_t now_ms) {
  if (breach_running) return pick(texts, {"Checking breach records online…", "正在联网核对泄露记录…"});
  if (report != nullptr) return watchtower::format_last_scan(texts, report->scanned_at.toMSecsSinceEpoch(), now_ms);
  return pick(texts, {"Scanning…", "扫描中…"});
}

bool narrow_security_busy(const core::WatchtowerReportValue& value, bool breach_running) {
  return value.is_loading() || breach_running;
}

NarrowScoreTone narrow_score_tone(std::int64_t score) noexcept {
  if (score < 60) return NarrowScoreTone::danger;
  if (score < 80) return NarrowScoreTone::warning;
  return NarrowScoreTone::success;
}

std::string narrow_score_summary(const l10n::AppLocalizations& texts, std::int64_t score, std::int64_t pending) {
  if (pending == 0) return pick(texts, {"All clear", "一切顺利"});
  if (score >= 90) return pick(texts, {"Excellent", "状态优秀"});
  if (score >= 70) return pick(texts, {"Looking good", "状态良好"});
  if (score < 50) return pick(texts, {"High risk", "风险较高"});
  return pick(texts, {"Needs attention", "需要关注"});
}

std::string narrow_score_detail(const l10n::AppLocalizations& texts, std::int64_t pending) {
  if (pending == 0) return pick(texts, {"No pending issues right now.", "当前未发现待处理问题。"});
  if (is_chinese(texts)) return fmt::format("修复 {} 个待处理问题可让评分更高。", pending);
  if (pending == 1) return "Resolving 1 pending issue will raise the score.";
  return fmt::format("Resolving {} pending issues will raise the score.", pending);
}

std::int64_t expired_finding_count(const WatchtowerReport& report) {
  return static_cast<std::int64_t>(
      std::count_if(report.findings.begin(), report.findings.end(),
                    [](const core::WatchtowerFinding& f) { return f.kind == Kind::ExpiringSoon && f.is_expired(); }));
}

std::vector<NarrowCounter> narrow_counters(const l10n::AppLocalizations& texts, const WatchtowerReport& report) {
  std::vector<NarrowCounter> counters{
      {pick(texts, {"Breached", "已泄露"}), Kind::PwnedPassword, ZelviIcons::breach, StatTone::danger,
       report.count_of(Kind::PwnedPassword)},
      {pick(texts, {"Weak", "弱密码"}), Kind::WeakPassword, ZelviIcons::weak_key, StatTone::warning,
       report.count_of(Kind::WeakPassword)},
      {pick(texts, {"Reused", "重复密码"}), Kind::ReusedPassword, ZelviIcons::duplicate, StatTone::warning,
       report.count_of(Kind::ReusedPassword)},
      {pick(texts, {"Missing 2FA", "未启用 2FA"}), Kind::MissingTotp, ZelviIcons::twofa, StatTone::primary,
       report.count_of(Kind::MissingTotp)},
      {pick(texts, {"Expiring soon", "即将到期"}), Kind::ExpiringSoon, ZelviIcons::expire, StatTone::neutral,
       report.count_of(Kind::ExpiringSoon)},
  };
  if (const auto e = expired_finding_count(report); e >= 1)
    counters.back().second_line =
        is_chinese(texts) ? fmt::format("其中 {} 项已过期", e) : fmt::format("{} already expired", e);
  return counters;
}

std::vector<NarrowRecommendation> narrow_recommendations(const l10n::AppLocalizations& texts,
                                                         const WatchtowerReport& report) {
  const bool zh = is_chinese(texts);
  std::vector<NarrowRecommendation> out;
  const auto breached = report.count_of(Kind::PwnedPassword);
  const auto reused = report.count_of(Kind::ReusedPassword);
  const auto expiring = report.count_of(Kind::ExpiringSoon);
  const auto expired = expired_finding_count(report);
  if (breached > 0)
    out.push_back(
        {RecommendationTone::danger,
         zh ? fmt::format("修改 {} 个泄露密码", breached) : fmt::format("Change {} breached passwords", breached),
         pick(texts, {"These passwords appeared in known breaches. Change them immediately.",
                      "这些密码出现在已知数据泄露中,应立即更换。"})});
  if (reused > 0)
    out.push_back({RecommendationTone::warning,
                   zh ? fmt::format("更新 {} 个重复密码", reused) : fmt::format("Update {} reused passwords", reused),
                   pick(texts, {"Once one account is compromised, every account sharing the password falls with it.",
                                "一旦某账户被攻破,所有共用密码的账户都会失守。"})});
  if (expiring > 0) {
    if (expired >= 1)
      out.push_back({RecommendationTone::danger, pick(texts, {"Expiring soon", "即将到期"}),
                     zh ? fmt::format("其中 {} 项已过期,先处理过期的", expired)
                        : fmt::format("{} already expired — handle those first", expired)});
    else
      out.push_back({RecommendationTone::warning, pick(texts, {"Expiring soon", "即将到期"}),
                     pick(texts, {"Expiring or expired", "快到期或已过期"})});
  }
  const bool all_zero = breached == 0 && reused == 0 && expiring == 0 && report.count_of(Kind::WeakPassword) == 0 &&
                        report.count_of(Kind::MissingTotp) == 0;
  if (all_zero)
    out.push_back({RecommendationTone::success, pick(texts, {"All clear", "一切顺利"}),
                   pick(texts, {"No high-risk issues found. Keep it up.", "当前未发现高风险问题,继续保持。"})});
  return out;
}

int ai_open_item_count(const core::VaultService& vault) {
  int count = 0;
  for (const auto& item : *vault.items())
    if (!item->in_trash() && vault.is_ai_readable(*item)) ++count;
  return count;
}

std::string ai_row_line(const l10n::AppLocalizations& texts, int count) {
  // This computer, whatever its system: the assistants are the local ones.
  if (is_chinese(texts)) return fmt::format("{} 个条目已开放给本机上的 AI 助手", count);
  const std::string items = count == 1 ? std::string("1 item") : fmt::format("{} items", count);
  return items + " shared with AI assistants on this computer";
}

std::vector<models::VaultItemPtr> findings_sheet_items(const WatchtowerReport& report, Kind kind,
                                                       const core::VaultService& vault) {
  std::vector<models::VaultItemPtr> items;
  std::set<std::string> seen;
  for (const auto& finding : report.findings) {
    if (finding.kind != kind || !seen.insert(finding.item_id).second) continue;
    if (auto item = vault.get(finding.item_id)) items.push_back(std::move(item));
  }
  if (kind == Kind::ExpiringSoon)
    std::stable_partition(items.begin(), items.end(),
                          [&](const models::VaultItemPtr& item) { return vault.is_expired(*item); });
  return items;
}

}  // namespace vault_ui::mobile
