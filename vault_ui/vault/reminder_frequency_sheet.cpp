/*
 * Keeps the choices of the frequency picker and turns them into a ReminderFrequency. The
 * constructor fills the choices for all four modes, each setter changes one of them and then
 * refreshes held_ through update(), and value() reads only those of the current mode. The summary
 * and the short-month check work from value(), while the confirmed answer is held_, which equals
 * the starting value until a setter runs.
 */
#include "vault_ui/vault/reminder_frequency_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app_core/models/local_calendar.hpp"

namespace vault_ui::vault {

namespace {

namespace cal = app_core::models::local_calendar;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderAnchorUnit;

}  // namespace

// The last member stays because value() takes front() of the picked values, which is undefined for
// an empty list. With {3, 5}, toggling 3 leaves {5}; toggling 5 then changes nothing.
bool toggle_picked(std::set<int>& picked, int value) {
  if (picked.contains(value)) {
    if (picked.size() <= 1) return false;
    picked.erase(value);
    return true;
  }
  picked.insert(value);
  return true;
}

// For 31 chips in 328 by 216 there are 5 rows: the width allows 41.7 and the height (216 - 24) / 5
// = 38.4, so the side is 38. Too little space gives 0, never a negative side.
int chip_side(int chips, double available_width, std::optional<double> available_height) {
  const int rows = std::max(1, (chips + chip_columns - 1) / chip_columns);
  double side = (available_width - 36) / chip_columns;
  if (available_height) side = std::min(side, (*available_height - (rows - 1) * chip_gap) / rows);
  return std::max(0, static_cast<int>(std::floor(side)));
}

// Every mode is first seeded from today, then the starting rule overwrites its own mode's choices.
// Opened on 14 May with a weekly rule, the picker offers day 14 under Month, and month 5 with day
// 14 under Months.
FrequencyPickerModel::FrequencyPickerModel(const ReminderFrequency& start, app_core::models::TimeMs now)
    : held_(start) {
  const cal::Date today = cal::date_of(now);
  days_ = start.days.value_or(30);
  weekdays_ = {cal::weekday_of(today)};
  month_days_ = {today.day};
  start_month_ = today.month;
  day_ = today.day;
  if (!start.anchor) {
    mode_ = FrequencyMode::Days;
    return;
  }
  const ReminderAnchor& anchor = *start.anchor;
  switch (anchor.unit) {
    case ReminderAnchorUnit::Week: {
      mode_ = FrequencyMode::Week;
      const auto picked = anchor.picked_weekdays();
      weekdays_ = std::set<int>(picked.begin(), picked.end());
      break;
    }
    case ReminderAnchorUnit::Month: {
      mode_ = FrequencyMode::Month;
      const auto picked = anchor.picked_days();
      month_days_ = std::set<int>(picked.begin(), picked.end());
      break;
    }
    case ReminderAnchorUnit::Quarter:
    case ReminderAnchorUnit::HalfYear:
    case ReminderAnchorUnit::Year: {
      mode_ = FrequencyMode::Months;
      span_ = anchor.unit == ReminderAnchorUnit::Quarter ? 3 : anchor.unit == ReminderAnchorUnit::HalfYear ? 6 : 12;
      const auto months = anchor.months();
      if (!months.empty()) start_month_ = months.front();
      day_ = anchor.day.value_or(today.day);
      break;
    }
  }
}

// The other modes keep their choices, so switching away and back loses nothing.
void FrequencyPickerModel::set_mode(FrequencyMode mode) {
  mode_ = mode;
  update();
}

// Index 0 means 1 day and index 364 means 365; an index outside the wheel is clamped to the
// nearest end.
void FrequencyPickerModel::choose_days_entry(int index) {
  days_ = std::clamp(index + 1, 1, frequency_max_days);
  update();
}

void FrequencyPickerModel::choose_span(int span) {
  span_ = span == 6 || span == 12 ? span : 3;
  update();
}

void FrequencyPickerModel::choose_month_entry(int index) {
  start_month_ = std::clamp(index + 1, 1, 12);
  update();
}

void FrequencyPickerModel::choose_day_entry(int index) {
  day_ = std::clamp(index + 1, 1, 31);
  update();
}

void FrequencyPickerModel::toggle_weekday(int weekday) {
  toggle_picked(weekdays_, std::clamp(weekday, 1, 7));
  update();
}

void FrequencyPickerModel::toggle_month_day(int day) {
  toggle_picked(month_days_, std::clamp(day, 1, 31));
  update();
}

// Each setter must end here, or the confirmed answer would miss its change.
void FrequencyPickerModel::update() { held_ = value(); }

// The sets are ordered, so front() is the smallest pick. The list is filled only for several
// picks: {2, 5} gives weekday 2 with the list 2, 5, while {5} gives weekday 5 and an empty list.
ReminderFrequency FrequencyPickerModel::value() const {
  switch (mode_) {
    case FrequencyMode::Days: return ReminderFrequency::every_days(days_);
    case FrequencyMode::Week: {
      const std::vector<int> sorted(weekdays_.begin(), weekdays_.end());
      return ReminderFrequency::by_rule(ReminderAnchor{.unit = ReminderAnchorUnit::Week,
                                                       .weekday = sorted.front(),
                                                       .weekdays = sorted.size() > 1 ? sorted : std::vector<int>{}});
    }
    case FrequencyMode::Month: {
      const std::vector<int> sorted(month_days_.begin(), month_days_.end());
      return ReminderFrequency::by_rule(ReminderAnchor{.unit = ReminderAnchorUnit::Month,
                                                       .day = sorted.front(),
                                                       .days = sorted.size() > 1 ? sorted : std::vector<int>{}});
    }
    case FrequencyMode::Months: {
      const auto unit = span_ == 3   ? ReminderAnchorUnit::Quarter
                        : span_ == 6 ? ReminderAnchorUnit::HalfYear
                                     : ReminderAnchorUnit::Year;
      // The start month is reduced to the first one of its cycle within the year: August with a
      // span of 3 gives (8 - 1) % 3 + 1 = 2, as February, May and August share a cycle. A yearly
      // rule keeps the month itself.
      const int month = span_ == 12 ? start_month_ : (start_month_ - 1) % span_ + 1;
      return ReminderFrequency::by_rule(ReminderAnchor{.unit = unit, .month = month, .day = day_});
    }
  }
  return ReminderFrequency::every_days(days_);
}

std::string FrequencyPickerModel::summary(const app_core::l10n::AppLocalizations& table,
                                          app_core::models::TimeMs now) const {
  const ReminderFrequency current = value();
  if (!current.anchor) return std::string(table.reminder_counts_from_last());
  return utils::reminder_rule_label(table, *current.anchor) + " \u00B7 " +
         table.reminder_next(utils::format_date_with_weekday(table, current.anchor->first_on(now)));
}

bool FrequencyPickerModel::shows_short_month_line() const {
  const ReminderFrequency current = value();
  if (!current.anchor || current.anchor->unit == ReminderAnchorUnit::Week) return false;
  const auto days = current.anchor->picked_days();
  // February can end on day 28, so a pick of 29, 30 or 31 does not exist in every month.
  return std::any_of(days.begin(), days.end(), [](int day) { return day > 28; });
}

}  // namespace vault_ui::vault
