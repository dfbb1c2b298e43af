// The security report's text rules: finding titles, the last-scan line,
// the score's colour, summary and detail, the top findings, the grid, and
// the AI history scan card's lines.
#include <gtest/gtest.h>

#include <QDateTime>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/watchtower/watchtower_texts.hpp"

namespace watchtower_texts_test {

namespace core = app_core::services;
namespace wt = vault_ui::watchtower;
using Kind = core::WatchtowerFindingKind;
using Severity = core::WatchtowerSeverity;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// A fixed present in milliseconds, handed to the functions as an argument, so the ages tested
// below don't depend on the clock of the machine.
constexpr std::int64_t now = 1'700'000'000'000;
constexpr std::int64_t minute = 60'000;
constexpr std::int64_t hour = 60 * minute;

// A finding with only a ready sentence: no title, count or expiry. The defaults suit tests that
// look at one finding; those that order findings or count distinct items pass their own ids.
core::WatchtowerFinding finding(Kind kind, std::string text, Severity severity = Severity::Warning,
                                std::string id = "i1") {
  return {std::move(id), kind, severity, std::move(text), std::nullopt};
}

// A finding as the core records it; its sentence is reworded on purpose:
// the UI words the record and shows the sentence only for what it cannot.
core::WatchtowerFinding recorded(Kind kind, std::string title, std::optional<std::int64_t> count = std::nullopt,
                                 bool expired = false) {
  // With the same fixed sentence in each record, an expected "core sentence" in a table row means
  // that the UI fell back to the stored text.
  return {"i1", kind, Severity::Warning, "core sentence", std::nullopt, std::move(title), count, expired};
}

TEST(WatchtowerTexts, FindingTextTable) {
  struct Case {
    core::WatchtowerFinding finding;
    const char* en;
    const char* zh;
  };
  // Reused, breached, insecure and expiring findings need a count and fall back to the stored
  // sentence without one. An expired record needs none, and an old password has a vaguer wording
  // of its own. Weak password, missing 2FA and AI history sentences use the title alone.
  const Case cases[] = {
      {recorded(Kind::WeakPassword, "GitHub", 1), "“GitHub” has a weak password", "「GitHub」密码强度过低"},
      {recorded(Kind::ReusedPassword, "GitHub", 3), "“GitHub” shares its password with 3 other items",
       "「GitHub」与 3 个其他条目共用同一密码"},
      {recorded(Kind::ReusedPassword, "GitHub"), "core sentence", "core sentence"},
      // One is one item, one time, one website.
      {recorded(Kind::ReusedPassword, "GitHub", 1), "“GitHub” shares its password with 1 other item",
       "「GitHub」与 1 个其他条目共用同一密码"},
      {recorded(Kind::PwnedPassword, "A", 1), "The password for “A” has appeared in known data breaches 1 time",
       "「A」的密码已在已知数据泄露中出现 1 次"},
      {recorded(Kind::InsecureWebsite, "A", 1), "“A” links to 1 HTTP website", "「A」关联 1 个 HTTP 网站"},
      {recorded(Kind::PwnedPassword, "A", 12), "The password for “A” has appeared in known data breaches 12 times",
       "「A」的密码已在已知数据泄露中出现 12 次"},
      {recorded(Kind::PwnedPassword, "A"), "core sentence", "core sentence"},
      {recorded(Kind::InsecureWebsite, "A", 2), "“A” links to 2 HTTP websites", "「A」关联 2 个 HTTP 网站"},
      {recorded(Kind::InsecureWebsite, "A"), "core sentence", "core sentence"},
      {recorded(Kind::MissingTotp, "A"), "“A” supports 2FA but it isn't enabled", "「A」支持 2FA 但尚未启用"},
      {recorded(Kind::ExpiringSoon, "A", std::nullopt, true), "“A” has expired", "「A」已过期"},
      {recorded(Kind::ExpiringSoon, "A", 7), "“A” expires within 7 days", "「A」将在 7 天内过期"},
      {recorded(Kind::ExpiringSoon, "A"), "core sentence", "core sentence"},
      {recorded(Kind::OldPassword, "A", 2), "The password for “A” hasn't been changed in 2+ years",
       "「A」的密码 2 年以上未更换"},
      {recorded(Kind::OldPassword, "A"), "The password for “A” hasn't been changed in a long time",
       "「A」的密码长期未更换"},
      {recorded(Kind::ExposedInAiChat, "A"), "“A” appears in your local AI tool or terminal history",
       "「A」出现在本机 AI 工具或终端的记录里"},
      {recorded(Kind::Unknown, "A", 5), "core sentence", "core sentence"},
      // A title is the record's whole: brackets, digits, words of the
      // sentences and line breaks in it change nothing.
      {recorded(Kind::WeakPassword, "Team 「prod」\nkey", 0), "“Team 「prod」\nkey” has a weak password",
       "「Team 「prod」\nkey」密码强度过低"},
      {recorded(Kind::ReusedPassword, "Bank 24」已过期", 2), "“Bank 24」已过期” shares its password with 2 other items",
       "「Bank 24」已过期」与 2 个其他条目共用同一密码"},
      {recorded(Kind::ExpiringSoon, "已过期 card", 3), "“已过期 card” expires within 3 days",
       "「已过期 card」将在 3 天内过期"},
  };
  // The checks are not fatal, so one run reports each row that differs, and the title printed with
  // it helps to find the row.
  for (const auto& c : cases) {
    EXPECT_EQ(wt::watchtower_finding_text(en(), c.finding), c.en) << c.finding.title;
    EXPECT_EQ(wt::watchtower_finding_text(zh(), c.finding), c.zh) << c.finding.title;
  }
}

// A time of zero means never scanned. Ages are rounded down, and the unit changes exactly at 60
// seconds, 60 minutes and 24 hours: 59,999 ms is still "just now", 60,000 ms is "1 min ago".
TEST(WatchtowerTexts, LastScanAtItsBoundaries) {
  EXPECT_EQ(wt::format_last_scan(en(), 0, now), "Not scanned yet");
  EXPECT_EQ(wt::format_last_scan(zh(), 0, now), "尚未扫描");
  // A scan time five seconds in the future gives a negative age. It must read as "just now", not
  // as a negative number of minutes.
  EXPECT_EQ(wt::format_last_scan(en(), now + 5000, now), "Last scan: just now");
  EXPECT_EQ(wt::format_last_scan(en(), now - 59'999, now), "Last scan: just now");
  EXPECT_EQ(wt::format_last_scan(en(), now - minute, now), "Last scan: 1 min ago");
  EXPECT_EQ(wt::format_last_scan(zh(), now - 59 * minute, now), "上次扫描：59 分钟前");
  EXPECT_EQ(wt::format_last_scan(en(), now - hour, now), "Last scan: 1 h ago");
  // 23 hours and 59 minutes stays at 23 h. Rounding to the nearest hour would say 24 h, a value
  // that belongs to the day wording.
  EXPECT_EQ(wt::format_last_scan(en(), now - 23 * hour - 59 * minute, now), "Last scan: 23 h ago");
  EXPECT_EQ(wt::format_last_scan(en(), now - 24 * hour, now), "Last scan: 1 d ago");
  EXPECT_EQ(wt::format_last_scan(zh(), now - 48 * hour, now), "上次扫描：2 天前");
}

// The colour changes at 80 and at 60, each limit belonging to the better band. The arc is the
// score divided by 100 and stops at 1.0, so a score of 140 draws no more than a full circle.
TEST(WatchtowerTexts, ScoreColoursAndArc) {
  EXPECT_EQ(wt::score_color(80), wt::ScoreColor::Accent);
  EXPECT_EQ(wt::score_color(79), wt::ScoreColor::Warning);
  EXPECT_EQ(wt::score_color(60), wt::ScoreColor::Warning);
  EXPECT_EQ(wt::score_color(59), wt::ScoreColor::Danger);
  EXPECT_EQ(wt::score_arc_fraction(0), 0.0);
  // An exact comparison of doubles: a formula that rounds differently in the last bit would fail
  // here.
  EXPECT_EQ(wt::score_arc_fraction(59), 0.59);
  EXPECT_EQ(wt::score_arc_fraction(140), 1.0);
}

// Builds on the empty report, so findings and counts hold nothing until a test adds them. The
// issue count is set by hand and need not match the findings, which lets a test vary one without
// the other.
core::WatchtowerReport report(std::int64_t score, std::int64_t issues) {
  auto r = core::WatchtowerReport::empty();
  r.scanned_at = QDateTime::fromMSecsSinceEpoch(now);
  r.score = score;
  r.issue_count = issues;
  return r;
}

// The wording has its own limits, 90 and 50, apart from the colour limits 80 and 60. A score of 85
// is thus in the top colour but not yet "Excellent".
TEST(WatchtowerTexts, Summaries) {
  EXPECT_EQ(wt::score_summary(en(), report(90, 2)), "Excellent, a few small issues");
  EXPECT_EQ(wt::score_summary(en(), report(89, 2)), "Looking good, room to improve");
  EXPECT_EQ(wt::score_summary(en(), report(50, 2)), "Needs attention, please address soon");
  EXPECT_EQ(wt::score_summary(en(), report(49, 2)), "High risk, fix immediately");
  // Without open issues the score is not consulted: even 10 reads as all clear.
  EXPECT_EQ(wt::score_summary(en(), report(10, 0)), "All clear, keep it up");
  EXPECT_EQ(wt::score_summary(zh(), report(49, 2)), "风险较高，建议立即修复");
}

// The last argument is the number of items in the vault. With no issues, zero items asks the user
// to add some instead of praising an empty vault, and one item takes the singular.
TEST(WatchtowerTexts, DetailSentences) {
  EXPECT_EQ(wt::score_detail(en(), report(100, 0), 0), "Vault is empty. Add items to start scoring.");
  EXPECT_EQ(wt::score_detail(en(), report(100, 0), 1), "Checked 1 item, no weakness found.");
  EXPECT_EQ(wt::score_detail(zh(), report(100, 0), 4), "已检查 4 个条目，未发现弱点。");
  auto both = report(40, 3);
  // The two hints have different sources: breached passwords are seen in the findings, reused ones
  // in the counts. The copies below empty one source at a time, and the hint that depended on it
  // disappears while the other stays.
  both.findings = {finding(Kind::PwnedPassword, "x", Severity::Critical)};
  both.counts[Kind::ReusedPassword] = 2;
  EXPECT_EQ(wt::score_detail(en(), both, 5),
            "5 items total, 3 issues to handle. Start with the breached and reused passwords.");
  EXPECT_EQ(wt::score_detail(zh(), both, 5), "当前共 5 个条目，发现 3 个待处理问题。先处理已泄露和重复使用的密码。");
  auto breached = both;
  breached.counts.clear();
  EXPECT_EQ(wt::score_detail(en(), breached, 1),
            "1 item total, 3 issues to handle. Start with the breached passwords.");
  auto reused = both;
  reused.findings.clear();
  EXPECT_EQ(wt::score_detail(zh(), reused, 5), "当前共 5 个条目，发现 3 个待处理问题。先处理重复使用的密码。");
  // Three issues, but none breached or reused: the sentence ends after the number, without advice
  // on where to start.
  auto neither = report(70, 3);
  EXPECT_EQ(wt::score_detail(en(), neither, 5), "5 items total, 3 issues to handle.");
  EXPECT_EQ(wt::score_detail(en(), report(70, 1), 5), "5 items total, 1 issue to handle.");
}

TEST(WatchtowerTexts, TopFindingsBySeverityThenUrgencyCappedAtEight) {
  auto r = report(30, 12);
  // The input is out of order on purpose. Critical items come first (4, 3), then the warnings (5,
  // 9, 2, 8), which leaves two places for the six Info items: weak password 10 and insecure
  // website 7. Items 1, 6, 11 and 12 are cut.
  r.findings = {finding(Kind::OldPassword, "o", Severity::Info, "1"),
                finding(Kind::MissingTotp, "m", Severity::Warning, "2"),
                finding(Kind::PwnedPassword, "p", Severity::Critical, "3"),
                finding(Kind::ExposedInAiChat, "e", Severity::Critical, "4"),
                finding(Kind::WeakPassword, "w", Severity::Warning, "5"),
                finding(Kind::Unknown, "u", Severity::Info, "6"),
                finding(Kind::InsecureWebsite, "i", Severity::Info, "7"),
                finding(Kind::ExpiringSoon, "x", Severity::Warning, "8"),
                finding(Kind::ReusedPassword, "r", Severity::Warning, "9"),
                finding(Kind::WeakPassword, "w2", Severity::Info, "10"),
                finding(Kind::OldPassword, "o2", Severity::Info, "11"),
                finding(Kind::Unknown, "u2", Severity::Info, "12")};
  const auto top = wt::top_findings(r);
  std::vector<std::string> ids;
  for (const auto& f : top) ids.push_back(f.item_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "3", "5", "9", "2", "8", "10", "7"}));
  // The label takes the report's full count, so it says 12 although the list above stops at eight.
  EXPECT_EQ(wt::open_issues_label(en(), r.issue_count), "12 items");
  EXPECT_EQ(wt::open_issues_label(zh(), 1), "1 项");
}

// From 900 up there are five columns, enough for the five cards of stat_specs in one row. From 600
// to 899 there are three, and below that two.
TEST(WatchtowerTexts, GridColumnsByWidth) {
  EXPECT_EQ(wt::stat_grid_columns(900), 5);
  EXPECT_EQ(wt::stat_grid_columns(899), 3);
  EXPECT_EQ(wt::stat_grid_columns(600), 3);
  EXPECT_EQ(wt::stat_grid_columns(599), 2);
}

TEST(WatchtowerTexts, StatSpecsAndTheExpiredCaption) {
  auto r = report(50, 2);
  // Both expiring records share the id i1, yet the caption must say one expired: it goes by the
  // expired flag, which only the first carries. The breached and the AI history finding share the
  // id c and count as one item in the first card.
  r.findings = {recorded(Kind::ExpiringSoon, "A", std::nullopt, true), recorded(Kind::ExpiringSoon, "B", 7),
                finding(Kind::PwnedPassword, "「C」1 次", Severity::Critical, "c"),
                finding(Kind::ExposedInAiChat, "「C」", Severity::Critical, "c")};
  r.counts[Kind::ExpiringSoon] = 2;
  const auto specs = wt::stat_specs(en(), r);
  // Fatal, because the lines below index up to specs[4].
  ASSERT_EQ(specs.size(), 5u);
  EXPECT_EQ(specs[0].label, "Breached passwords");
  EXPECT_EQ(specs[0].value, 1);  // distinct items
  EXPECT_EQ(specs[4].caption, "1 already expired");
  EXPECT_TRUE(specs[4].caption_danger);
  EXPECT_EQ(wt::stat_specs(zh(), r)[4].caption, "其中 1 项已过期");
  // With nothing expired the caption falls back to the neutral wording instead of reporting a
  // zero.
  EXPECT_EQ(wt::stat_specs(en(), report(100, 0))[4].caption, "Expiring or expired");
}

// Critical and warning severities set the tone by themselves in these cases. At Info the kind
// decides: a missing 2FA setup is Primary, an old password Neutral.
TEST(WatchtowerTexts, FindingRowToneActionAndSection) {
  EXPECT_EQ(wt::finding_tone(finding(Kind::WeakPassword, "", Severity::Critical)), wt::FindingTone::Danger);
  EXPECT_EQ(wt::finding_tone(finding(Kind::MissingTotp, "", Severity::Warning)), wt::FindingTone::Warning);
  EXPECT_EQ(wt::finding_tone(finding(Kind::MissingTotp, "", Severity::Info)), wt::FindingTone::Primary);
  EXPECT_EQ(wt::finding_tone(finding(Kind::OldPassword, "", Severity::Info)), wt::FindingTone::Neutral);
  // The last argument picks between two actions for the same kind: false offers a reminder, true
  // offers to update the item.
  EXPECT_EQ(wt::finding_action_label(en(), Kind::ExpiringSoon, false), "Set reminder");
  EXPECT_EQ(wt::finding_action_label(zh(), Kind::ExpiringSoon, true), "去更新");
  EXPECT_EQ(wt::finding_action_label(en(), Kind::InsecureWebsite, false), "Switch to HTTPS");
  // Secrets found in AI history are sent to the section for breached passwords, in line with the
  // scan status text that says they are listed there. An old password leads to the full list.
  EXPECT_EQ(wt::finding_section(Kind::ExposedInAiChat), vault_ui::shell::SidebarSection::pwned);
  EXPECT_EQ(wt::finding_section(Kind::OldPassword), vault_ui::shell::SidebarSection::all);
}

TEST(WatchtowerTexts, HeaderAndToasts) {
  const auto r = report(90, 1);
  // A running online check takes precedence over the time of the last scan, although the report
  // has one. A null report is allowed and reads as not scanned.
  EXPECT_EQ(wt::header_status(en(), &r, true, now), "Checking breach records online…");
  EXPECT_EQ(wt::header_status(en(), &r, false, now), "Last scan: just now");
  EXPECT_EQ(wt::header_status(zh(), nullptr, false, now), "尚未扫描");
  EXPECT_EQ(wt::rescan_label(en(), true), "Scanning…");
  EXPECT_EQ(wt::scan_result_toast(en(), 1, 0), "Scanned 1 item, found 0 breached");
  EXPECT_EQ(wt::scan_result_toast(zh(), 7, 2), "已扫描 7 条，发现 2 条已泄露");
  // When the breach check was off or didn't finish, the number of breached items is left out:
  // "found 0 breached" would claim a result that nobody obtained.
  EXPECT_EQ(wt::scan_result_toast(en(), 9, 0, wt::BreachCheck::off), "Scanned 9 items; the breach check is off");
  EXPECT_EQ(wt::scan_result_toast(zh(), 9, 0, wt::BreachCheck::off), "已扫描 9 条，未做泄露核对");
  EXPECT_EQ(wt::scan_result_toast(en(), 1, 0, wt::BreachCheck::unfinished),
            "Scanned 1 item; the breach check didn't finish");
}

// Units are powers of 1024: 1,048,576 bytes is exactly 1 MB and 1,610,612,736 is 1.5 times 1024
// cubed. Whole values show no decimal, and zero stays in MB.
TEST(WatchtowerTexts, ScanSizes) {
  EXPECT_EQ(wt::size_text(1'048'576), "1 MB");
  EXPECT_EQ(wt::size_text(1'610'612'736), "1.5 GB");
  EXPECT_EQ(wt::size_text(0), "0 MB");
}

// The fixed 12 files read here are the "12 files" of the status sentences below.
core::AiChatScanResult result(std::vector<std::string> sources, std::int64_t found, std::size_t docker = 0) {
  core::AiChatScanResult r;
  r.files_read = 12;
  r.clients_found = std::move(sources);
  r.secrets_found = found;
  for (std::size_t i = 0; i < docker; ++i) r.dockerfile_hits.push_back({"/p/Dockerfile", 3, "ARG TOKEN", {}});
  return r;
}

TEST(WatchtowerTexts, ScanStatusLines) {
  // Before the first scan there is no result and so no line at all, which is different from a scan
  // that found nothing.
  EXPECT_FALSE(wt::scan_status_line(en(), std::nullopt, 0));
  // With no tool found the text says so and leaves out the file count, even though the result
  // carries 12.
  const auto none = wt::scan_status_line(en(), result({}, 0), 0);
  EXPECT_EQ(none->text, "No AI coding tool or terminal history found on this computer");
  EXPECT_FALSE(none->danger);
  const auto clean = wt::scan_status_line(en(), result({"codex"}, 0), 0);
  EXPECT_EQ(clean->text, "Read 12 files. None of your vault's secrets were found.");
  // The last argument, the number of items found, selects the sentence and turns on the danger
  // flag. The singular "1 item" follows from it.
  const auto found = wt::scan_status_line(en(), result({"codex"}, 1), 1);
  EXPECT_EQ(found->text, "Read 12 files. Secrets from 1 item were found and listed under Breached Passwords.");
  EXPECT_TRUE(found->danger);
  EXPECT_EQ(wt::scan_status_line(zh(), result({"codex"}, 0), 0)->text, "读了 12 个文件，没有发现库里的密钥");
}

// When both are given, the report's count of 3 wins over the 5 of the scan result. The result is
// used only without a report, and with neither the count is 0.
TEST(WatchtowerTexts, FoundCountComesFromTheReportOverTheResult) {
  auto r = report(50, 1);
  r.counts[Kind::ExposedInAiChat] = 3;
  EXPECT_EQ(wt::ai_found_count(&r, result({"codex"}, 5)), 3);
  EXPECT_EQ(wt::ai_found_count(nullptr, result({"codex"}, 5)), 5);
  EXPECT_EQ(wt::ai_found_count(nullptr, std::nullopt), 0);
}

// The pair is bytes read and bytes in total. While a scan runs and the total is still 0, the label
// is general instead of "0 MB of 0 MB". Running outranks the last flag, which only chooses between
// "Check" and "Check again" at rest.
TEST(WatchtowerTexts, ScanButtonLabels) {
  EXPECT_EQ(wt::scan_button_label(en(), false, {0, 0}, false), "Check");
  EXPECT_EQ(wt::scan_button_label(en(), false, {0, 0}, true), "Check again");
  EXPECT_EQ(wt::scan_button_label(en(), true, {0, 0}, false), "Reading history…");
  EXPECT_EQ(wt::scan_button_label(en(), true, {1'048'576, 1'610'612'736}, false), "Read 1 MB of 1.5 GB");
  EXPECT_EQ(wt::scan_button_label(zh(), true, {1'048'576, 1'610'612'736}, true), "已读 1 MB / 1.5 GB");
}

TEST(WatchtowerTexts, DockerfileLines) {
  EXPECT_EQ(wt::dockerfile_heading(en(), 1), "1 secret-like variable in your projects' Dockerfiles");
  EXPECT_EQ(wt::dockerfile_heading(zh(), 9), "项目的 Dockerfile 里有 9 处像密钥的变量");
  // Eight places fit in the list, so eight hits need no extra line, nine give "1 more" and ten
  // leave two.
  EXPECT_FALSE(wt::dockerfile_more(en(), 8));
  EXPECT_EQ(wt::dockerfile_more(en(), 9), "1 more");
  EXPECT_EQ(wt::dockerfile_more(zh(), 10), "还有 2 处");
  const core::DockerfileHit hit{"/p/Dockerfile", 7, "ENV KEY", core::DockerfileHitKind::EnvFromArg};
  EXPECT_EQ(wt::dockerfile_place(en(), hit), "/p/Dockerfile, line 7");
  EXPECT_EQ(wt::dockerfile_place(zh(), hit), "/p/Dockerfile 第 7 行");
  EXPECT_EQ(wt::dockerfile_kind_text(en(), hit.kind),
            "The value stays in the image and is visible inside the container");
  // The middle value is a number of files: 1 takes the singular in English, while the Chinese form
  // is the same for any number.
  EXPECT_EQ(wt::tool_hit_text(en(), {"Codex", 1, ""}), "Codex · 1 file");
  EXPECT_EQ(wt::tool_hit_text(zh(), {"Codex", 3, ""}), "Codex · 3 个文件");
}

}  // namespace watchtower_texts_test
