#include "vault_ui/watchtower/watchtower_texts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app_core/text/ui_regex.hpp"
#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::watchtower {
namespace {

using app_core::text::UiRegex;
using design_system::StatTone;
using design_system::ZelviIcons;
using l10n::AppLocalizations;
using settings::is_chinese;
using settings::pick;
using Kind = WatchtowerFindingKind;

std::string report_en_zh(const AppLocalizations& texts, std::string en, std::string zh) {
  return is_chinese(texts) ? std::move(zh) : std::move(en);
}

// "1 item" / "n items", the English forms of a count.
std::string items_en(std::int64_t n) { return n == 1 ? "1 item" : fmt::format("{} items", n); }
std::string files_en(std::int64_t n) { return n == 1 ? "1 file" : fmt::format("{} files", n); }

constexpr std::int64_t minute_ms = 60'000;
constexpr std::int64_t hour_ms = 60 * minute_ms;
constexpr std::int64_t day_ms = 24 * hour_ms;
constexpr std::int64_t mib = 1'048'576;
constexpr std::int64_t gib = 1'073'741'824;

struct FindingParts {
  std::string name;  // up to the last "」"
  std::string rest;
  std::optional<std::string> number;
};

std::optional<FindingParts> finding_parts(const std::string& text) {
  static const auto titled = UiRegex::compile("^「(.*)」(.*)$", false, true);
  static const auto digits = UiRegex::compile("\\d+");
  if (!titled || !digits) return std::nullopt;
  auto groups = titled->first_match(text);
  if (!groups || groups->size() < 3) return std::nullopt;
  FindingParts parts{(*groups)[1], (*groups)[2], std::nullopt};
  if (auto number = digits->first_match(parts.rest)) parts.number = (*number)[0];
  return parts;
}

std::optional<std::string> rebuilt_finding_text(const AppLocalizations& texts, Kind kind, const FindingParts& p) {
  const auto& n = p.name;
  const bool zh = is_chinese(texts);
  switch (kind) {
    case Kind::WeakPassword: return zh ? "「" + n + "」密码强度过低" : "“" + n + "” has a weak password";
    case Kind::ReusedPassword:
      if (!p.number) return std::nullopt;
      return zh ? "「" + n + "」与 " + *p.number + " 个其他条目共用同一密码"
                : "“" + n + "” shares its password with " + *p.number + " other items";
    case Kind::PwnedPassword:
      if (!p.number) return std::nullopt;
      return zh ? "「" + n + "」的密码已在已知数据泄露中出现 " + *p.number + " 次"
                : "The password for “" + n + "” has appeared in known data breaches " + *p.number + " times";
    case Kind::InsecureWebsite:
      if (!p.number) return std::nullopt;
      return zh ? "「" + n + "」关联 " + *p.number + " 个 HTTP 网站"
                : "“" + n + "” links to " + *p.number + " HTTP websites";
    case Kind::MissingTotp:
      return zh ? "「" + n + "」支持 2FA 但尚未启用" : "“" + n + "” supports 2FA but it isn't enabled";
    case Kind::ExpiringSoon:
      if (p.rest.find(app_core::services::watchtower_expired_marker) != std::string::npos)
        return zh ? "「" + n + "」已过期" : "“" + n + "” has expired";
      if (!p.number) return std::nullopt;
      return zh ? "「" + n + "」将在 " + *p.number + " 天内过期" : "“" + n + "” expires within " + *p.number + " days";
    case Kind::OldPassword:
      if (p.number)
        return zh ? "「" + n + "」的密码 " + *p.number + " 年以上未更换"
                  : "The password for “" + n + "” hasn't been changed in " + *p.number + "+ years";
      return zh ? "「" + n + "」的密码长期未更换" : "The password for “" + n + "” hasn't been changed in a long time";
    case Kind::ExposedInAiChat:
      return zh ? "「" + n + "」出现在本机 AI 工具或终端的记录里"
                : "“" + n + "” appears in your local AI tool or terminal history";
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
  const auto parts = finding_parts(finding.message);
  if (!parts) return finding.message;
  return rebuilt_finding_text(texts, finding.kind, *parts).value_or(finding.message);
}

bool is_placeholder(const WatchtowerReport& report) { return report.scanned_at.toMSecsSinceEpoch() == 0; }

std::string format_last_scan(const AppLocalizations& texts, TimeMs scanned_at, TimeMs now) {
  if (scanned_at == 0) return pick(texts, {"Not scanned yet", "尚未扫描"});
  const TimeMs elapsed = now - scanned_at;
  if (elapsed < minute_ms) return pick(texts, {"Last scan: just now", "上次扫描:刚刚"});
  if (elapsed < hour_ms) {
    const auto minutes = elapsed / minute_ms;
    return report_en_zh(texts, fmt::format("Last scan: {} min ago", minutes),
                        fmt::format("上次扫描:{} 分钟前", minutes));
  }
  if (elapsed < day_ms) {
    const auto hours = elapsed / hour_ms;
    return report_en_zh(texts, fmt::format("Last scan: {} h ago", hours), fmt::format("上次扫描:{} 小时前", hours));
  }
  const auto days = elapsed / day_ms;
  return report_en_zh(texts, fmt::format("Last scan: {} d ago", days), fmt::format("上次扫描:{} 天前", days));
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
  if (report.issue_count == 0) return pick(texts, {"All clear, keep it up", "一切顺利,继续保持"});
  if (score >= 90) return pick(texts, {"Excellent, a few small issues", "状态优秀,几处小问题"});
  if (score >= 70) return pick(texts, {"Looking good, room to improve", "状态良好,仍有改进空间"});
  if (score < 50) return pick(texts, {"High risk, fix immediately", "风险较高,建议立即修复"});
  return pick(texts, {"Needs attention, please address soon", "需要关注,请尽快处理"});
}

std::string score_detail(const AppLocalizations& texts, const WatchtowerReport& report, std::size_t item_count) {
  const auto n = static_cast<std::int64_t>(item_count);
  const auto k = report.issue_count;
  if (n == 0)
    return pick(texts, {"Vault is empty. Add items to start scoring.", "Vault 暂无条目。新建条目后将自动评估。"});
  if (k == 0)
    return report_en_zh(texts, "Checked " + items_en(n) + ", no weakness found.",
                        fmt::format("已检查 {} 个条目,未发现弱点。", n));
  const bool zh = is_chinese(texts);
  std::string sentence = zh ? fmt::format("当前共 {} 个条目,发现 {} 个待处理问题。", n, k)
                            : fmt::format("{} total, {} {} to handle.", items_en(n), k, k == 1 ? "issue" : "issues");
  const bool breached = report.leaked_count() > 0;
  const bool reused = report.count_of(Kind::ReusedPassword) > 0;
  std::string advice;
  if (breached && reused)
    advice = pick(texts, {"Start with the breached and reused passwords.", "先处理已泄露和重复使用的密码。"});
  else if (breached)
    advice = pick(texts, {"Start with the breached passwords.", "先处理已泄露的密码。"});
  else if (reused)
    advice = pick(texts, {"Start with the reused passwords.", "先处理重复使用的密码。"});
  if (advice.empty()) return sentence;
  return sentence + (zh ? "" : " ") + advice;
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
  return report_en_zh(texts, items_en(count), fmt::format("{} 项", count));
}

std::vector<StatSpec> stat_specs(const AppLocalizations& texts, const WatchtowerReport& report) {
  std::vector<StatSpec> specs{
      {pick(texts, {"Breached passwords", "已泄露的密码"}),
       pick(texts, {"Seen in breaches or local AI history", "出现在公开泄露或本机 AI 记录里"}), false,
       ZelviIcons::breach, StatTone::danger, report.leaked_count()},
      {pick(texts, {"Reused passwords", "重复使用的密码"}), pick(texts, {"Shared across accounts", "跨多个账户共用"}),
       false, ZelviIcons::duplicate, StatTone::warning, report.count_of(Kind::ReusedPassword)},
      {pick(texts, {"Weak passwords", "弱密码"}), pick(texts, {"Easy to guess", "强度不足,容易被猜出"}), false,
       ZelviIcons::weak_key, StatTone::warning, report.count_of(Kind::WeakPassword)},
      {pick(texts, {"Missing 2FA", "未启用 2FA"}), pick(texts, {"Supported but not enabled", "支持但未启用"}), false,
       ZelviIcons::twofa, StatTone::primary, report.count_of(Kind::MissingTotp)},
      {pick(texts, {"Expiring soon", "即将到期"}), pick(texts, {"Expiring or expired", "快到期或已过期"}), false,
       ZelviIcons::expire, StatTone::neutral, report.count_of(Kind::ExpiringSoon)},
  };
  if (const auto expired = expired_findings(report); expired > 0) {
    specs.back().caption =
        report_en_zh(texts, fmt::format("{} already expired", expired), fmt::format("其中 {} 项已过期", expired));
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
    case Kind::OldPassword: return pick(texts, {"Update password", "更新密码"});
    case Kind::ReusedPassword: return pick(texts, {"View list", "查看列表"});
    case Kind::PwnedPassword:
    case Kind::ExposedInAiChat: return pick(texts, {"Change now", "立即修改"});
    case Kind::InsecureWebsite: return pick(texts, {"Switch to HTTPS", "改 HTTPS"});
    case Kind::MissingTotp: return pick(texts, {"Enable 2FA", "开启 2FA"});
    case Kind::ExpiringSoon:
      return has_reminder ? pick(texts, {"Update", "去更新"}) : pick(texts, {"Set reminder", "设置提醒"});
    case Kind::Unknown: break;
  }
  return pick(texts, {"View details", "查看详情"});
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
  if (breach_running) return pick(texts, {"Checking breach records online…", "正在联网核对泄露记录…"});
  if (report != nullptr) return format_last_scan(texts, report->scanned_at.toMSecsSinceEpoch(), now);
  return pick(texts, {"Not scanned yet", "尚未扫描"});
}

std::string rescan_label(const AppLocalizations& texts, bool busy) {
  return busy ? pick(texts, {"Scanning…", "扫描中…"}) : pick(texts, {"Rescan", "重新扫描"});
}

std::string scan_result_toast(const AppLocalizations& texts, std::size_t item_count, std::int64_t leaked,
                              BreachCheck breaches) {
  const auto n = static_cast<std::int64_t>(item_count);
  if (breaches == BreachCheck::off)
    return report_en_zh(texts, fmt::format("Scanned {}; the breach check is off", items_en(n)),
                        fmt::format("已扫描 {} 条,未做泄露核对", n));
  if (breaches == BreachCheck::unfinished)
    return report_en_zh(texts, fmt::format("Scanned {}; the breach check didn't finish", items_en(n)),
                        fmt::format("已扫描 {} 条,泄露核对没查完", n));
  return report_en_zh(texts, fmt::format("Scanned {}, found {} breached", items_en(n), leaked),
                      fmt::format("已扫描 {} 条,发现 {} 条已泄露", n, leaked));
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
  if (result->clients_found.empty())
    return StatusLine{pick(texts, {"No AI coding tool or terminal history found on this computer",
                                   "这台电脑上没有找到 AI 编程工具或终端的记录"}),
                      danger};
  const auto files = result->files_read;
  if (found > 0) return StatusLine{texts.watchtower_ai_chat_found(files, found), danger};
  return StatusLine{report_en_zh(texts, "Read " + files_en(files) + ". None of your vault's secrets were found.",
                                 fmt::format("读了 {} 个文件,没有发现库里的密钥", files)),
                    danger};
}

std::string scan_button_label(const AppLocalizations& texts, bool running, AiChatScanProgress progress,
                              bool has_result) {
  if (running) {
    if (progress.second > 0)
      return report_en_zh(texts, "Read " + size_text(progress.first) + " of " + size_text(progress.second),
                          "已读 " + size_text(progress.first) + " / " + size_text(progress.second));
    return pick(texts, {"Reading history…", "正在读取记录…"});
  }
  return has_result ? pick(texts, {"Check again", "重新检查"}) : pick(texts, {"Check", "检查"});
}

std::string tool_hit_text(const AppLocalizations& texts, const app_core::services::AiChatClientHits& hit) {
  return report_en_zh(texts, hit.client + " · " + files_en(hit.files),
                      fmt::format("{} · {} 个文件", hit.client, hit.files));
}

std::string dockerfile_heading(const AppLocalizations& texts, std::size_t count) {
  const auto what = count == 1 ? std::string("1 secret-like variable") : fmt::format("{} secret-like variables", count);
  return report_en_zh(texts, what + " in your projects' Dockerfiles",
                      fmt::format("项目的 Dockerfile 里有 {} 处像密钥的变量", count));
}

std::string dockerfile_place(const AppLocalizations& texts, const DockerfileHit& hit) {
  return report_en_zh(texts, fmt::format("{}, line {}", hit.path, hit.line),
                      fmt::format("{} 第 {} 行", hit.path, hit.line));
}

std::string dockerfile_kind_text(const AppLocalizations& texts, DockerfileHitKind kind) {
  switch (kind) {
    case DockerfileHitKind::BuildArg:
      return pick(texts, {"A value passed at build time stays in the image history", "构建时传的值会留在镜像历史里"});
    case DockerfileHitKind::EnvFromArg:
      return pick(
          texts, {"The value stays in the image and is visible inside the container", "值会留在镜像里,容器里也看得到"});
    case DockerfileHitKind::Hardcoded: break;
  }
  return pick(texts,
              {"The value is written in the file, so it travels with the repo", "值直接写在文件里,会跟着仓库走"});
}

std::optional<std::string> dockerfile_more(const AppLocalizations& texts, std::size_t count) {
  if (count <= dockerfile_rows_limit) return std::nullopt;
  const auto more = count - dockerfile_rows_limit;
  return report_en_zh(texts, fmt::format("{} more", more), fmt::format("还有 {} 处", more));
}

}  // namespace vault_ui::watchtower
