/*
 * Checks when reminders fall due, with hand-worked dates first and then against an independent
 * calendar in Python. Anchor rules work on whole days counted from 1970, while reminders hold
 * times in milliseconds, so the tests convert with ms_per_day. Reminder::normalize prepares a
 * reminder for saving by filling in what is not set, mark_done moves it past the occurrence just
 * completed, and due() reads the outcome. An anchored reminder therefore has no due time until
 * normalize has run. The last test writes generated rules to a file, lets a script work out the
 * answers and compares them with normalize.
 */
#include "vault_core/payloads/reminder.hpp"

#include <gtest/gtest.h>

#include "base/tests/temp_dir.hpp"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace reminder_test {

using namespace vault_core;
using time::days_from_civil;
using time::ms_per_day;

constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Day 0 is 1 January 1970 and earlier days are negative: a case below expects -1 for 31 December
// 1969.
time::DayNumber date(std::int64_t y, unsigned m, unsigned d) { return days_from_civil({y, m, d}); }

// Sets the unit and leaves the picks absent, so the rule falls back to Monday or to the first of
// the month.
ReminderAnchor anchor(AnchorUnit unit) { return ReminderAnchor{.unit = unit}; }

TEST(ReminderAnchor, WorkedExamplesFromSaturdayNinthOfMarch2024) {
  struct Case {
    const char* name;
    ReminderAnchor rule;
    time::DayNumber next;
    std::uint32_t gap;
  };
  // This Saturday is weekday 6, so a rule for weekday 6 gives the day itself: the search includes
  // its starting day.
  const auto saturday = date(2024, 3, 9);
  // Months beyond the unit's length are clamped, not wrapped: month 7 of a half year becomes 6,
  // which gives 1 June. The gap is the shortest distance between neighbouring occurrences. For
  // Monday and Thursday the distances are 3 and 4, so 3. For days 1 and 31 the last day of a month
  // is followed by the first of the next, so 1.
  const std::vector<Case> cases = {
      {"week, nothing picked", anchor(AnchorUnit::Week), date(2024, 3, 11), 7},
      {"week, weekdays 6", {.unit = AnchorUnit::Week, .weekdays = {6}}, date(2024, 3, 9), 7},
      {"week, weekdays 1 and 4", {.unit = AnchorUnit::Week, .weekdays = {1, 4}}, date(2024, 3, 11), 3},
      {"month, days 31", {.unit = AnchorUnit::Month, .days = {31}}, date(2024, 3, 31), 28},
      {"month, days 1 and 31", {.unit = AnchorUnit::Month, .days = {1, 31}}, date(2024, 3, 31), 1},
      {"quarter, month 2, day 31", {.unit = AnchorUnit::Quarter, .month = 2, .day = 31}, date(2024, 5, 31), 91},
      {"half year, month 7 taken as 6", {.unit = AnchorUnit::HalfYear, .month = 7}, date(2024, 6, 1), 182},
      {"year, month 0 taken as 1, day 29", {.unit = AnchorUnit::Year, .month = 0, .day = 29}, date(2025, 1, 29), 365},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rule.next_on_or_after(saturday), c.next);
    EXPECT_EQ(c.rule.shortest_gap_days(), c.gap);
  }
}

