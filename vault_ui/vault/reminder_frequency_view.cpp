/*
 * Draws the frequency picker and shows it as a sheet or a dialog, answering through a future.
 * FrequencyBody owns the picker model: a wheel, chip or segment reports a choice, the model takes
 * it, and refresh() brings the widgets back in line with the model. The area between the mode
 * control and the summary is rebuilt only when the mode changes. On confirmation the model's held
 * value completes the promise; any other ending completes it with none.
 */
#include "vault_ui/vault/reminder_frequency_view.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_wheel.hpp"
#include "vault_ui/mobile/card_dialog.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/modal_routes.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;

// The length is passed explicitly because a string_view need not end in a null character.
QString frequency_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr double frequency_dialog_width = 360;

// The small clock, the summary and the short-month line under it.
class SummaryBox : public QWidget {
 public:
  SummaryBox(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName("frequency_summary");
    setFixedHeight(scale.px(frequency_summary_height));
  }
  // The second text is none when no picked day needs the short-month hint; paintEvent then gives
  // its line to the summary.
  void set_texts(QString text, std::optional<QString> short_months) {
    text_ = std::move(text);
    short_months_ = std::move(short_months);
    update();
  }
  const QString& text() const noexcept { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(colors.fill));
    painter.drawRoundedRect(QRectF(rect()), scale_.px(10), scale_.px(10));
    const double pad = scale_.px(10);
    const double icon = scale_.px(13);
    ds::paint_icon(painter, ds::ZelviIcons::clock, QRectF(pad, pad + scale_.px(1), icon, icon),
                   ds::to_qcolor(colors.text_secondary));
    // The text box starts right of the icon: the left padding, the icon and a gap of 6 are taken
    // off the width, as is the right padding.
    const QRectF box(pad + icon + scale_.px(6), pad, width() - 2 * pad - icon - scale_.px(6), height() - 2 * pad);
    const auto style = ds::ZelviText::row_subtitle(colors);
    painter.setFont(style.font(scale_));
    const QFontMetricsF metrics(painter.font());
    // The box holds three lines in all, so the summary gives one up when the short-month line is
    // shown.
    const int max_lines = short_months_ ? 2 : 3;
    const QString shown = elided_lines(metrics, text_, box.width(), max_lines);
    painter.setPen(ds::to_qcolor(colors.text_primary));
    // The height actually used is measured first, so the short-month line sits directly under a
    // summary of one line as well as of two.
    const QRectF used = painter.boundingRect(box, Qt::TextWordWrap, shown);
    painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    if (!short_months_) return;
    painter.setPen(ds::to_qcolor(colors.text_tertiary));
    painter.drawText(QRectF(box.left(), used.bottom() + scale_.px(2), box.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(*short_months_, Qt::ElideRight, box.width()));
  }

 private:
  // At most `lines` lines, the last cut with an ellipsis.
  static QString elided_lines(const QFontMetricsF& metrics, const QString& text, double width, int lines) {
    // Takes one line per pass. Text that fits, or the last permitted line, goes through elidedText
    // and ends the loop.
    QString rest = text;
    QStringList out;
    while (!rest.isEmpty() && out.size() < lines) {
      if (out.size() == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
        out << metrics.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      // Shortens the line one character at a time until it fits, but never below one character, so
      // each pass uses up some text even in a very narrow box.
      int cut = static_cast<int>(rest.size());
      while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width) --cut;
      // Breaks at the last space within the part that fits. A word wider than the line has no such
      // space and is split where the width ends.
      const int blank = static_cast<int>(rest.left(cut).lastIndexOf(' '));
      if (blank > 0) cut = blank;
      out << rest.left(cut);
      rest = rest.mid(cut).trimmed();
    }
    return out.join('\n');
  }

  ds::Scale scale_;
  QString text_;
  std::optional<QString> short_months_;
};

ds::ZelviWheel* make_wheel(const char* key, const QStringList& rows, int current, const ds::Scale& scale,
                           std::function<void(int)> on_changed, QWidget* parent) {
  auto* wheel = new ds::ZelviWheel(scale, parent);
  wheel->setObjectName(key);
  wheel->set_rows(rows);
  wheel->set_current(current);
  // The callback is attached last, so placing the wheel on its starting row cannot reach the model
  // through it and replace the held starting value.
  wheel->on_changed(std::move(on_changed));
  return wheel;
}

}  // namespace

