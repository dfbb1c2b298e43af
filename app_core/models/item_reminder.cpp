#include "app_core/models/item_reminder.hpp"

#include <algorithm>
#include <functional>

#include "app_core/models/local_calendar.hpp"

namespace app_core::models {
namespace {

namespace cal = local_calendar;

// The shortest distance between the distinct values over a cycle of
// `period`, where the last value wraps to the next cycle as `wrap(last)`.
int cyclic_gap(std::vector<int> values, int period, const std::function<int(int)>& wrap) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() < 2) return period;
  int gap = period + values.front() - wrap(values.back());
  for (std::size_t i = 1; i < values.size(); ++i) gap = std::min(gap, values[i] - values[i - 1]);
  return gap;
}

std::vector<int> clamped(const std::vector<int>& values, int low, int high) {
  std::vector<int> out;
  out.reserve(values.size());
  for (int v : values) out.push_back(std::clamp(v, low, high));
  return out;
}

TimeMs first_weekly(const ReminderAnchor& anchor, cal::Date start) {
  const int start_weekday = cal::weekday_of(start);
  int offset = 7;
  for (int w : anchor.picked_weekdays()) offset = std::min(offset, ((std::clamp(w, 1, 7) - start_weekday) % 7 + 7) % 7);
  return cal::local_midnight({start.year, start.month, start.day + offset});
}

TimeMs first_monthly(const ReminderAnchor& anchor, cal::Date start_date, TimeMs start) {
  const auto months = anchor.months();
  const auto days = anchor.picked_days();
  int year = start_date.year;
  int month = start_date.month;
  for (int walked = 0; walked < 25; ++walked) {
    if (std::find(months.begin(), months.end(), month) != months.end()) {
      const int length = cal::days_in_month(year, month);
      for (int d : days) {
        const TimeMs candidate = cal::local_midnight({year, month, std::min(std::clamp(d, 1, 31), length)});
        if (candidate >= start) return candidate;
      }
    }
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return start;
}

}  // namespace

int nominal_days(ReminderAnchorUnit unit) noexcept {
  switch (unit) {
    case ReminderAnchorUnit::Week: return 7;
    case ReminderAnchorUnit::Month: return 30;
    case ReminderAnchorUnit::Quarter: return 91;
    case ReminderAnchorUnit::HalfYear: return 182;
    case ReminderAnchorUnit::Year: return 365;
  }
  return 30;
}

std::vector<int> ReminderAnchor::picked_weekdays() const {
  if (weekdays.empty()) return {weekday.value_or(1)};
  auto sorted = weekdays;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::vector<int> ReminderAnchor::picked_days() const {
  if (unit != ReminderAnchorUnit::Month || days.empty()) return {day.value_or(1)};
  auto sorted = days;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::vector<int> ReminderAnchor::months() const {
  const int m = month.value_or(1);
  switch (unit) {
    case ReminderAnchorUnit::Week: return {};
    case ReminderAnchorUnit::Month: return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    case ReminderAnchorUnit::Quarter: {
      const int q = std::clamp(m, 1, 3);
      return {q, q + 3, q + 6, q + 9};
    }
    case ReminderAnchorUnit::HalfYear: {
      const int h = std::clamp(m, 1, 6);
      return {h, h + 6};
    }
    case ReminderAnchorUnit::Year: return {std::clamp(m, 1, 12)};
  }
  return {};
}

TimeMs ReminderAnchor::first_on(TimeMs from) const {
  const cal::Date start_date = cal::date_of(from);
  const TimeMs start = cal::local_midnight(start_date);
  if (unit == ReminderAnchorUnit::Week) return first_weekly(*this, start_date);
  return first_monthly(*this, start_date, start);
}

int ReminderAnchor::min_gap_days() const {
  int gap = nominal_days(unit);
  if (unit == ReminderAnchorUnit::Week && !weekdays.empty()) {
    gap = cyclic_gap(clamped(weekdays, 1, 7), 7, [](int x) { return x; });
  } else if (unit == ReminderAnchorUnit::Month && !days.empty()) {
    const int r = cyclic_gap(clamped(days, 1, 31), 28, [](int x) { return std::min(x, 28); });
    auto distinct = days;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    gap = distinct.size() < 2 ? 28 : r;
  }
  return std::max(gap, 1);
}

bool ReminderAnchor::same_rule(const std::optional<ReminderAnchor>& other) const {
  return other && other->unit == unit && other->month == month && other->picked_weekdays() == picked_weekdays() &&
         other->picked_days() == picked_days();
}

ReminderAnchor ReminderAnchor::with_next_at(TimeMs at) const {
  ReminderAnchor copy = *this;
  copy.next_at = at;
  return copy;
}

std::optional<TimeMs> ItemReminder::next_due_at() const {
  if (kind == ReminderKind::Expiry) return due_at;
  if (anchor) return anchor->next_at;
  if (last_done_at && interval_days) return *last_done_at + static_cast<TimeMs>(*interval_days) * day_ms;
  return std::nullopt;
}

int ItemReminder::effective_lead_days() const {
  const std::optional<int> gap = anchor ? std::optional<int>(anchor->min_gap_days()) : interval_days;
  if (kind != ReminderKind::Recurring || !gap) return lead_days;
  return std::min(lead_days, *gap / 2);
}

bool reminder_due(std::optional<TimeMs> due_at, std::optional<int> lead_days, TimeMs now) {
  if (!due_at) return false;
  const TimeMs start = *due_at - static_cast<TimeMs>(lead_days.value_or(30)) * day_ms;
  return local_calendar::day_of(now) >= local_calendar::day_of(start);
}

bool reminder_overdue(std::optional<TimeMs> due_at, TimeMs now) { return due_at && now >= *due_at; }

}  // namespace app_core::models