TEST(ReminderAnchor, ClampsPicksAndCountsGaps) {
  // Unlike the table above, each row brings its own starting day, since the results depend on the
  // length of the month reached.
  struct Case {
    const char* name;
    ReminderAnchor rule;
    time::DayNumber from;
    time::DayNumber next;
    std::uint32_t gap;
  };
  // Picks are clamped first and then cut to the month: 200 becomes 31, which in April is the 30th.
  // Repeated picks count once, otherwise {15, 15} would give a gap of 0. The week wraps, so Sunday
  // and Monday are 1 day apart. A month rule with a `days` list reports 28 even for one entry,
  // whereas one that uses the single `day` reports 30.
  const std::vector<Case> cases = {
      {"weekday 0 is Monday", {.unit = AnchorUnit::Week, .weekday = 0}, date(2024, 3, 9), date(2024, 3, 11), 7},
      {"weekday 9 is Sunday", {.unit = AnchorUnit::Week, .weekday = 9}, date(2024, 3, 9), date(2024, 3, 10), 7},
      {"weekdays list wins over weekday",
       {.unit = AnchorUnit::Week, .weekday = 1, .weekdays = {5}},
       date(2024, 3, 9),
       date(2024, 3, 15),
       7},
      {"weekdays 3 and 3", {.unit = AnchorUnit::Week, .weekdays = {3, 3}}, date(2024, 3, 9), date(2024, 3, 13), 7},
      {"weekdays 7 and 1 wrap", {.unit = AnchorUnit::Week, .weekdays = {7, 1}}, date(2024, 3, 9), date(2024, 3, 10), 1},
      {"day 31 in April", {.unit = AnchorUnit::Month, .days = {31}}, date(2024, 4, 1), date(2024, 4, 30), 28},
      {"day 31 in leap February", {.unit = AnchorUnit::Month, .day = 31}, date(2024, 2, 1), date(2024, 2, 29), 30},
      {"day 31 in common February", {.unit = AnchorUnit::Month, .days = {31}}, date(2023, 2, 1), date(2023, 2, 28), 28},
      {"days 15 and 15", {.unit = AnchorUnit::Month, .days = {15, 15}}, date(2024, 3, 16), date(2024, 4, 15), 28},
      {"days 0 and 200 clamp to 1 and 31",
       {.unit = AnchorUnit::Month, .days = {0, 200}},
       date(2024, 4, 2),
       date(2024, 4, 30),
       1},
      {"days 10 and 20", {.unit = AnchorUnit::Month, .days = {20, 10}}, date(2024, 4, 2), date(2024, 4, 10), 10},
      {"quarter month 5 is March", {.unit = AnchorUnit::Quarter, .month = 5}, date(2024, 3, 2), date(2024, 6, 1), 91},
      {"half year month 0 is January",
       {.unit = AnchorUnit::HalfYear, .month = 0},
       date(2024, 1, 2),
       date(2024, 7, 1),
       182},
      {"year on 29 February in a common year",
       {.unit = AnchorUnit::Year, .month = 2, .day = 29},
       date(2025, 1, 1),
       date(2025, 2, 28),
       365},
      {"an occurrence day is its own next",
       {.unit = AnchorUnit::Month, .days = {9}},
       date(2024, 3, 9),
       date(2024, 3, 9),
       28},
      {"before 1970", {.unit = AnchorUnit::Year, .month = 12, .day = 31}, date(1969, 6, 1), -1, 365},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rule.next_on_or_after(c.from), c.next);
    EXPECT_EQ(c.rule.shortest_gap_days(), c.gap);
  }
}

TEST(ReminderAnchor, QuarterlyRuleCompletedEachTime) {
  Reminder r{.kind = ReminderKind::Recurring,
             .anchor = ReminderAnchor{.unit = AnchorUnit::Quarter, .month = 2, .day = 31}};
  // Starting from 10 January, the first occurrence is 29 February: day 31 cut to the leap month.
  r = Reminder::normalize(r, date(2024, 1, 10) * ms_per_day);
  std::vector<time::DayNumber> seen;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(*r.anchor->next_at / ms_per_day);
    // Completed one hour into the occurrence. The normalize call with time 0 must leave the
    // next_at set by mark_done alone; if it worked it out again, the series would jump back to
    // 1970.
    r = Reminder::normalize(Reminder::mark_done(r, *r.anchor->next_at + 3600 * 1000), 0);
  }
  // The picked day 31 is cut for each month anew. After 29 February the rule returns to 31 May, so
  // a short month does not shorten the later ones.
  EXPECT_EQ(seen, (std::vector<time::DayNumber>{date(2024, 2, 29), date(2024, 5, 31), date(2024, 8, 31),
                                                date(2024, 11, 30), date(2025, 2, 28)}));
}

