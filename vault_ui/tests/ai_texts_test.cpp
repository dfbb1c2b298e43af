// The AI logs' text rules: relative times at their edges in both
// languages, what an entry did and who did it, a remote record's status,
// tone and reads, the records listed, and the statistic label fit.
#include <gtest/gtest.h>

#include <QDateTime>

#include "design_system/testing/screenshot.hpp"
#include "vault_ui/ai/ai_texts.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace ai_texts_test {

namespace core = app_core::services;
namespace ai = vault_ui::ai;
using app_core::models::AiAccessEntry;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

constexpr std::int64_t now = 1'700'000'000'000;
constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t hour = 60 * minute;

TEST(AiTexts, RelativeTimeAtItsEdgesInBothLanguages) {
  struct Case {
    std::int64_t ago;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {59 * second, "just now", "刚刚"},
      {60 * second, "1 min ago", "1 分钟前"},
      {59 * minute, "59 min ago", "59 分钟前"},
      {60 * minute, "1 h ago", "1 小时前"},
      {23 * hour + 59 * minute, "23 h ago", "23 小时前"},
      {24 * hour, "1 d ago", "1 天前"},
      {-5 * minute, "just now", "刚刚"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ai::ai_access_relative_time(en(), now - c.ago, now), c.en) << c.ago;
    EXPECT_EQ(ai::ai_access_relative_time(zh(), now - c.ago, now), c.zh) << c.ago;
  }
}

AiAccessEntry entry(std::string action, std::optional<std::string> field = std::nullopt,
                    std::optional<std::string> stage = std::nullopt) {
  return {.at = now,
          .client = "claude-code",
          .item_id = "i1",
          .action = std::move(action),
          .field = std::move(field),
          .via = std::move(stage)};
}

TEST(AiTexts, WhatEveryActionCodeShows) {
  struct Case {
    const char* action;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {"ask", "Asked to use", "请求使用"},
      {"grant_unlock", "Asked to use · Allowed (until locked)", "请求使用 · 已允许（本次解锁期间）"},
      {"grant_always", "Asked to use · Allowed (don’t ask again)", "请求使用 · 已允许（以后不用再问）"},
      {"deny", "Asked to use · Not allowed", "请求使用 · 未允许"},
      {"expire", "Asked to use · No answer", "请求使用 · 没有回应"},
      {"dup_use_existing", "Wanted a copy · Used the existing one", "想另存一份 · 用了已有的这条"},
      {"dup_save_new", "Saved as a new item", "另存为新条目"},
  };
  for (const auto& c : cases) {
    // Field and stage are not shown for these codes.
    EXPECT_EQ(ai::ai_access_what(en(), entry(c.action, "password", "prod")), c.en);
    EXPECT_EQ(ai::ai_access_what(zh(), entry(c.action, "password", "prod")), c.zh);
  }
}

TEST(AiTexts, ReadsShowTheFieldAndTheStage) {
  EXPECT_EQ(ai::ai_access_what(en(), entry("project_get", std::nullopt, "production")),
            "Project variables · production");
  EXPECT_EQ(ai::ai_access_what(zh(), entry("project_get", std::nullopt, "production")), "项目变量 · production");
  EXPECT_EQ(ai::ai_access_what(en(), entry("get", std::nullopt, "production")), "Whole item · production");
  EXPECT_EQ(ai::ai_access_what(en(), entry("get")), "Whole item");
  EXPECT_EQ(ai::ai_access_what(en(), entry("get", "password")), "Password");
  EXPECT_EQ(ai::ai_access_what(zh(), entry("get", "username")), "用户名");
  EXPECT_EQ(ai::ai_access_what(en(), entry("get", "totp")), "One-Time Password");
  EXPECT_EQ(ai::ai_access_what(zh(), entry("read_ref", "notes")), "notes");
}

