/*
 * Edits a reminder draft through a group of form cells: the kind, then the date or frequency, then
 * the note. The draft holds the state and the cells are drawn from it, so each change of kind,
 * date or frequency goes into the draft first and is followed by rebuild(), which replaces the
 * whole group. The two pickers answer later through a callback, and a cancelled or failed one
 * changes nothing. The note is different: its input works directly on the draft's controller and
 * needs no rebuild.
 */
#include "vault_ui/vault/reminder_cells.hpp"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/date_picker.hpp"
#include "vault_ui/vault/reminder_frequency_view.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;
namespace cal = app_core::models::local_calendar;

// Takes the size from the view, which need not be null-terminated.
QString cells_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ReminderCells::ReminderCells(ReminderDraft& draft, ReminderCellsContext context, QWidget* parent)
    : QWidget(parent), draft_(draft), context_(context) {
  setObjectName("reminder_cells");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The column layout must exist before this call, because rebuild() adds the group to it.
  rebuild();
}

void ReminderCells::rebuild() {
  // On the first call there is no group yet. Later calls can come from a control inside the old
  // group, such as the kind selector, so the group is deleted once control is back in the event
  // loop; deleting it here would destroy the control while its handler still runs.
  if (group_) {
    layout()->removeWidget(group_);
    group_->deleteLater();
  }
  std::vector<QWidget*> cells = {kind_cell()};
  // With the reminder off there is one cell; with either kind there are three: kind, expiry or
  // recurring, and note.
  if (draft_.reminder()) {
    cells.push_back(draft_.reminder()->kind == ReminderKind::Expiry ? expiry_cell() : recurring_cell());
    cells.push_back(note_cell());
  }
  cell_count_ = static_cast<int>(cells.size());
  group_ = new ds::ZelviFieldGroup(cells, context_.scale, this);
  layout()->addWidget(group_);
}

QWidget* ReminderCells::kind_cell() {
  const auto& t = *context_.table;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(context_.scale.px(12), context_.scale.px(10), context_.scale.px(12),
                             context_.scale.px(10));
  column->setSpacing(context_.scale.px(8));
  auto* explain = new QLabel(cells_text(t.reminder_explain()), box);
  explain->setTextFormat(Qt::PlainText);
  explain->setWordWrap(true);
  // The theme is looked up from this widget, as the new box has no parent yet.
  explain->setFont(ds::ZelviText::row_subtitle(ds::zelvi(this)).font(context_.scale));
  column->addWidget(explain);
  const auto& reminder = draft_.reminder();
  // These three ids must match the option ids below and the values compared in the handler.
  const QString selected = !reminder ? "off" : reminder->kind == ReminderKind::Expiry ? "expiry" : "recurring";
  auto* segmented = new ds::ZelviSegmented(
      {{"off", cells_text(t.reminder_kind_off())},
       {"expiry", cells_text(t.reminder_kind_expiry())},
       {"recurring", cells_text(t.reminder_kind_recurring())}},
      selected,
      [this](const QString& value) {
        // "off" clears the kind, "expiry" picks Expiry and the remaining option picks Recurring.
        // The draft changes before rebuild(), which reads the kind again to choose the cells.
        if (value == "off")
          draft_.pick(std::nullopt);
        else
          draft_.pick(value == "expiry" ? ReminderKind::Expiry : ReminderKind::Recurring);
        rebuild();
      },
      context_.scale, box);
  segmented->setObjectName("reminder_kind");
  column->addWidget(segmented);
  return box;
}

QWidget* ReminderCells::expiry_cell() {
  const auto& t = *context_.table;
  // The date is kept as text in the draft. If it doesn't parse, the value stays unset and the
  // field has just its placeholder.
  const auto due = parse_reminder_date(draft_.due_ctrl().text().toStdString());
  ds::ZelviPickerOptions picker;
  if (due) picker.value = QString::fromStdString(l10n::format_local_date(t, *due));
  picker.placeholder = cells_text(t.reminder_choose_date());
  picker.icon = ds::ZelviIcons::clock;
  picker.on_tap = [this] { pick_due(); };
  auto* field = new ds::ZelviPickerField(picker, context_.scale);
  field->setObjectName("reminder_due");
  return new ds::ZelviFieldCell({.label = cells_text(t.reminder_expires_on()),
                                 .child = field,
                                 .trailing = nullptr,
                                 .help = std::nullopt,
                                 .error = std::nullopt},
                                context_.scale);
}