// The grid stores no selection of its own: it asks selected with a chip's index, counted from 0,
// and reports clicks through on_toggle. Both callbacks run long after construction, so whatever
// they capture must live as long as the grid.
FrequencyChipGrid::FrequencyChipGrid(std::vector<QString> labels, std::vector<QString> spoken,
                                     std::function<bool(int)> selected, std::function<void(int)> on_toggle,
                                     const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      labels_(std::move(labels)),
      selected_(std::move(selected)),
      on_toggle_(std::move(on_toggle)),
      scale_(scale) {
  setObjectName("frequency_chips");
  QStringList names;
  for (const auto& name : spoken) names << name;
  // The spoken names go into one description for the whole grid, as the chips are painted and are
  // not widgets of their own.
  setAccessibleDescription(names.join(", "));
}

// chip_side works with unscaled sizes, so the widget's size is divided by the factor here and
// chip_box scales the result up again.
int FrequencyChipGrid::side() const {
  const double factor = scale_.factor();
  return chip_side(static_cast<int>(labels_.size()), width() / factor, height() / factor);
}

// Painting and hit testing both use this box, so a click lands on the chip that is seen. At factor
// 1 in 328 by 216, 31 chips have side 38 and the grid measures 302 by 214, starting at (13, 1).
// Index 30 is row 4, column 2, which puts its corner at (101, 177).
QRectF FrequencyChipGrid::chip_box(int index) const {
  const double side = scale_.px(this->side());
  const double gap = scale_.px(chip_gap);
  const int rows = (static_cast<int>(labels_.size()) + chip_columns - 1) / chip_columns;
  const double grid_width = chip_columns * side + scale_.px(36);
  const double grid_height = rows * side + (rows - 1) * gap;
  // The grid's extra 36 is the gaps between the 7 columns.
  const double left = (width() - grid_width) / 2;
  const double top = (height() - grid_height) / 2;
  const int row = index / chip_columns;
  const int column = index % chip_columns;
  return QRectF(left + column * (side + gap), top + row * (side + gap), side, side);
}

void FrequencyChipGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  QFont font = ds::ZelviText::row_title(colors).font(scale_);
  // Up to seven chips form a single row and get the larger digits or letters; the month's five
  // rows get the smaller ones.
  font.setPixelSize(static_cast<int>(scale_.px(labels_.size() <= chip_columns ? 14 : 13)));
  painter.setFont(font);
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    // The state is asked for at every paint, so a repaint is enough to show a changed selection.
    const bool on = selected_(i);
    const QRectF box = chip_box(i);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(on ? colors.brand : colors.brand_soft));
    painter.drawRoundedRect(box, scale_.px(10), scale_.px(10));
    painter.setPen(on ? QColor(Qt::white) : ds::to_qcolor(colors.brand));
    painter.drawText(box, Qt::AlignCenter, labels_[static_cast<std::size_t>(i)]);
  }
}

// A release in a gap or outside the grid matches no box and does nothing. At most one chip is
// toggled per release.
void FrequencyChipGrid::mouseReleaseEvent(QMouseEvent* event) {
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    if (!chip_box(i).contains(event->position())) continue;
    on_toggle_(i);
    update();
    return;
  }
}

// The model is built from the clock's current time, which supplies the defaults for the modes that
// the starting value does not cover. The mode control, the area and the summary must all exist
// before the closing refresh(), which uses each of them.
FrequencyBody::FrequencyBody(const ReminderFrequency& start, const app_core::l10n::AppLocalizations& table,
                             const base::Clock& clock, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), model_(start, clock.unix_ms()), table_(table), clock_(clock), scale_(scale) {
  setObjectName("frequency_body");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(12));
  const std::vector<ds::ZelviSegmented::Segment> segments = {
      {"days", frequency_text(table.reminder_freq_mode_days())},
      {"week", frequency_text(table.reminder_freq_mode_week())},
      {"month", frequency_text(table.reminder_freq_mode_month())},
      {"months", frequency_text(table.reminder_freq_mode_months())},
  };
  // No segment is selected at first; refresh() sets it from the model, which keeps the model the
  // one source of the mode.
  modes_ = new ds::ZelviSegmented(
      segments, {},
      [this](const QString& value) {
        // The names must match the segment list above and mode_values in refresh(). Any other name
        // falls back to Days.
        const FrequencyMode mode = value == "week"     ? FrequencyMode::Week
                                   : value == "month"  ? FrequencyMode::Month
                                   : value == "months" ? FrequencyMode::Months
                                                       : FrequencyMode::Days;
        model_.set_mode(mode);
        refresh();
      },
      scale, this);
  column->addWidget(modes_);
  area_ = new QWidget(this);
  area_->setObjectName("frequency_area");
  // A fixed height keeps the summary and the button in place when the mode switches between wheels
  // and chips.
  area_->setFixedHeight(scale.px(frequency_picker_height));
  new QHBoxLayout(area_);
  area_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area_);
  summary_ = new SummaryBox(scale, this);
  column->addWidget(summary_);
  refresh();
}