TEST(Reminder, ExpiryDueRules) {
  const std::int64_t t = date(2030, 6, 1) * ms_per_day;
  EXPECT_EQ((Reminder{.kind = ReminderKind::Expiry}).due(), std::nullopt);
  EXPECT_EQ((Reminder{.kind = ReminderKind::Expiry, .due_at = t, .lead_days = 0}).due(), t);
  EXPECT_EQ((Reminder{.kind = ReminderKind::Expiry, .due_at = std::nullopt, .last_done_at = 5}).due(), std::nullopt);
  // With a lead of 7 days, the period in which completing counts begins 7 days before the due
  // time.
  const Reminder week_lead{.kind = ReminderKind::Expiry, .due_at = t, .lead_days = 7};
  // Works on a copy, so the calls below do not influence one another.
  auto done_at = [&](std::int64_t at) {
    Reminder r = week_lead;
    r.last_done_at = at;
    return r.due();
  };
  // The boundary is inclusive: done exactly 7 days ahead settles the reminder, and one millisecond
  // earlier leaves it due at t. Done after the due time settles it too.
  EXPECT_EQ(done_at(t - 7 * ms_per_day), std::nullopt);
  EXPECT_EQ(done_at(t - 7 * ms_per_day - 1), t);
  EXPECT_EQ(done_at(t + ms_per_day), std::nullopt);
  EXPECT_EQ(week_lead.effective_lead_days(), 7u);
}

TEST(Reminder, RecurringDueAndLeadDays) {
  // An interval of 0 is due again at the very moment it was last done, with no lead.
  const Reminder zero{.kind = ReminderKind::Recurring, .interval_days = 0, .last_done_at = 1234};
  EXPECT_EQ(zero.due(), 1234);
  EXPECT_EQ(zero.effective_lead_days(), 0u);
  const Reminder every_ten{.kind = ReminderKind::Recurring, .interval_days = 10, .last_done_at = 0};
  EXPECT_EQ(every_ten.due(), 10 * ms_per_day);
  // No lead is set, so it is derived from the distance between occurrences: 10 days give 5. Below,
  // a gap of 1 gives 0, and a yearly rule gives 30 rather than half a year.
  EXPECT_EQ(every_ten.effective_lead_days(), 5u);
  // Without a last completion there is nothing to count the interval from, so there is no due
  // time. A lead that is set is used as it stands.
  const Reminder never{.kind = ReminderKind::Recurring, .lead_days = 12};
  EXPECT_EQ(never.due(), std::nullopt);
  EXPECT_EQ(never.effective_lead_days(), 12u);
  const Reminder month_edges{.kind = ReminderKind::Recurring,
                             .anchor = ReminderAnchor{.unit = AnchorUnit::Month, .days = {1, 31}}};
  EXPECT_EQ(month_edges.effective_lead_days(), 0u);
  EXPECT_EQ(month_edges.due(), std::nullopt);  // not due until saved
  const Reminder yearly{.kind = ReminderKind::Recurring, .anchor = ReminderAnchor{.unit = AnchorUnit::Year}};
  EXPECT_EQ(yearly.effective_lead_days(), 30u);
}

