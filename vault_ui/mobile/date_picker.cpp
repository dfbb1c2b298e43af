/*
 * Turns an optional initial date into a picked date delivered through a future.
 * show_zelvi_date_picker settles today, the allowed range and the start date, then opens a sheet
 * or a card dialog around the same DateWheels. Each turn of a wheel is read back, held to the
 * range and written to all the wheels again, so selection_ stays the one source for what they
 * show. Closing either form completes a shared PickerRun with the selection on confirmation, or
 * with no date otherwise.
 */
#include "vault_ui/mobile/date_picker.hpp"

#include <algorithm>
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/animation.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/card_dialog.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;

// With today at 14 March 2025 the range runs from that day to 31 December 2055; allow_past moves
// only the lower end, to 1 January 1900.
DateRules date_rules(QDate today, bool allow_past, bool month_year) {
  return {allow_past ? QDate(1900, 1, 1) : today, QDate(today.year() + date_years_ahead, 12, 31), month_year};
}

// An initial value that is present but invalid counts as none. One before the earliest day starts
// on the earliest day.
QDate date_start(const std::optional<QDateTime>& initial, QDate today, const DateRules& rules) {
  const QDate wanted = initial && initial->isValid() ? initial->date() : today;
  // The wheels end with the last offered year: a later date starts on its last day.
  return std::clamp(wanted, rules.earliest, rules.latest);
}

// Year and month are settled first because the length of the month depends on both: 31 February
// 2025 becomes 28 February. The last clamp handles the edge months, where a real date can still
// lie outside the range: with 14 March 2025 as earliest, 5 March becomes 14 March.
QDate date_held(int year, int month, int day, const DateRules& rules) {
  year = std::clamp(year, rules.earliest.year(), rules.latest.year());
  month = std::clamp(month, 1, 12);
  const int last = QDate(year, month, 1).daysInMonth();
  const QDate date(year, month, std::clamp(day, 1, last));
  return std::clamp(date, rules.earliest, rules.latest);
}

// startOfDay gives the first moment of the local day, which is later than 00:00 where a clock
// change skips midnight. In month-and-year mode 14 March gives 1 March.
QDateTime date_result(QDate selection, bool month_year) {
  const QDate day = month_year ? QDate(selection.year(), selection.month(), 1) : selection;
  return day.startOfDay();
}

QLocale date_locale_of(const app_core::l10n::AppLocalizations& table) {
  return table.language() == app_core::l10n::Language::Zh ? QLocale(QLocale::Chinese, QLocale::China)
                                                          : QLocale(QLocale::English, QLocale::UnitedStates);
}

// start is stored as given, so the caller must hold it to the rules first, as date_start does. A
// start before the earliest year would give the year wheel a negative row.
DateWheels::DateWheels(const DateRules& rules, QDate start, const QLocale& locale, const ds::Scale& scale,
                       QWidget* parent)
    : QWidget(parent), rules_(rules), locale_(locale), selection_(start) {
  setObjectName("date_wheels");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // In month-and-year mode day_ stays null, and the other methods test it before use.
  if (!rules_.month_year) {
    day_ = new ds::ZelviWheel(scale, this);
    day_->setObjectName("day_wheel");
  }
  month_ = new ds::ZelviWheel(scale, this);
  month_->setObjectName("month_wheel");
  year_ = new ds::ZelviWheel(scale, this);
  year_->setObjectName("year_wheel");
  // Chinese reads year, month, day; English month, day, year.
  const bool chinese = locale_.language() == QLocale::Chinese;
  if (chinese) row->addWidget(year_, 3);
  row->addWidget(month_, 4);
  if (day_) row->addWidget(day_, 2);
  if (!chinese) row->addWidget(year_, 3);
  setFixedHeight(scale.px(date_wheels_height));
  fill();
  // Handlers are attached after the first fill, so setting the initial rows does not count as a
  // turn.
  for (auto* wheel : {day_, month_, year_})
    if (wheel) wheel->on_changed([this](int) { turned(); });
}

void DateWheels::set_selection(QDate date) {
  selection_ = date_held(date.year(), date.month(), date.day(), rules_);
  fill();
}

// Rebuilds every wheel from selection_. Setting rows or the current row may report a change, and
// filling_ makes turned() ignore it; without the flag a half-filled set of wheels could be read
// back into selection_.
void DateWheels::fill() {
  filling_ = true;
  QStringList years;
  for (int year = rules_.earliest.year(); year <= rules_.latest.year(); ++year) years << QString::number(year);
  year_->set_rows(years);
  // Rows count from the earliest year: with 1900 as earliest, 2025 is row 125. turned() adds the
  // same base back, so the two must change together.
  year_->set_current(selection_.year() - rules_.earliest.year());
  QStringList months;
  for (int month = 1; month <= 12; ++month) months << locale_.standaloneMonthName(month, QLocale::LongFormat);
  month_->set_rows(months);
  // Months before the earliest keep their rows but are disabled, so row number plus one is still
  // the month. With March as earliest, rows 0 and 1 are off in the first year and none in later
  // years.
  month_->set_first_enabled(selection_.year() == rules_.earliest.year() ? rules_.earliest.month() - 1 : 0);
  month_->set_current(selection_.month() - 1);
  if (day_) {
    QStringList days;
    for (int day = 1; day <= selection_.daysInMonth(); ++day) days << QString::number(day);
    day_->set_rows(days);
    // Days are limited only in the earliest month of the earliest year; the same month a year
    // later offers all its days.
    const bool first_month =
        selection_.year() == rules_.earliest.year() && selection_.month() == rules_.earliest.month();
    day_->set_first_enabled(first_month ? rules_.earliest.day() - 1 : 0);
    day_->set_current(selection_.day() - 1);
  }
  filling_ = false;
}

