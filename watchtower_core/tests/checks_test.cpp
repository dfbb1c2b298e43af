/*
 * Runs the checks on hand-built items and compares the findings with exact user-facing messages,
 * then tests the score and the combined run. Strength scores come from a fixed table and breach
 * lookups from the offline fetcher, so neither a real estimator nor a network affects the results.
 * The current time is passed in as milliseconds, which lets the date tests sit exactly on their
 * limits. Item ids and list order are chosen with care, because the order of findings and of the
 * names inside them depends on both.
 */
#include "watchtower_core/checks/checks.hpp"
#include "watchtower_core/checks/finding_message.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace watchtower_core::checks {
namespace checks_test {

// Ids differ in their last byte, so sorting by id here means sorting by n.
base::Uuid id(std::uint8_t n) {
  base::Uuid out;
  out.bytes[15] = n;
  return out;
}

// Without a third argument the item has no password at all, while "" gives it one that is empty.
// Tests below use both.
ScanItem entry(std::uint8_t n, std::string title, std::optional<std::string> password = std::nullopt) {
  ScanItem item;
  item.kind = "login";
  item.title = std::move(title);
  if (password) item.password = base::SecretString(*password);
  item.item_id = id(n);
  return item;
}

// Scores pinned per password; anything else rates 4.
StrengthEstimator pinned(std::map<std::string, std::uint8_t> scores) {
  // The lambda owns the table, so the estimator may outlive the call to pinned. The default of 4
  // keeps unlisted passwords from being weak by score, though they can still be weak by length.
  return [scores = std::move(scores)](const base::SecretString& password) -> std::uint8_t {
    const auto found = scores.find(std::string(password.view()));
    return found == scores.end() ? 4 : found->second;
  };
}

std::vector<std::string> messages(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(finding_message(f));
  return out;
}

TEST(Checks, WeakPasswordsByScoreAndCodePoints) {
  struct Case {
    std::string password;
    std::uint8_t score;
    bool weak;
  };
  // A password is weak when it has fewer than 8 code points or scores 1 or less. The last two rows
  // show why bytes will not do: seven characters of 3 bytes make 21 bytes, which a byte count
  // would let pass.
  const std::vector<Case> cases = {
      {"abcdefg", 4, true},                                            // 7 characters, however strong
      {"abcdefgh", 2, false},                                          // 8 characters scored 2
      {"abcdefghijkl", 1, true},                                       // scored at the threshold
      {"abcdefghijkl", 0, true},                                       //
      {"\u4e2d\u6587\u5bc6\u7801\u5f88\u957f\u554a\u554a", 4, false},  // 8 code points of 3 bytes each
      {"\u4e2d\u6587\u5bc6\u7801\u5f88\u957f\u554a", 4, true},         // 7 code points, 21 bytes
  };
  for (const auto& c : cases) {
    const std::vector<ScanItem> items = {entry(1, "Mail", c.password)};
    const auto found = check_weak(pinned({{c.password, c.score}}), max_weak_score, items);
    ASSERT_EQ(found.size(), c.weak ? 1u : 0u) << c.password.size() << " bytes, score " << int(c.score);
    if (c.weak) {
      // The message carries the score even when length was the reason, so "abcdefg" reads 4/4.
      EXPECT_EQ(finding_message(found[0]), fmt::format("「Mail」密码强度过低(zxcvbn 评分 {}/4)", c.score));
      EXPECT_EQ(found[0].severity, Severity::warning);
      EXPECT_FALSE(found[0].detail);
    }
  }
  // An empty password is shorter than 8 but counts as no password, so it gives no finding.
  const std::vector<ScanItem> without = {entry(1, "None"), entry(2, "Empty", "")};
  EXPECT_TRUE(check_weak(pinned({}), max_weak_score, without).empty());
}

TEST(Checks, ReusedPasswordsNameTheOthersInListOrderSortedById) {
  // The list order differs from the id order on purpose, so that the two orderings checked below
  // cannot be confused.
  const std::vector<ScanItem> items = {entry(9, "C", "same-password"),  entry(3, "A", "same-password"),
                                       entry(5, "B", "same-password"),  entry(1, "Pair1", "other-pass"),
                                       entry(2, "Pair2", "other-pass"), entry(7, "Alone", "unique-pass")};
  const auto found = check_reused(items);
  // Three from the first group and two from the pair. The unique password adds none.
  ASSERT_EQ(found.size(), 5u);
  std::vector<std::uint8_t> ids;
  for (const auto& f : found) ids.push_back(f.item_id.bytes[15]);
  // Findings are sorted by id across groups, so the pair with ids 1 and 2 comes first although it
  // stands later in the list.
  EXPECT_EQ(ids, (std::vector<std::uint8_t>{1, 2, 3, 5, 9}));
  EXPECT_EQ(finding_message(found[0]), "「Pair1」与 1 个其他条目共用同一密码");
  EXPECT_EQ(found[0].detail, "Pair2");
  EXPECT_EQ(finding_message(found[2]), "「A」与 2 个其他条目共用同一密码");
  // The other titles keep list order, not id order: C has id 9 but precedes B, id 5, in the list.
  EXPECT_EQ(found[2].detail, "C, B");
  EXPECT_EQ(found[4].detail, "A, B");
}

// One password in many items: each finding counts every other item and
// names the first ten, so the report grows with the group, not its square.
TEST(Checks, APasswordSharedByManyNamesTheFirstOthersAndCountsThemAll) {
  std::vector<ScanItem> items;
  for (std::uint8_t n = 1; n <= 30; ++n) items.push_back(entry(n, fmt::format("L{}", n), "shared"));
  // Two secrets of one project item share it too: neither counts the other.
  items.push_back(entry(40, "Project · A", "shared"));
  items.push_back(entry(40, "Project · B", "shared"));
  const auto found = check_reused(items);
  // Each of the 30 logins and both project secrets gets a finding.
  ASSERT_EQ(found.size(), 32u);
  // 29 other logins plus the two project secrets.
  EXPECT_EQ(found[0].count, 31);
  // Ten names, then an ellipsis for the 21 left out. The count above still includes them.
  EXPECT_EQ(found[0].detail, "L2, L3, L4, L5, L6, L7, L8, L9, L10, L11, …");
  EXPECT_EQ(finding_message(found[0]), "「L1」与 31 个其他条目共用同一密码");
  EXPECT_EQ(found[31].title, "Project · B");
  // The 30 logins only; Project · A has the same id and is left out. Entries with equal ids also
  // keep their list order, which puts B last.
  EXPECT_EQ(found[31].count, 30);
  // Eleven items leave exactly ten others, so the list is full but not cut and has no ellipsis.
  const std::vector<ScanItem> eleven(items.begin(), items.begin() + 11);
  EXPECT_EQ(check_reused(eleven)[0].detail, "L2, L3, L4, L5, L6, L7, L8, L9, L10, L11");
}

TEST(Checks, ReuseWithinOneItemIsNoFinding) {
  const std::vector<ScanItem> items = {entry(4, "Project · A", "literal-secret"),
                                       entry(4, "Project · B", "literal-secret")};
  // Sharing is judged between ids, not entries. Both entries have id 4, so there is no other item
  // to name.
  EXPECT_TRUE(check_reused(items).empty());
}

TEST(Checks, InsecureUrls) {
  struct Case {
    std::string url;
    bool insecure;
  };
  // The scheme is compared without regard to case, and loopback hosts are exempt. The end of the
  // host name decides: dev.localhost is exempt, localhost.example.com is not. A private network
  // address still counts as insecure, and an address without a scheme is not judged.
  const std::vector<Case> cases = {
      {"http://localhost/", false},   {"http://localhost:8080/app", false},
      {"http://127.0.0.1/", false},   {"http://dev.localhost/", false},
      {"http://[::1]:3000/", false},  {"http://192.168.1.10/", true},
      {"http://example.com", true},   {"HTTP://EXAMPLE.COM/", true},
      {"https://example.com", false}, {"ftp://example.com", false},
      {"example.com", false},         {"http://localhost.example.com/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_insecure_url(c.url), c.insecure) << c.url;

  ScanItem item = entry(1, "Router");
  item.urls = {"http://a.example", "https://b.example", "http://c.example", "http://10.0.0.1"};
  const auto found = check_insecure_websites(std::vector<ScanItem>{item});
  // One finding covers the whole item. It counts the 3 http addresses and lists them in their
  // order, leaving out the https one.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(finding_message(found[0]), "「Router」关联 3 个 HTTP 网站");
  EXPECT_EQ(found[0].detail, "http://a.example, http://c.example, http://10.0.0.1");
  EXPECT_EQ(found[0].severity, Severity::info);
}

TEST(Checks, MissingSecondFactor) {
  std::vector<ScanItem> items = {entry(1, "With"), entry(2, "Without"), entry(3, "Unlisted")};
  // The first two items differ only in has_totp. The third lacks the mark that its site supports a
  // second factor, so nothing can be asked of it.
  items[0].site_supports_2fa = items[1].site_supports_2fa = true;
  items[0].has_totp = true;
  EXPECT_EQ(messages(check_missing_totp(items)), std::vector<std::string>{"「Without」支持 2FA 但尚未启用"});
}

TEST(Checks, ExpiryWindowEdges) {
  const std::int64_t now = 1'800'000'000'000;
  struct Case {
    std::int64_t ahead;
    std::optional<std::int64_t> window;
    std::optional<std::string> message;
  };
  // Remaining time is rounded up to whole days: 1 ms gives 1 day, and one day plus 1 ms gives 2.
  // An expiry equal to now has already expired. The default window includes its last millisecond,
  // so exactly 30 days is reported and 1 ms more is not. An item's own window replaces the default
  // both ways: 45 days widens it, and 0 silences coming expiries but still reports a past one.
  const std::vector<Case> cases = {
      {0, std::nullopt, "「Card」已过期"},
      {-5 * day_ms, std::nullopt, "「Card」已过期"},
      {1, std::nullopt, "「Card」将在 1 天内过期"},
      {day_ms, std::nullopt, "「Card」将在 1 天内过期"},
      {day_ms + 1, std::nullopt, "「Card」将在 2 天内过期"},
      {30 * day_ms, std::nullopt, "「Card」将在 30 天内过期"},
      {30 * day_ms + 1, std::nullopt, std::nullopt},
      {0, 0, "「Card」已过期"},
      {1, 0, std::nullopt},
      {40 * day_ms, 45 * day_ms, "「Card」将在 40 天内过期"},
  };
  for (const auto& c : cases) {
    ScanItem item = entry(1, "Card");
    item.expires_at = now + c.ahead;
    item.expiry_window_ms = c.window;
    const auto found = check_expiring(now, default_expiry_window_ms, std::vector<ScanItem>{item});
    if (!c.message) {
      EXPECT_TRUE(found.empty()) << c.ahead;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.ahead;
    EXPECT_EQ(finding_message(found[0]), *c.message);
    EXPECT_EQ(found[0].expired, c.ahead <= 0) << c.ahead;
  }
}

TEST(Checks, OldPasswordsInWholeYears) {
  const std::int64_t now = 1'800'000'000'000;
  struct Case {
    std::int64_t days;
    std::optional<std::string> message;
  };
  // A year is 365 days and part years are dropped: 729 / 365 gives 1 and 730 / 365 gives 2. The
  // 364 day row is below the age limit and gives nothing.
  const std::vector<Case> cases = {{364, std::nullopt},
                                   {365, "「Mail」的密码 1 年以上未更换"},
                                   {729, "「Mail」的密码 1 年以上未更换"},
                                   {730, "「Mail」的密码 2 年以上未更换"}};
  for (const auto& c : cases) {
    ScanItem item = entry(1, "Mail", "password-1");
    item.password_changed_at = now - c.days * day_ms;
    const auto found = check_old_passwords(now, old_password_age_ms, std::vector<ScanItem>{item});
    EXPECT_EQ(messages(found), c.message ? std::vector<std::string>{*c.message} : std::vector<std::string>{}) << c.days;
  }
  ScanItem never = entry(1, "Mail", "password-1");
  // A change time of 0 stands for "unknown". Read as a date it would be 1970, and the message
  // would claim some 57 years.
  never.password_changed_at = 0;
  EXPECT_TRUE(check_old_passwords(now, old_password_age_ms, std::vector<ScanItem>{never}).empty());
}

// Leaves the count and detail at their defaults; the score tests vary just the kind and severity.
Finding of(FindingKind kind, Severity severity) {
  return Finding{.title = "x", .item_id = id(1), .severity = severity, .kind = kind};
}

TEST(Checks, ScoreWeights) {
  EXPECT_EQ(score_of({}), 100u);
  // Each weak password costs 12 points: 100 - 8 * 12 = 4.
  EXPECT_EQ(score_of(std::vector<Finding>(8, of(FindingKind::weak_password, Severity::warning))), 4u);
  // Two critical exposures cost 50 each and already use up the 100 points. The third finding shows
  // that the score stops at 0 and, being unsigned, does not wrap to a huge number.
  EXPECT_EQ(score_of(std::vector<Finding>{of(FindingKind::exposed_in_ai_chat, Severity::critical),
                                          of(FindingKind::exposed_in_ai_chat, Severity::critical),
                                          of(FindingKind::pwned_password, Severity::critical)}),
            0u);
  struct Case {
    FindingKind kind;
    std::uint32_t lowered_by;
  };
  for (const auto& c : std::vector<Case>{{FindingKind::insecure_website, 1},
                                         {FindingKind::old_password, 1},
                                         {FindingKind::missing_totp, 2},
                                         {FindingKind::expiring_soon, 2}}) {
    EXPECT_EQ(score_of(std::vector<Finding>{of(c.kind, Severity::info)}), 100u - c.lowered_by)
        << finding_kind_name(c.kind);
  }
  EXPECT_EQ(score_of(std::vector<Finding>(4, of(FindingKind::pwned_password, Severity::warning))), 0u);
  EXPECT_EQ(score_of(std::vector<Finding>(1'000, of(FindingKind::pwned_password, Severity::critical))), 0u);
}

TEST(Checks, RunChecksOrdersByCheckAndCounts) {
  const std::int64_t now = 1'800'000'000'000;
  // "short" is rated 4 by the empty table below, so its five characters alone make it weak.
  std::vector<ScanItem> items = {entry(2, "Weak", "short"), entry(1, "Reused1", "shared-password"),
                                 entry(3, "Reused2", "shared-password")};
  items[0].urls = {"http://weak.example"};
  items[0].site_supports_2fa = true;
  // Expiring exactly now counts as expired, yet the finding keeps the kind expiring_soon.
  items[1].expires_at = now;
  items[2].password_changed_at = now - 400 * day_ms;
  const breached::OfflineRangeFetcher offline;
  // A finding made elsewhere: it is placed before the results of the checks and enters the total,
  // the counts and the score like the others.
  std::vector<Finding> initial = {of(FindingKind::exposed_in_ai_chat, Severity::critical)};
  auto report = run_checks(CheckInputs{
      .items = items, .breach_fetcher = offline, .initial_findings = initial, .now_ms = now, .estimate = pinned({})});
  ASSERT_TRUE(report);
  std::vector<FindingKind> kinds;
  for (const auto& f : report->findings) kinds.push_back(f.kind);
  // The order is by check, not by item. No pwned_password appears because the offline fetcher
  // reports no breaches.
  EXPECT_EQ(kinds, (std::vector<FindingKind>{FindingKind::exposed_in_ai_chat, FindingKind::weak_password,
                                             FindingKind::reused_password, FindingKind::reused_password,
                                             FindingKind::insecure_website, FindingKind::missing_totp,
                                             FindingKind::expiring_soon, FindingKind::old_password}));
  EXPECT_EQ(report->total_findings, 8u);
  EXPECT_EQ(report->counts.at(FindingKind::reused_password), 2u);
  // Eight findings of seven kinds, since reuse occurs twice. Kinds without findings get no entry.
  EXPECT_EQ(report->counts.size(), 7u);
  EXPECT_EQ(report->scanned_at_ms, now);
  // The 16 is two reuse findings at 8 each. The deductions add up to 84, which leaves a score of
  // 16.
  EXPECT_EQ(report->score, 100u - 50 - 12 - 16 - 1 - 2 - 2 - 1);
  EXPECT_FALSE(report->breach_check_incomplete);

  auto empty = run_checks(CheckInputs{.items = {}, .breach_fetcher = offline, .now_ms = now, .estimate = pinned({})});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->score, 100u);
  EXPECT_TRUE(empty->counts.empty());
  EXPECT_EQ(empty->total_findings, 0u);
}

// An entry whose password's text is gone, standing for it by a trace (here
// the text itself, padded: equal for equal passwords only), its length and
// its score, is judged exactly as the text would be.
TEST(Checks, TracedPasswordsAreJudgedAsTheirTexts) {
  const std::int64_t now = 1'800'000'000'000;
  const auto scores = pinned({{"short", 1}, {"weak-but-long", 0}, {"\u4e2d\u6587\u5bc6\u7801\u5f88\u957f\u554a", 4}});
  std::vector<ScanItem> texts = {entry(1, "Short", "short"),
                                 entry(2, "WeakLong", "weak-but-long"),
                                 entry(3, "Reused1", "shared-password"),
                                 entry(4, "Reused2", "shared-password"),
                                 entry(5, "Seven", "\u4e2d\u6587\u5bc6\u7801\u5f88\u957f\u554a"),
                                 entry(6, "Project · A", "literal-secret"),
                                 entry(6, "Project · B", "literal-secret"),
                                 entry(7, "Alone", "unique-password"),
                                 entry(8, "Empty", ""),
                                 entry(9, "None")};
  texts[2].password_changed_at = now - 800 * day_ms;
  std::vector<ScanItem> traced = texts;
  for (auto& item : traced) {
    // Items without text have nothing to trace and stay as they are, so both lists treat them
    // alike.
    if (!item.password || item.password->empty()) continue;
    PasswordTrace trace;
    // The copy does no bounds check, so the text has to fit into the digest. The longest one here
    // is 21 bytes.
    std::ranges::copy(item.password->view(), trace.digest.begin());
    // Length and score are taken while the text is still there; the reset has to come last.
    // Storing code points keeps the 21-byte password at 7 characters and therefore weak despite
    // its score of 4.
    trace.code_points = code_points(item.password->view());
    item.password_trace = trace;
    item.strength = scores(*item.password);
    item.password.reset();
  }
  const breached::OfflineRangeFetcher offline;
  // Both lists go through the same full run with the same estimator, so the way the password is
  // held is the one difference.
  const auto judged = [&](const std::vector<ScanItem>& items) {
    auto report = run_checks(CheckInputs{.items = items, .breach_fetcher = offline, .now_ms = now, .estimate = scores});
    EXPECT_TRUE(report);
    return report ? report->findings : std::vector<Finding>{};
  };
  const auto from_texts = judged(texts);
  // The two project secrets share an id and add nothing, nor do the unique, empty and absent
  // passwords.
  ASSERT_EQ(from_texts.size(), 6u);  // short, weak-but-long, 7 code points, 2 reused, 1 old
  EXPECT_EQ(judged(traced), from_texts);
}

}  // namespace checks_test
}  // namespace watchtower_core::checks