TEST(Reminder, NormalizeStampsAndFillsTheAnchor) {
  // The time is 15:00, not midnight, so the checks below can tell "now" from "the start of today".
  const std::int64_t now = date(2024, 3, 9) * ms_per_day + 15 * 3600 * 1000;
  // An expiry has a fixed date, so the anchor given here by mistake must be removed on saving,
  // while due_at stays.
  Reminder expiry{.kind = ReminderKind::Expiry, .due_at = 99, .anchor = anchor(AnchorUnit::Week)};
  const auto saved_expiry = Reminder::normalize(expiry, now);
  EXPECT_FALSE(saved_expiry.anchor);
  EXPECT_FALSE(saved_expiry.last_done_at);
  EXPECT_EQ(saved_expiry.due_at, 99);

  const auto interval = Reminder::normalize({.kind = ReminderKind::Recurring, .interval_days = 3}, now);
  // The first save counts as the last completion, so the interval starts running from that moment.
  EXPECT_EQ(interval.last_done_at, now);
  EXPECT_EQ(interval.due(), now + 3 * ms_per_day);

  // Saved on one of its own days: due at the start of today.
  const auto saturdays = Reminder::normalize(
      {.kind = ReminderKind::Recurring, .anchor = ReminderAnchor{.unit = AnchorUnit::Week, .weekdays = {6}}}, now);
  EXPECT_EQ(saturdays.anchor->next_at, date(2024, 3, 9) * ms_per_day);

  // An existing next_at stays.
  auto kept = saturdays;
  // The value 5 could not come from the rule, so finding it afterwards proves that it was kept and
  // not computed again.
  kept.anchor->next_at = 5;
  EXPECT_EQ(Reminder::normalize(kept, now).anchor->next_at, 5);

  // 03:00 UTC on 10 March at UTC-5 is still 9 March locally.
  const auto west =
      Reminder::normalize({.kind = ReminderKind::Recurring,
                           .anchor = ReminderAnchor{.unit = AnchorUnit::Week, .weekdays = {6}, .utc_offset_min = -300}},
                          date(2024, 3, 10) * ms_per_day + 3 * 3600 * 1000);
  // 03:00 UTC less five hours is 22:00 on 9 March, a Saturday, so today matches. Midnight at the
  // start of that local day is 05:00 UTC, which is why the result is five hours past the UTC date.
  EXPECT_EQ(west.anchor->next_at, date(2024, 3, 9) * ms_per_day + 5 * 3600 * 1000);
}

TEST(Reminder, MarkDoneSkipsTheOccurrenceBeingCompleted) {
  const std::int64_t now = date(2024, 3, 9) * ms_per_day + 3600 * 1000;
  // Due on 30 March but completed on 9 March, three weeks ahead.
  Reminder weekly{
      .kind = ReminderKind::Recurring,
      .anchor = ReminderAnchor{.unit = AnchorUnit::Week, .weekdays = {6}, .next_at = date(2024, 3, 30) * ms_per_day}};
  const auto done = Reminder::mark_done(weekly, now);
  EXPECT_EQ(done.last_done_at, now);
  // The search starts after the later of today and the pending occurrence. Starting from today
  // alone would offer 30 March again, or a Saturday before it, although that occurrence has just
  // been completed.
  EXPECT_EQ(done.anchor->next_at, date(2024, 4, 6) * ms_per_day);

  // Completed late: the next one after today, not the overdue one again.
  weekly.anchor->next_at = date(2024, 2, 24) * ms_per_day;
  // Here today is the later of the two. 9 March is itself a Saturday, and it is skipped as well,
  // which leaves 16 March.
  EXPECT_EQ(Reminder::mark_done(weekly, now).anchor->next_at, date(2024, 3, 16) * ms_per_day);

  const auto interval =
      Reminder::mark_done({.kind = ReminderKind::Recurring, .interval_days = 2, .last_done_at = 1}, now);
  EXPECT_EQ(interval.due(), now + 2 * ms_per_day);
}

TEST(Reminder, ArithmeticNearTheLimitsSaturates) {
  // Adding the interval would overflow a signed 64-bit value, which is undefined behaviour in C++,
  // so the sum has to stop at the maximum.
  EXPECT_EQ((Reminder{.kind = ReminderKind::Recurring, .interval_days = 0xffffffffu, .last_done_at = max64 - 5}).due(),
            max64);
  // Subtracting the lead stops at the minimum. The completion time equals that minimum, and since
  // the boundary is inclusive the reminder counts as done.
  EXPECT_EQ(
      (Reminder{.kind = ReminderKind::Expiry, .due_at = min64, .lead_days = 0xffffffffu, .last_done_at = min64}).due(),
      std::nullopt);
  // Here the completion lies far before the lead period, so the due time is returned unchanged.
  EXPECT_EQ((Reminder{.kind = ReminderKind::Expiry, .due_at = max64, .lead_days = 1, .last_done_at = min64}).due(),
            max64);
  for (const auto unit : {AnchorUnit::Week, AnchorUnit::Month, AnchorUnit::Year}) {
    // The offset is far outside any real time zone. It is added to and subtracted from times at
    // the limits, so both directions have to saturate.
    const ReminderAnchor rule{.unit = unit, .day = 31, .utc_offset_min = std::numeric_limits<std::int32_t>::max()};
    EXPECT_EQ(rule.next_on_or_after(max64), max64);
    EXPECT_GE(rule.next_on_or_after(min64), min64);
    Reminder r{.kind = ReminderKind::Recurring, .anchor = rule};
    r = Reminder::mark_done(Reminder::normalize(r, max64), max64);
    EXPECT_EQ(r.anchor->next_at, max64);
    // Normalize keeps an existing next_at, so it is cleared to make the rule run again with the
    // opposite offset.
    r.anchor->next_at.reset();
    r.anchor->utc_offset_min = std::numeric_limits<std::int32_t>::min();
    EXPECT_TRUE(Reminder::normalize(r, min64).anchor->next_at.has_value());
  }
}