TEST(AiTexts, EntryClientForUnverifiedAndBlankNames) {
  auto unverified = entry("get");
  unverified.unverified = true;
  EXPECT_EQ(ai::entry_client(en(), unverified), "Unrecognized program");
  EXPECT_EQ(ai::entry_client(zh(), unverified), "未识别的程序");
  auto blank = entry("get");
  blank.client = "  ";
  EXPECT_EQ(ai::entry_client(en(), blank), "AI client");
  EXPECT_EQ(ai::entry_client(zh(), blank), "AI 客户端");
  auto other = entry("get");
  other.client = " my-tool ";
  EXPECT_EQ(ai::entry_client(en(), other), "my-tool");
}

core::RemoteApprovalRecord record(std::string status, bool delivered = true, std::int64_t at = now) {
  core::RemoteApprovalRecord r;
  r.result = std::move(status);
  r.delivered = delivered;
  r.at_ms = at;
  return r;
}

TEST(AiTexts, StatusTableWithAndWithoutDelivery) {
  struct Case {
    const char* code;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {"pending", "Waiting", "待确认"},
      {"answered", "Phone sent this item", "手机交出了这一条"},
      {"revoked", "Withdrawn (unlocked on computer)", "已撤回（电脑上已解锁）"},
      {"denied", "Denied on phone", "手机上拒绝了"},
      {"unlocked_here", "Unlocked on this computer", "在电脑上解锁了"},
      {"no_peers", "No phone to approve", "没有可确认的手机"},
      {"failed", "Couldn't reach your phone", "没能发到手机"},
      {"expired", "Nobody approved — expired", "没人确认，已过期"},
      {"granted:0", "Phone allowed once", "手机放行了这一次"},
      {"granted:15", "Phone allowed 15 min", "手机放行了 15 分钟"},
      {"mine:received", "Received, not handled on this phone", "收到，未在这台手机处理"},
      {"mine:answered", "You handed over this item", "你交出了这一条"},
      {"mine:denied", "You denied", "你拒绝了"},
      {"mine:granted:0", "You allowed it once", "你放行了这一次"},
      {"mine:granted:5", "You allowed 5 min", "你放行了 5 分钟"},
      {"strange", "strange", "strange"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ai::remote_status_text(en(), record(c.code)), c.en);
    EXPECT_EQ(ai::remote_status_text(zh(), record(c.code)), c.zh);
  }
  EXPECT_EQ(ai::remote_status_text(en(), record("pending", false)), "Waiting · notification not delivered");
  EXPECT_EQ(ai::remote_status_text(zh(), record("pending", false)), "待确认 · 通知没送到");
}

TEST(AiTexts, TonesFollowTheFirstRuleThatMatches) {
  using T = ai::RemoteTone;
  EXPECT_EQ(ai::remote_tone(record("pending", false), now), T::Warning);
  EXPECT_EQ(ai::remote_tone(record("pending"), now), T::Pending);
  EXPECT_EQ(ai::remote_tone(record("mine:received", true, now - 9 * minute), now), T::Pending);
  EXPECT_EQ(ai::remote_tone(record("mine:received", true, now - 10 * minute), now), T::Neutral);
  EXPECT_EQ(ai::remote_tone(record("mine:received", false, now - 1 * minute), now), T::Warning);
  EXPECT_EQ(ai::remote_tone(record("mine:received", false, now - 100 * minute), now), T::Warning);
  EXPECT_EQ(ai::remote_tone(record("mine:whatever"), now), T::Success);
  EXPECT_EQ(ai::remote_tone(record("mine:denied"), now), T::Danger);
  EXPECT_EQ(ai::remote_tone(record("denied", false), now), T::Danger);
  EXPECT_EQ(ai::remote_tone(record("granted:15"), now), T::Success);
  EXPECT_EQ(ai::remote_tone(record("answered"), now), T::Success);
  EXPECT_EQ(ai::remote_tone(record("expired"), now), T::Warning);
  EXPECT_EQ(ai::remote_tone(record("failed"), now), T::Warning);
  EXPECT_EQ(ai::remote_tone(record("revoked"), now), T::Neutral);
  EXPECT_EQ(ai::remote_tone(record("unlocked_here"), now), T::Neutral);
  EXPECT_EQ(ai::remote_tone(record("strange"), now), T::Neutral);
}

