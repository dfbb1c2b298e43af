#include "vault_ui/watchtower/watchtower_texts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vault_ui::watchtower {
namespace {

using app_core::l10n::AppLocalizations;
using design_system::StatTone;
using design_system::ZelviIcons;
using Kind = WatchtowerFindingKind;

constexpr std::int64_t minute_ms = 60'000;
constexpr std::int64_t hour_ms = 60 * minute_ms;
constexpr std::int64_t day_ms = 24 * hour_ms;
constexpr std::int64_t mib = 1'048'576;
constexpr std::int64_t gib = 1'073'741'824;

// The kind's wording from the finding's title and number; none where the
// kind needs a number the finding does not have, or is not known.
std::optional<std::string> worded_finding(const AppLocalizations& texts, const WatchtowerFinding& f) {
  const std::string& n = f.title;
  const auto number = [&f] { return fmt::format("{}", *f.count); };
  switch (f.kind) {
    case Kind::WeakPassword: return texts.watchtower_finding_weak(n);
    case Kind::ReusedPassword:
      if (!f.count) return std::nullopt;
      return texts.watchtower_finding_reused(n, *f.count);
    case Kind::PwnedPassword:
      if (!f.count) return std::nullopt;
      return texts.watchtower_finding_pwned(n, *f.count);
    case Kind::InsecureWebsite:
      if (!f.count) return std::nullopt;
      return texts.watchtower_finding_insecure_website(n, *f.count);
    case Kind::MissingTotp: return texts.watchtower_finding_missing_totp(n);
    case Kind::ExpiringSoon:
      if (f.is_expired()) return texts.watchtower_finding_expired(n);
      if (!f.count) return std::nullopt;
      return texts.watchtower_finding_expiring(n, number());
    case Kind::OldPassword:
      if (f.count) return texts.watchtower_finding_old_years(n, number());
      return texts.watchtower_finding_old(n);
    case Kind::ExposedInAiChat: return texts.watchtower_finding_ai_chat(n);
    case Kind::Unknown: break;
  }
  return std::nullopt;
}

std::size_t expired_findings(const WatchtowerReport& report) {
  return static_cast<std::size_t>(std::count_if(report.findings.begin(), report.findings.end(),
                                                [](const WatchtowerFinding& f) { return f.is_expired(); }));
}

int severity_rank(WatchtowerSeverity severity) noexcept {
  switch (severity) {
    case WatchtowerSeverity::Critical: return 2;
    case WatchtowerSeverity::Warning: return 1;
    case WatchtowerSeverity::Info: break;
  }
  return 0;
}

}  // namespace

std::string watchtower_finding_text(const AppLocalizations& texts, const WatchtowerFinding& finding) {
  return worded_finding(texts, finding).value_or(finding.message);
}

bool is_placeholder(const WatchtowerReport& report) { return report.scanned_at.toMSecsSinceEpoch() == 0; }

std::string format_last_scan(const AppLocalizations& texts, TimeMs scanned_at, TimeMs now) {
  if (scanned_at == 0) return std::string(texts.watchtower_not_scanned_yet());
  const TimeMs elapsed = now - scanned_at;
  if (elapsed < minute_ms) return std::string(texts.watchtower_last_scan_just_now());
  if (elapsed < hour_ms) {
    const auto minutes = elapsed / minute_ms;
    return texts.watchtower_last_scan_minutes(minutes);
  }
  if (elapsed < day_ms) {
    const auto hours = elapsed / hour_ms;
    return texts.watchtower_last_scan_hours(hours);
  }
  const auto days = elapsed / day_ms;
  return texts.watchtower_last_scan_days(days);
}

ScoreColor score_color(std::int64_t score) noexcept {
  if (score >= 80) return ScoreColor::Accent;
  if (score >= 60) return ScoreColor::Warning;
  return ScoreColor::Danger;
}

double score_arc_fraction(std::int64_t score) noexcept {
  if (score <= 0) return 0.0;
  return static_cast<double>(std::min<std::int64_t>(score, 100)) / 100.0;
}

std::string score_summary(const AppLocalizations& texts, const WatchtowerReport& report) {
  const auto score = report.score;
  if (report.issue_count == 0) return std::string(texts.watchtower_summary_all_clear());
  if (score >= 90) return std::string(texts.watchtower_summary_excellent());
  if (score >= 70) return std::string(texts.watchtower_summary_good());
  if (score < 50) return std::string(texts.watchtower_summary_high_risk());
  return std::string(texts.watchtower_summary_attention());
}