// Has to follow every change of the model, since no widget here watches it.
void FrequencyBody::refresh() {
  // Indexed by the numeric value of FrequencyMode, so the order must stay that of the enum.
  static constexpr const char* mode_values[] = {"days", "week", "month", "months"};
  modes_->set_selected(mode_values[static_cast<int>(model_.mode())]);
  // Within one mode the wheels and chips are kept. A wheel's own callback ends up here, and
  // refilling the area then would replace the wheel while it is still reporting.
  if (filled_for_ != model_.mode()) fill_area();
  area_->update();
  // Updating the area does not by itself repaint child widgets, so each gets its own request; the
  // chips need it to show a new selection.
  for (auto* child : area_->findChildren<QWidget*>()) child->update();
  // The time is read at each refresh, so the next date in the summary stays right when the picker
  // is open past midnight.
  const auto now = clock_.unix_ms();
  std::optional<QString> short_months;
  if (model_.shows_short_month_line()) short_months = frequency_text(table_.reminder_freq_short_months());
  static_cast<SummaryBox*>(summary_)->set_texts(QString::fromStdString(model_.summary(table_, now)), short_months);
}

// The mode is recorded first, so further refreshes in the same mode leave the new widgets alone.
// The wheels start at the model's current choices, which is why a mode shows its earlier picks on
// return.
void FrequencyBody::fill_area() {
  filled_for_ = model_.mode();
  auto* row = static_cast<QHBoxLayout*>(area_->layout());
  ds::clear_layout(*row);
  // Wraps a model setter so that refresh() follows it. The returned closure holds its own copy of
  // the setter and stays valid after this function's locals are gone.
  auto changed = [this](auto apply) {
    return [this, apply](int index) {
      apply(index);
      refresh();
    };
  };
  switch (model_.mode()) {
    case FrequencyMode::Days: {
      QStringList rows;
      for (int n = 1; n <= frequency_max_days; ++n) rows << QString::fromStdString(table_.reminder_freq_wheel_days(n));
      // Rows count from 0 and days from 1: a count of 30 sits on row 29, and choose_days_entry
      // adds the 1 back. The month and day wheels below shift in the same way.
      row->addWidget(make_wheel("days", rows, model_.days() - 1, scale_,
                                changed([this](int i) { model_.choose_days_entry(i); }), area_));
      break;
    }
    case FrequencyMode::Week: {
      std::vector<QString> labels;
      std::vector<QString> spoken;
      for (int w = 1; w <= 7; ++w) {
        labels.push_back(QString::fromStdString(utils::weekday_short(table_, w)));
        spoken.push_back(QString::fromStdString(utils::weekday_name(table_, w)));
      }
      // Chip 0 stands for weekday 1, so both callbacks add 1 to the index.
      row->addWidget(new FrequencyChipGrid(
          labels, spoken, [this](int i) { return model_.weekdays().contains(i + 1); },
          [this](int i) {
            model_.toggle_weekday(i + 1);
            refresh();
          },
          scale_, area_));
      break;
    }
    case FrequencyMode::Month: {
      std::vector<QString> labels;
      std::vector<QString> spoken;
      for (int d = 1; d <= 31; ++d) {
        labels.push_back(QString::number(d));
        spoken.push_back(QString::fromStdString(table_.reminder_freq_day(d)));
      }
      row->addWidget(new FrequencyChipGrid(
          labels, spoken, [this](int i) { return model_.month_days().contains(i + 1); },
          [this](int i) {
            model_.toggle_month_day(i + 1);
            refresh();
          },
          scale_, area_));
      break;
    }
    case FrequencyMode::Months: {
      const QStringList spans = {frequency_text(table_.reminder_freq_span_quarter()),
                                 frequency_text(table_.reminder_freq_span_half_year()),
                                 frequency_text(table_.reminder_freq_span_year())};
      // The span wheel has three rows for the spans 3, 6 and 12; this mapping and the one in its
      // callback must stay inverse to each other.
      const int span_index = model_.span() == 3 ? 0 : model_.span() == 6 ? 1 : 2;
      QStringList months;
      for (int m = 1; m <= 12; ++m) months << QString::fromStdString(utils::month_name(table_, m));
      QStringList days;
      for (int d = 1; d <= 31; ++d) days << QString::fromStdString(table_.reminder_freq_day(d));
      row->addWidget(make_wheel("span", spans, span_index, scale_, changed([this](int i) {
                                  model_.choose_span(i == 0 ? 3 : i == 1 ? 6 : 12);
                                }),
                                area_),
                     5);
      row->addWidget(make_wheel("month", months, model_.start_month() - 1, scale_,
                                changed([this](int i) { model_.choose_month_entry(i); }), area_),
                     4);
      // The wheel offers all 31 days whatever month is chosen. The short-month line tells the user
      // when the pick is one that some months lack.
      row->addWidget(make_wheel("day", days, model_.day() - 1, scale_,
                                changed([this](int i) { model_.choose_day_entry(i); }), area_),
                     4);
      break;
    }
  }
}

