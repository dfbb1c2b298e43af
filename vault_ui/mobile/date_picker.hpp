// The wheel date picker: a date, or a month and year, picked on spinning
// wheels, in a sheet in the narrow layout and in a small dialog otherwise.
// The rules (earliest and latest pickable day, where the wheels start,
// what a confirmation gives) are plain functions beside the widgets.
#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/zelvi_wheel.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::mobile {

inline constexpr int date_years_ahead = 30;
inline constexpr double date_wheels_height = 216;
inline constexpr double date_dialog_wheels_width = 320;

struct DateRules {
  QDate earliest;
  QDate latest;  // 31 December of today's year + 30
  bool month_year = false;
};

DateRules date_rules(QDate today, bool allow_past, bool month_year);
// Where the wheels start: the initial day (today without one), held to the rules.
QDate date_start(const std::optional<QDateTime>& initial, QDate today, const DateRules& rules);
// A date the wheels turned to, held to the rules (a day past its month's
// end becomes the month's last day).
QDate date_held(int year, int month, int day, const DateRules& rules);
// What a confirmation gives: local midnight of the day, or of the month's
// first day in month-and-year mode.
QDateTime date_result(QDate selection, bool month_year);

// The wheels: day, month and year, or month and year.
class DateWheels : public QWidget {
  Q_OBJECT

 public:
  DateWheels(const DateRules& rules, QDate start, const QLocale& locale, const design_system::Scale& scale,
             QWidget* parent = nullptr);

  QDate selection() const noexcept { return selection_; }
  void set_selection(QDate date);
  design_system::ZelviWheel* day_wheel() const noexcept { return day_; }
  design_system::ZelviWheel& month_wheel() const noexcept { return *month_; }
  design_system::ZelviWheel& year_wheel() const noexcept { return *year_; }

 private:
  void fill();
  void turned();

  DateRules rules_;
  QLocale locale_;
  QDate selection_;
  design_system::ZelviWheel* day_ = nullptr;
  design_system::ZelviWheel* month_ = nullptr;
  design_system::ZelviWheel* year_ = nullptr;
  bool filling_ = false;
};

struct DatePickerOptions {
  bool allow_past = false;
  bool month_year = false;
  app_core::state::Scope* scope = nullptr;
  design_system::Scale scale{};
  const app_core::l10n::AppLocalizations* table = nullptr;  // the OK and Cancel labels and month names (none: English)
  std::optional<QDate> today;                               // none: the clock's local date
};

using DatePicked = app_core::async::Future<std::optional<QDateTime>, std::monostate>;

DatePicked show_zelvi_date_picker(QWidget& context, const std::optional<QDateTime>& initial, const QString& title,
                                  const DatePickerOptions& options = {});

// The UI language's locale for month names.
QLocale date_locale_of(const app_core::l10n::AppLocalizations& table);

}  // namespace vault_ui::mobile