QWidget* ReminderCells::recurring_cell() {
  const auto& t = *context_.table;
  const auto frequency = draft_.recurring_frequency();
  ds::ZelviPickerOptions picker;
  // Without a frequency both the value and the footer stay unset, so the field has its placeholder
  // and no help line.
  if (frequency) picker.value = QString::fromStdString(utils::reminder_frequency_label(t, *frequency));
  picker.placeholder = cells_text(t.reminder_choose_often());
  picker.icon = ds::ZelviIcons::chevron_down;
  picker.on_tap = [this] { pick_frequency(); };
  auto* field = new ds::ZelviPickerField(picker, context_.scale);
  field->setObjectName("reminder_frequency");
  std::optional<QString> footer;
  if (frequency) {
    // With an anchor the next date can be worked out now and is shown with its weekday. Without
    // one the interval counts from the last time done, so the footer says that instead of giving a
    // date.
    footer = draft_.use_anchor()
                 ? QString::fromStdString(t.reminder_next(utils::format_date_with_weekday(t, draft_.next_occurrence())))
                 : cells_text(t.reminder_counts_from_last());
  }
  return new ds::ZelviFieldCell({.label = cells_text(t.reminder_freq_title()),
                                 .child = field,
                                 .trailing = nullptr,
                                 .help = footer,
                                 .error = std::nullopt},
                                context_.scale);
}

QWidget* ReminderCells::note_cell() {
  const auto& t = *context_.table;
  ds::ZelviInputOptions input;
  // The input shares the draft's controller, so the text typed so far survives a rebuild that
  // replaces the input.
  input.controller = &draft_.note_ctrl();
  input.placeholder = cells_text(t.reminder_note_placeholder());
  input.bare = true;
  auto* field = new ds::ZelviInput(input, context_.scale);
  field->setObjectName("reminder_note");
  return new ds::ZelviFieldCell({.label = cells_text(t.reminder_note_label()),
                                 .child = field,
                                 .trailing = nullptr,
                                 .help = std::nullopt,
                                 .error = std::nullopt},
                                context_.scale);
}

void ReminderCells::pick_due() {
  const auto start = draft_.due_picker_start();
  std::optional<QDateTime> initial;
  // The draft deals in plain calendar days while the picker wants a date and time, so midnight
  // fills the gap. With no start day the picker gets no initial value.
  if (start) initial = QDateTime(QDate(start->year, start->month, start->day), QTime(0, 0));
  mobile::DatePickerOptions options;
  options.allow_past = false;
  options.scope = context_.scope;
  options.scale = context_.scale;
  options.table = context_.table;
  mobile::show_zelvi_date_picker(*this, initial, cells_text(context_.table->reminder_expires_on()), options)
      .then(this, [this](std::expected<std::optional<QDateTime>, std::monostate> picked) {
        // Two levels again: a failed task has no value, and a closed picker has a value holding an
        // empty optional. Either way the draft and the cells stay untouched.
        if (!picked || !*picked) return;
        const QDate date = (*picked)->date();
        // Only year, month and day are taken over; the time of the picked value is dropped.
        draft_.set_picked_due(cal::Date{date.year(), date.month(), date.day()});
        rebuild();
      });
}

void ReminderCells::pick_frequency() {
  FrequencySheetOptions options{.scope = context_.scope,
                                .scale = context_.scale,
                                .table = context_.table,
                                .clock = context_.clock,
                                .layout = context_.layout};
  // The sheet opens at the frequency the draft proposes and hands back a choice without touching
  // the draft itself; the draft changes in the callback.
  show_reminder_frequency_sheet(*this, draft_.frequency_picker_start(), options)
      .then(this, [this](std::expected<std::optional<utils::ReminderFrequency>, std::monostate> picked) {
        if (!picked || !*picked) return;
        // Applied before rebuild(), so that the new cell shows the chosen frequency and a footer
        // to match.
        draft_.apply_frequency(**picked);
        rebuild();
      });
}

}  // namespace vault_ui::vault