namespace {

// Shared by the function that returns the future and the callback that completes it later, so the
// promise outlives the call that opened the picker.
struct FrequencyRun {
  app_core::async::Promise<std::optional<ReminderFrequency>, std::monostate> promise;
};

// The builder captures locals by reference, so it has to run before open_sheet returns. The finish
// callback runs later and therefore holds copies.
FrequencyPicked frequency_sheet(QWidget& context, const ReminderFrequency& start, const FrequencySheetOptions& o) {
  auto run = std::make_shared<FrequencyRun>();
  const auto& scale = o.scale;
  mobile::SheetOptions sheet;
  sheet.title = frequency_text(o.table->reminder_freq_title());
  sheet.max_height_factor = 0.85;
  sheet.scope = o.scope;
  sheet.scale = scale;
  QPointer<FrequencyBody> body;
  auto& route = mobile::open_sheet(context, sheet, [&](mobile::SheetRoute& opened) -> QWidget* {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(scale.px(16), 0, scale.px(16), scale.px(16));
    layout->setSpacing(scale.px(12));
    body = new FrequencyBody(start, *o.table, *o.clock, scale);
    layout->addWidget(body);
    // The button may be pressed when the route is already gone; the guard turns null then and the
    // press does nothing.
    QPointer<mobile::SheetRoute> guard(&opened);
    ds::ZelviButtonOptions ok;
    ok.label = frequency_text(o.table->reminder_freq_ok());
    ok.size = ds::ZelviButtonSize::lg;
    ok.expand = true;
    ok.on_pressed = [guard] {
      if (guard) guard->pop(true);
    };
    auto* button = new ds::ZelviButton(ok, scale);
    button->setObjectName("frequency_ok");
    layout->addWidget(button);
    return column;
  });
  // Attached after open_sheet, once the builder has set body, so the copy taken here points to the
  // real widget.
  route.on_finished([run, body](std::any value) {
    // The pointer form of any_cast gives null instead of throwing when the sheet ends without a
    // bool, so closing it without "OK" counts as none. None is also the answer if the body no
    // longer exists, as the held value lives in it.
    const bool* confirmed = std::any_cast<bool>(&value);
    run->promise.complete(confirmed && *confirmed && body ? std::optional(body->model().held()) : std::nullopt);
  });
  return run->promise.future();
}

FrequencyPicked frequency_dialog(QWidget& context, const ReminderFrequency& start, const FrequencySheetOptions& o) {
  auto run = std::make_shared<FrequencyRun>();
  mobile::CardDialogSpec spec;
  spec.name = "frequency";
  spec.title = frequency_text(o.table->reminder_freq_title());
  spec.ok_label = frequency_text(o.table->reminder_freq_ok());
  spec.cancel_label = frequency_text(o.table->date_picker_cancel());
  spec.scope = o.scope;
  spec.scale = o.scale;
  // The finish callback is passed in the same call as the builder, before the body exists. Both
  // therefore share one pointer, and the callback sees what the builder stored.
  auto body = std::make_shared<QPointer<FrequencyBody>>();
  mobile::open_card_dialog(
      context, spec,
      [&](QWidget& card) {
        *body = new FrequencyBody(start, *o.table, *o.clock, o.scale, &card);
        (*body)->setFixedWidth(o.scale.px(frequency_dialog_width));
        return body->data();
      },
      [run, body](bool confirmed) {
        // Cancelling still completes the promise, with none, so a caller waiting on the future
        // gets an answer either way.
        run->promise.complete(confirmed && *body ? std::optional((*body)->model().held()) : std::nullopt);
      });
  return run->promise.future();
}

}  // namespace

// A layout given in the options wins over the one derived from the context. Only the mobile layout
// gets the sheet; every other one gets the dialog. Both answer alike, so callers need not know
// which was shown.
FrequencyPicked show_reminder_frequency_sheet(QWidget& context, const ReminderFrequency& start,
                                              const FrequencySheetOptions& options) {
  const auto layout = options.layout.value_or(shell::layout_mode_of(context, options.scale));
  if (layout == shell::LayoutMode::mobile) return frequency_sheet(context, start, options);
  return frequency_dialog(context, start, options);
}

}  // namespace vault_ui::vault
