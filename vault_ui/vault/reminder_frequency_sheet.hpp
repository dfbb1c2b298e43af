// The state of the frequency picker's body as plain logic: the mode, the
// day count, the picked weekdays and days of the month, the span, start
// month and day of the months wheels, the result they make, the summary
// under them and the side of a chip in the chip grid. The widgets
// (reminder_frequency_view.hpp) only present it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_core/models/item_reminder.hpp"
#include "vault_ui/utils/reminder_rule.hpp"

namespace vault_ui::vault {

using utils::ReminderFrequency;

enum class FrequencyMode { Days, Week, Month, Months };

inline constexpr int frequency_max_days = 365;
inline constexpr double frequency_picker_height = 216;
inline constexpr double frequency_summary_height = 68;
inline constexpr double chip_gap = 6;
inline constexpr int chip_columns = 7;

// Removes `value` when the set holds it and has another member, else adds
// it: a set can never become empty. True when the set changed.
bool toggle_picked(std::set<int>& picked, int value);

// The side of a square chip of a grid of `chips` in 7 columns: the largest
// whole number not above (width - 36) / 7 and (height - (rows - 1) * 6) /
// rows; without a height the width alone decides.
int chip_side(int chips, double available_width, std::optional<double> available_height);

class FrequencyPickerModel {
 public:
  FrequencyPickerModel(const ReminderFrequency& start, app_core::models::TimeMs now);

  FrequencyMode mode() const noexcept { return mode_; }
  int days() const noexcept { return days_; }
  const std::set<int>& weekdays() const noexcept { return weekdays_; }
  const std::set<int>& month_days() const noexcept { return month_days_; }
  int span() const noexcept { return span_; }
  int start_month() const noexcept { return start_month_; }
  int day() const noexcept { return day_; }

  void set_mode(FrequencyMode mode);
  // Wheel entries, counted from 0.
  void choose_days_entry(int index);
  void choose_span(int span);  // 3, 6 or 12
  void choose_month_entry(int index);
  void choose_day_entry(int index);
  void toggle_weekday(int weekday);
  void toggle_month_day(int day);

  // The result of the current choices.
  ReminderFrequency value() const;
  // What "OK" answers: the starting value until the first change.
  const ReminderFrequency& held() const noexcept { return held_; }

  // The summary box: the hint without a rule, else the label and the next time.
  std::string summary(const app_core::l10n::AppLocalizations& table, app_core::models::TimeMs now) const;
  // A picked day of the month above 28 in a rule that is not weekly.
  bool shows_short_month_line() const;

 private:
  void update();

  FrequencyMode mode_ = FrequencyMode::Days;
  int days_ = 30;
  std::set<int> weekdays_{};
  std::set<int> month_days_{};
  int span_ = 3;
  int start_month_ = 1;
  int day_ = 1;
  ReminderFrequency held_;
};

}  // namespace vault_ui::vault