TEST(AiTexts, ReadsTextAndExpansion) {
  auto plain = record("granted:5");
  EXPECT_FALSE(ai::remote_reads_text(en(), plain));
  EXPECT_FALSE(ai::remote_row_expandable(plain));
  auto none_read = plain;
  none_read.summary = core::RemoteApprovalSummary{"c", {}, "once"};
  EXPECT_EQ(ai::remote_reads_text(en(), none_read), "read 0");
  EXPECT_EQ(ai::remote_reads_text(zh(), none_read), "读取了 0 条");
  EXPECT_FALSE(ai::remote_row_expandable(none_read));
  auto two = plain;
  two.summary = core::RemoteApprovalSummary{"c", {"GitHub · password", "AWS · token"}, "once"};
  EXPECT_EQ(ai::remote_reads_text(en(), two), "read 2");
  EXPECT_TRUE(ai::remote_row_expandable(two));
}

TEST(AiTexts, MergedRecordsAreNeitherListedNorCounted) {
  EXPECT_TRUE(ai::visible_remote_records(std::nullopt).empty());
  auto merged = record("granted:5");
  merged.summary = core::RemoteApprovalSummary{"c", {"x"}, "merged"};
  auto kept = record("denied");
  kept.summary = core::RemoteApprovalSummary{"c", {}, "revoked"};
  const auto shown = ai::visible_remote_records(std::vector{record("pending"), merged, kept});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].result, "pending");
  EXPECT_EQ(shown[1].result, "denied");
}

TEST(AiTexts, RemoteRowTimeIsMonthDayHourMinute) {
  design_system::testing::ensure_widget_application();
  const auto at = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
  EXPECT_EQ(ai::remote_row_time(at), "3/7 9:05");
}

TEST(AiTexts, AbsoluteTimeUsesTheLocaleSkeletons) {
  const auto at = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
  EXPECT_EQ(ai::ai_access_absolute_time(en(), at), "Mar 7 09:05");
  EXPECT_EQ(ai::ai_access_absolute_time(zh(), at), "3月7日 09:05");
}

TEST(AiTexts, CountPhrases) {
  EXPECT_EQ(ai::count_phrase(en(), 1), "1 item");
  EXPECT_EQ(ai::count_phrase(en(), 3), "3 items");
  EXPECT_EQ(ai::count_phrase(zh(), 3), "3");
  EXPECT_EQ(ai::all_entries_label(en(), 21), "All 21");
  EXPECT_EQ(ai::all_entries_label(zh(), 21), "全部 21 条");
}

// A stand-in measure: 6 px per byte, so the widths are known.
double six_per_byte(std::string_view text, double scale) { return static_cast<double>(text.size()) * 6 * scale; }

TEST(AiTexts, LabelFitMeasuresOnlyLatinWords) {
  // "开放给 AI": only "AI" (12 px) is measured. Available: (w - 24) / 3 - 46.
  const std::vector<std::string> labels{"开放给 AI", "7 天读取", "远程确认"};
  const double fits = (12 + 46) * 3 + 24;  // available exactly 12
  EXPECT_TRUE(ai::latin_words_fit(labels, fits, 1.0, six_per_byte));
  EXPECT_FALSE(ai::latin_words_fit(labels, fits - 1, 1.0, six_per_byte));
  EXPECT_FALSE(ai::latin_words_fit(labels, fits, 1.5, six_per_byte));
  // An unspecified scale counts as 1.
  EXPECT_TRUE(ai::latin_words_fit(labels, fits, 0.0, six_per_byte));
}

TEST(AiTexts, LabelFitWithTheRealFontAtTheChineseEdge) {
  design_system::testing::ensure_widget_application();
  const std::vector<std::string> labels{"开放给 AI", "7 天读取", "远程确认"};
  const double ai_width = ai::stat_label_width("AI", 1.0);
  ASSERT_GT(ai_width, 0);
  const double edge = (ai_width + 46) * 3 + 24;
  EXPECT_TRUE(ai::latin_words_fit(labels, edge + 0.01, 1.0));
  EXPECT_FALSE(ai::latin_words_fit(labels, edge - 0.5, 1.0));
}

}  // namespace ai_texts_test