// Runs the next-occurrence rule against Python's own calendar (datetime),
// which finds the next matching date by walking forward day by day.
constexpr const char* python_oracle = R"PY(
import sys, datetime, calendar
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
def opt(v): return None if v == 'n' else int(v)
def lst(v): return [] if v == '-' else [int(x) for x in v.split(',')]
def clamp(v, hi): return min(max(v, 1), hi)
for line in open(sys.argv[1]):
    unit, weekday, month, day, weekdays, days, offset, now = line.split()
    weekday, month, day, offset, now = opt(weekday), opt(month), opt(day), int(offset), int(now)
    weekdays, days = lst(weekdays), lst(days)
    zone = datetime.timezone(datetime.timedelta(minutes=offset))
    today = (EPOCH + datetime.timedelta(milliseconds=now)).astimezone(zone).date()
    def matches(d):
        if unit == 'week':
            picks = weekdays or [1 if weekday is None else weekday]
            return d.isoweekday() in [clamp(p, 7) for p in picks]
        if unit == 'month':
            months = range(1, 13)
            picks = days or [1 if day is None else day]
        else:
            length = {'quarter': 3, 'half_year': 6, 'year': 12}[unit]
            start = clamp(1 if month is None else month, length)
            months = range(start, 13, length)
            picks = [1 if day is None else day]
        last = calendar.monthrange(d.year, d.month)[1]
        return d.month in months and d.day in [min(clamp(p, 31), last) for p in picks]
    d = today
    while not matches(d):
        d += datetime.timedelta(days=1)
    start = datetime.datetime.combine(d, datetime.time(0), zone)
    print((start - EPOCH) // datetime.timedelta(milliseconds=1))
)PY";

// One line of the script's input: a rule and the moment, in milliseconds since 1970, from which
// its next occurrence is sought.
struct OracleCase {
  ReminderAnchor rule;
  std::int64_t now;
};

// These words have to match the ones the script compares with or looks up. There is no default
// case, so a compiler can warn when a unit is added and not named here.
const char* unit_name(AnchorUnit unit) {
  switch (unit) {
    case AnchorUnit::Week: return "week";
    case AnchorUnit::Month: return "month";
    case AnchorUnit::Quarter: return "quarter";
    case AnchorUnit::HalfYear: return "half_year";
    case AnchorUnit::Year: return "year";
  }
  return "";
}

// The order of the fields has to match the unpacking in the script. Absent values are written as
// "n" and empty lists as "-", because the script splits at white space and an empty field would
// vanish and shift the ones after it.
std::string format_case(const OracleCase& c) {
  auto opt = [](const std::optional<std::uint8_t>& v) { return v ? std::to_string(*v) : std::string("n"); };
  auto list = [](const List<std::uint8_t>& v) {
    if (v.empty()) return std::string("-");
    std::string out;
    // to_string promotes the byte to a number; streaming it directly would print a character.
    for (auto x : v) out += (out.empty() ? "" : ",") + std::to_string(x);
    return out;
  };
  std::ostringstream line;
  line << unit_name(c.rule.unit) << ' ' << opt(c.rule.weekday) << ' ' << opt(c.rule.month) << ' ' << opt(c.rule.day)
       << ' ' << list(c.rule.weekdays) << ' ' << list(c.rule.days) << ' ' << c.rule.utc_offset_min << ' ' << c.now
       << '\n';
  return line.str();
}