std::string score_detail(const AppLocalizations& texts, const WatchtowerReport& report, std::size_t item_count) {
  const auto n = static_cast<std::int64_t>(item_count);
  const auto k = report.issue_count;
  if (n == 0) return std::string(texts.watchtower_detail_empty_vault());
  if (k == 0) return texts.watchtower_detail_no_issues(n);
  std::string sentence = texts.watchtower_detail_issues(n, k);
  const bool breached = report.leaked_count() > 0;
  const bool reused = report.count_of(Kind::ReusedPassword) > 0;
  std::string advice;
  if (breached && reused)
    advice = std::string(texts.watchtower_advice_breached_reused());
  else if (breached)
    advice = std::string(texts.watchtower_advice_breached());
  else if (reused)
    advice = std::string(texts.watchtower_advice_reused());
  if (advice.empty()) return sentence;
  return texts.watchtower_detail_with_advice(sentence, advice);
}

int finding_urgency(Kind kind) noexcept {
  switch (kind) {
    case Kind::ExposedInAiChat: return 8;
    case Kind::PwnedPassword: return 7;
    case Kind::WeakPassword: return 6;
    case Kind::ReusedPassword: return 5;
    case Kind::MissingTotp: return 4;
    case Kind::ExpiringSoon: return 3;
    case Kind::InsecureWebsite: return 2;
    case Kind::OldPassword: return 1;
    case Kind::Unknown: break;
  }
  return 0;
}

std::vector<WatchtowerFinding> top_findings(const WatchtowerReport& report) {
  auto sorted = report.findings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const WatchtowerFinding& a, const WatchtowerFinding& b) {
    const int sa = severity_rank(a.severity), sb = severity_rank(b.severity);
    if (sa != sb) return sa > sb;
    return finding_urgency(a.kind) > finding_urgency(b.kind);
  });
  if (sorted.size() > top_findings_limit) sorted.resize(top_findings_limit);
  return sorted;
}

std::string open_issues_label(const AppLocalizations& texts, std::int64_t count) {
  return texts.watchtower_open_issues(count);
}

std::vector<StatSpec> stat_specs(const AppLocalizations& texts, const WatchtowerReport& report) {
  std::vector<StatSpec> specs{
      {std::string(texts.watchtower_stat_breached()), std::string(texts.watchtower_stat_breached_caption()), false,
       ZelviIcons::breach, StatTone::danger, report.leaked_count()},
      {std::string(texts.watchtower_stat_reused()), std::string(texts.watchtower_stat_reused_caption()), false,
       ZelviIcons::duplicate, StatTone::warning, report.count_of(Kind::ReusedPassword)},
      {std::string(texts.watchtower_stat_weak()), std::string(texts.watchtower_stat_weak_caption()), false,
       ZelviIcons::weak_key, StatTone::warning, report.count_of(Kind::WeakPassword)},
      {std::string(texts.watchtower_stat_missing_2fa()), std::string(texts.watchtower_stat_missing_2fa_caption()),
       false, ZelviIcons::twofa, StatTone::primary, report.count_of(Kind::MissingTotp)},
      {std::string(texts.watchtower_stat_expiring()), std::string(texts.watchtower_stat_expiring_caption()), false,
       ZelviIcons::expire, StatTone::neutral, report.count_of(Kind::ExpiringSoon)},
  };
  if (const auto expired = expired_findings(report); expired > 0) {
    specs.back().caption = texts.watchtower_already_expired(static_cast<std::int64_t>(expired));
    specs.back().caption_danger = true;
  }
  return specs;
}

int stat_grid_columns(double width) noexcept {
  if (width >= 900) return 5;
  if (width >= 600) return 3;
  return 2;
}

FindingTone finding_tone(const WatchtowerFinding& finding) noexcept {
  if (finding.severity == WatchtowerSeverity::Critical) return FindingTone::Danger;
  if (finding.severity == WatchtowerSeverity::Warning) return FindingTone::Warning;
  return finding.kind == Kind::MissingTotp ? FindingTone::Primary : FindingTone::Neutral;
}

ZelviIcons finding_icon(Kind kind) noexcept {
  switch (kind) {
    case Kind::WeakPassword: return ZelviIcons::weak_key;
    case Kind::ReusedPassword: return ZelviIcons::duplicate;
    case Kind::PwnedPassword: return ZelviIcons::breach;
    case Kind::MissingTotp: return ZelviIcons::twofa;
    case Kind::ExpiringSoon: return ZelviIcons::expire;
    case Kind::OldPassword: return ZelviIcons::refresh;
    case Kind::ExposedInAiChat: return ZelviIcons::ai;
    case Kind::InsecureWebsite:
    case Kind::Unknown: break;
  }
  return ZelviIcons::shield;
}

std::string finding_action_label(const AppLocalizations& texts, Kind kind, bool has_reminder) {
  switch (kind) {
    case Kind::WeakPassword:
    case Kind::OldPassword: return std::string(texts.watchtower_action_update_password());
    case Kind::ReusedPassword: return std::string(texts.watchtower_action_view_list());
    case Kind::PwnedPassword:
    case Kind::ExposedInAiChat: return std::string(texts.watchtower_action_change_now());
    case Kind::InsecureWebsite: return std::string(texts.watchtower_action_switch_to_https());
    case Kind::MissingTotp: return std::string(texts.watchtower_action_enable_2fa());
    case Kind::ExpiringSoon:
      return has_reminder ? std::string(texts.watchtower_action_update())
                          : std::string(texts.watchtower_action_set_reminder());
    case Kind::Unknown: break;
  }
  return std::string(texts.watchtower_action_view_details());
}