// Reads all the wheels together, since one turn can alter what the others may show. From 31
// January 2025, turning to February asks for 31 February, is held to 28 February, and leaves 28
// day rows. Without a day wheel the day is 1, which date_held raises to the earliest day in the
// earliest month.
void DateWheels::turned() {
  if (filling_) return;
  const int year = rules_.earliest.year() + year_->current();
  const int month = month_->current() + 1;
  const int day = day_ ? day_->current() + 1 : 1;
  // A day that the new month lacks becomes its last, and the day wheel shortens.
  selection_ = date_held(year, month, day, rules_);
  fill();
}

namespace {

QString date_ok_label(const app_core::l10n::AppLocalizations& table) {
  return QString::fromUtf8(table.date_picker_ok());
}
QString date_cancel_label(const app_core::l10n::AppLocalizations& table) {
  return QString::fromUtf8(table.date_picker_cancel());
}

// Held by shared pointer in the closing callback, so the promise outlives the function that hands
// out its future.
struct PickerRun {
  app_core::async::Promise<std::optional<QDateTime>, std::monostate> promise;
  bool month_year = false;
  void finish(std::optional<QDate> picked) {
    promise.complete(picked ? std::optional<QDateTime>(date_result(*picked, month_year)) : std::nullopt);
  }
};

DatePicked date_picker_sheet(QWidget& context, const DateRules& rules, QDate start, const QString& title,
                             const DatePickerOptions& options, const app_core::l10n::AppLocalizations& table) {
  auto run = std::make_shared<PickerRun>();
  run->month_year = rules.month_year;
  SheetOptions sheet;
  sheet.title = title;
  sheet.scope = options.scope;
  sheet.scale = options.scale;
  // The builder below sets this while open_sheet runs. The finish callback then copies it by
  // value, so it must be registered after open_sheet returns.
  QPointer<DateWheels> wheels;
  auto& route = open_sheet(context, sheet, [&](SheetRoute& opened) -> QWidget* {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, options.scale.px(16));
    layout->setSpacing(options.scale.px(12));
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    wheels = new DateWheels(rules, start, date_locale_of(table), options.scale);
    area->setWidget(wheels);
    area->setMinimumHeight(options.scale.px(date_wheels_height));
    area->viewport()->setAutoFillBackground(false);
    layout->addWidget(area, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(options.scale.px(16), 0, options.scale.px(16), 0);
    // The guard turns a press into a no-op once the route has been destroyed.
    QPointer<SheetRoute> guard(&opened);
    ds::ZelviButtonOptions ok;
    ok.label = date_ok_label(table);
    ok.expand = true;
    ok.on_pressed = [guard] {
      if (guard) guard->pop(true);
    };
    auto* button = new ds::ZelviButton(ok, options.scale);
    button->setObjectName("date_ok");
    buttons->addWidget(button);
    layout->addLayout(buttons);
    return column;
  });
  route.on_finished([run, wheels](std::any value) {
    // The pointer form of any_cast gives null for an empty value or another type instead of
    // throwing, so a sheet closed without a bool result counts as cancelled.
    const bool* confirmed = std::any_cast<bool>(&value);
    run->finish(confirmed && *confirmed && wheels ? std::optional<QDate>(wheels->selection()) : std::nullopt);
  });
  return run->promise.future();
}

DatePicked date_picker_dialog(QWidget& context, const DateRules& rules, QDate start, const QString& title,
                              const DatePickerOptions& options, const app_core::l10n::AppLocalizations& table) {
  auto run = std::make_shared<PickerRun>();
  run->month_year = rules.month_year;
  CardDialogSpec spec;
  spec.name = "date";
  spec.title = title;
  spec.ok_label = date_ok_label(table);
  spec.cancel_label = date_cancel_label(table);
  spec.scope = options.scope;
  spec.scale = options.scale;
  // Unlike in the sheet, the answer callback is created before the content exists. Both lambdas
  // therefore share one QPointer through the shared pointer; a plain copy would stay null and
  // every OK would give no date.
  auto wheels = std::make_shared<QPointer<DateWheels>>();
  open_card_dialog(
      context, spec,
      [&](QWidget& card) {
        *wheels = new DateWheels(rules, start, date_locale_of(table), options.scale, &card);
        (*wheels)->setFixedWidth(options.scale.px(date_dialog_wheels_width));
        return wheels->data();
      },
      [run, wheels](bool confirmed) {
        // The selection is read only while the wheels still exist; if they are gone, even OK gives
        // no date.
        run->finish(confirmed && *wheels ? std::optional<QDate>((*wheels)->selection()) : std::nullopt);
      });
  return run->promise.future();
}

}  // namespace

DatePicked show_zelvi_date_picker(QWidget& context, const std::optional<QDateTime>& initial, const QString& title,
                                  const DatePickerOptions& options) {
  // Today comes from the options first, then from the clock of the animation scope around context,
  // and from the system date when there is neither. A fixed date or clock thus governs both the
  // range and the default start.
  const auto& table = options.table ? *options.table : app_core::l10n::AppLocalizations::en();
  QDate today = QDate::currentDate();
  if (options.today) {
    today = *options.today;
  } else if (auto* timers = ds::AnimationScope::timers_for(&context)) {
    today = QDateTime::fromMSecsSinceEpoch(timers->clock().unix_ms()).date();
  }
  const auto rules = date_rules(today, options.allow_past, options.month_year);
  const QDate start = date_start(initial, today, rules);
  if (shell::layout_mode_of(context, options.scale) == shell::LayoutMode::mobile)
    return date_picker_sheet(context, rules, start, title, options, table);
  return date_picker_dialog(context, rules, start, title, options, table);
}

}  // namespace vault_ui::mobile