std::vector<OracleCase> generated_cases(std::size_t count) {
  // The seed is fixed, so a failing case comes back on the next run. The standard leaves the
  // algorithm of uniform_int_distribution open, so another standard library may produce different
  // cases.
  std::mt19937_64 rng(20240309);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // A quarter of the values are absent. Of the rest, a quarter may be any byte and the others stay
  // near the valid range, with limits slightly past it so that clamping is exercised often.
  auto maybe = [&](int hi) -> std::optional<std::uint8_t> {
    if (pick(0, 3) == 0) return std::nullopt;
    return static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick(0, hi));
  };
  // Up to three entries, with repeats possible. An empty list makes the rule fall back to the
  // single pick.
  auto some = [&](int hi) {
    List<std::uint8_t> out;
    for (int n = pick(0, 3); n > 0; --n) out.push_back(static_cast<std::uint8_t>(pick(0, hi)));
    return out;
  };
  // From 0002-01-01 to 9997-12-31, so the local date stays inside Python's range.
  const std::int64_t first = date(2, 1, 1) * ms_per_day, last = date(9997, 12, 31) * ms_per_day;
  std::vector<OracleCase> cases;
  for (std::size_t i = 0; i < count; ++i) {
    OracleCase c;
    // Relies on the five units having the values 0 to 4.
    c.rule.unit = static_cast<AnchorUnit>(pick(0, 4));
    c.rule.weekday = maybe(9);
    c.rule.month = maybe(13);
    c.rule.day = maybe(33);
    c.rule.weekdays = some(9);
    c.rule.days = some(33);
    // Python accepts offsets of strictly less than 24 hours, and 1439 minutes is the largest whole
    // number below that.
    c.rule.utc_offset_min = pick(-1439, 1439);
    // Half the times near leap days and month ends, where the rules differ most.
    if (i % 2 == 0) {
      // From three days before the first of a month to 31 days after it, which covers both of its
      // ends.
      const auto base = date(pick(1899, 2101), static_cast<unsigned>(pick(1, 12)), 1) + pick(-3, 31);
      c.now = base * ms_per_day + pick(0, 86'399'999);
    } else {
      c.now = std::uniform_int_distribution<std::int64_t>(first, last)(rng);
    }
    cases.push_back(c);
  }
  return cases;
}

TEST(ReminderAnchor, NextOccurrenceAgreesWithPythonDatetime) {
  const std::filesystem::path dir = base::testing::make_temp_dir("orbalen-reminder");
  ASSERT_FALSE(dir.empty());
  const auto cases = generated_cases(400);
  {
    // This stream is a temporary and closes at the end of the statement, and `input` closes with
    // the block. Both files are therefore complete before Python opens them.
    std::ofstream(dir / "oracle.py") << python_oracle;
    std::ofstream input(dir / "cases.txt");
    for (const auto& c : cases) input << format_case(c);
  }
  const std::string command = "python3 " + (dir / "oracle.py").string() + " " + (dir / "cases.txt").string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::int64_t> expected;
  // A signed 64-bit number takes at most 20 characters, so a line with its newline always fits.
  char line[64];
  while (std::fgets(line, sizeof line, pipe) != nullptr) expected.push_back(std::strtoll(line, nullptr, 10));
  // Waits for the script to end, so its files may be deleted afterwards. A status other than 0
  // covers a script that failed as well as a missing python3.
  const int status = pclose(pipe);
  // Removed before the assertions, which would otherwise leave the folder behind when they fail.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0);
  // A short output would make the indexing below run past the end.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Going through normalize tests the conversion to local days and back along with the calendar
    // rule.
    const Reminder saved =
        Reminder::normalize({.kind = ReminderKind::Recurring, .anchor = cases[i].rule}, cases[i].now);
    // Stops at the first difference and prints the case in the script's own input format, so it
    // can be run by hand.
    ASSERT_EQ(saved.anchor->next_at, expected[i]) << format_case(cases[i]);
  }
}

}  // namespace reminder_test