shell::SidebarSection finding_section(Kind kind) noexcept {
  using shell::SidebarSection;
  switch (kind) {
    case Kind::WeakPassword: return SidebarSection::weak;
    case Kind::ReusedPassword: return SidebarSection::reused;
    case Kind::PwnedPassword:
    case Kind::ExposedInAiChat: return SidebarSection::pwned;
    case Kind::MissingTotp: return SidebarSection::no_two_factor;
    case Kind::ExpiringSoon: return SidebarSection::expiring;
    case Kind::InsecureWebsite:
    case Kind::OldPassword:
    case Kind::Unknown: break;
  }
  return SidebarSection::all;
}

std::string header_status(const AppLocalizations& texts, const WatchtowerReport* report, bool breach_running,
                          TimeMs now) {
  if (breach_running) return std::string(texts.watchtower_breach_running());
  if (report != nullptr) return format_last_scan(texts, report->scanned_at.toMSecsSinceEpoch(), now);
  return std::string(texts.watchtower_not_scanned_yet());
}

std::string rescan_label(const AppLocalizations& texts, bool busy) {
  return busy ? std::string(texts.watchtower_scanning()) : std::string(texts.watchtower_rescan());
}

std::string scan_result_toast(const AppLocalizations& texts, std::size_t item_count, std::int64_t leaked,
                              BreachCheck breaches) {
  const auto n = static_cast<std::int64_t>(item_count);
  if (breaches == BreachCheck::off) return texts.watchtower_scanned_breach_check_off(n);
  if (breaches == BreachCheck::unfinished) return texts.watchtower_scanned_breach_check_unfinished(n);
  return texts.watchtower_scanned_found_breached(n, leaked);
}

std::string size_text(std::int64_t bytes) {
  if (bytes < gib) return fmt::format("{:.0f} MB", static_cast<double>(bytes) / mib);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / gib);
}

std::int64_t ai_found_count(const WatchtowerReport* report, const std::optional<AiChatScanResult>& result) {
  if (report != nullptr) return report->count_of(Kind::ExposedInAiChat);
  return result ? result->secrets_found : 0;
}

std::optional<StatusLine> scan_status_line(const AppLocalizations& texts, const std::optional<AiChatScanResult>& result,
                                           std::int64_t found) {
  if (!result) return std::nullopt;
  const bool danger = found >= 1;
  if (result->clients_found.empty()) return StatusLine{std::string(texts.watchtower_ai_chat_no_history()), danger};
  const auto files = result->files_read;
  if (found > 0) return StatusLine{texts.watchtower_ai_chat_found(files, found), danger};
  return StatusLine{texts.watchtower_ai_chat_none_found(files), danger};
}

std::string scan_button_label(const AppLocalizations& texts, bool running, AiChatScanProgress progress,
                              bool has_result) {
  if (running) {
    if (progress.second > 0)
      return texts.watchtower_ai_chat_progress(size_text(progress.first), size_text(progress.second));
    return std::string(texts.watchtower_ai_chat_reading());
  }
  return has_result ? std::string(texts.watchtower_ai_chat_check_again())
                    : std::string(texts.watchtower_ai_chat_check());
}

std::string tool_hit_text(const AppLocalizations& texts, const app_core::services::AiChatClientHits& hit) {
  return texts.watchtower_ai_chat_tool_hit(hit.client, hit.files);
}

std::string dockerfile_heading(const AppLocalizations& texts, std::size_t count) {
  return texts.watchtower_dockerfile_heading(static_cast<std::int64_t>(count));
}

std::string dockerfile_place(const AppLocalizations& texts, const DockerfileHit& hit) {
  return texts.watchtower_dockerfile_place(hit.path, hit.line);
}

std::string dockerfile_kind_text(const AppLocalizations& texts, DockerfileHitKind kind) {
  switch (kind) {
    case DockerfileHitKind::BuildArg: return std::string(texts.watchtower_dockerfile_build_arg());
    case DockerfileHitKind::EnvFromArg: return std::string(texts.watchtower_dockerfile_env_from_arg());
    case DockerfileHitKind::Hardcoded: break;
  }
  return std::string(texts.watchtower_dockerfile_hardcoded());
}

std::optional<std::string> dockerfile_more(const AppLocalizations& texts, std::size_t count) {
  if (count <= dockerfile_rows_limit) return std::nullopt;
  const auto more = count - dockerfile_rows_limit;
  return texts.watchtower_dockerfile_more(static_cast<std::int64_t>(more));
}

}  // namespace vault_ui::watchtower
