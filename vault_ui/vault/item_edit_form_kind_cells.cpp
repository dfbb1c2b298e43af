/*
 * Turns the field specs of the current kind into cells, choosing a date picker, a month and year
 * picker or a text input for each. A cell reads its value from the page's extra controllers when
 * it is built, and the pickers show a fixed copy of it. Picking, clearing or revealing therefore
 * changes the page first and then calls rebuild_fields to draw the new state. Expiry cells also
 * leave themselves in expiry_cell_, and a picked expiry updates the reminder draft. Picker results
 * arrive later, so those handlers check that the form still exists.
 */
#include "vault_ui/vault/item_edit_form.hpp"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/date_picker.hpp"
#include "vault_ui/vault/item_edit_form_parts.hpp"
#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"

// The cells of a kind's own fields (its field specs): dates, a card's
// month and year, and text, secret or multi-line values.
namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

void ItemEditFormView::extra_cells(std::vector<QWidget*>& cells) {
  // Cleared on each build, because the pointer refers to a cell of the previous one and the new
  // kind may have no expiry field to set it again.
  expiry_cell_ = nullptr;
  for (const auto& spec : item_field_specs(page_.model().kind())) {
    QWidget* cell = nullptr;
    // A new input type needs its own case here: cell starts as null and is used right after the
    // switch.
    switch (spec.input) {
      case ItemFieldInput::date: cell = date_cell(spec); break;
      case ItemFieldInput::month_year: cell = month_year_cell(spec); break;
      case ItemFieldInput::text:
      case ItemFieldInput::multiline: cell = text_cell(spec); break;
    }
    // Names come from the spec's key, so the field "expires_at" is found as
    // "item_edit_extra_expires_at".
    cell->setObjectName(form_text("item_edit_extra_" + std::string(spec.key)));
    cells.push_back(cell);
  }
}

QWidget* ItemEditFormView::date_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  const std::string key(spec.key);
  auto* ctrl = page_.extra_ctrl(key);
  const auto text = ctrl ? ctrl->text().trimmed() : QString();
  std::optional<QString> shown;
  const auto parsed = parse_iso_date(text.toStdString());
  // Empty text leaves shown unset and the placeholder appears. A readable date is shown in the
  // local format, and text that does not parse is shown as it stands, so the user can see what is
  // stored.
  if (!text.isEmpty()) shown = parsed ? form_text(l10n::format_local_date(page_.table(), *parsed)) : text;
  // This one key decides three things: the placeholder, whether a pick updates the reminder, and
  // whether the cell becomes expiry_cell_.
  const bool expiry = key == "expires_at";
  QPointer<ItemEditFormView> self(this);
  const auto title = form_text(spec.label_in(page_.table()));
  auto* field = new ds::ZelviPickerField(
      {.value = shown,
       .placeholder = form_pick(page_, expiry ? choose_expiry_text : choose_date_text),
       .on_tap =
           [self, key, title, parsed, expiry] {
             if (!self) return;
             if (auto* focused = QApplication::focusWidget()) focused->clearFocus();
             auto& page = self->page_;
             // With an unreadable or empty value the picker gets no start date. The parsed date
             // was captured when the cell was built, which is enough because a pick rebuilds the
             // cell.
             mobile::show_zelvi_date_picker(*self, parsed ? form_picker_start(*parsed) : std::nullopt, title,
                                            {.allow_past = true,
                                             .scope = page.parts().scope,
                                             .scale = page.parts().scale,
                                             .table = &page.table(),
                                             .today = std::nullopt})
                 .then(self.data(), [self, key, expiry](std::expected<std::optional<QDateTime>, std::monostate> got) {
                   // The result is an optional inside an expected, so there are two ways to have
                   // no date: an error, or success with nothing chosen. Both leave the field
                   // untouched.
                   if (!self || !got || !*got) return;
                   const auto date = (*got)->date();
                   if (auto* picked_ctrl = self->page_.extra_ctrl(key))
                     picked_ctrl->set_text(QString::asprintf("%d-%02d-%02d", date.year(), date.month(), date.day()));
                   // The controller already holds the new text at this point. That order matters,
                   // since the rebuilt cell reads its value back from the controller: 5 March 2027
                   // is written as "2027-03-05".
                   if (expiry) self->page_.reminder_draft().sync_reminder_with_expiry();
                   self->rebuild_fields();
                   self->refresh_reminder();
                 });
           },
       .icon = ds::ZelviIcons::clock,
       .on_clear = shown ? clear_picked({key}) : std::function<void()>()},
      scale);
  field->setObjectName("item_edit_date_picker");
  auto* cell = form_cell(title, field, scale, spec_hint(spec));
  if (expiry) expiry_cell_ = cell;
  return cell;
}

// One cell edits two values. The keys "expiry_month" and "expiry_year" are fixed here, and the
// spec supplies just the label, the placeholder and the hint.
QWidget* ItemEditFormView::month_year_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  auto* month_ctrl = page_.extra_ctrl("expiry_month");
  auto* year_ctrl = page_.extra_ctrl("expiry_year");
  const auto month_text = month_ctrl ? month_ctrl->text().trimmed() : QString();
  const auto year_text = year_ctrl ? year_ctrl->text().trimmed() : QString();
  const auto month = form_parse_int(month_text);
  const auto year = form_parse_int(year_text);
  // Both parts must be whole numbers and the month must lie in 1 to 12. Month 13 with year 2027 is
  // not valid and falls back to the raw text "13/2027".
  const bool valid = month && year && *month >= 1 && *month <= 12;
  std::optional<QString> shown;
  if (!month_text.isEmpty() || !year_text.isEmpty()) {
    // March 2027 becomes "03/27". The extra + 100 and second % 100 keep the year part in 0 to 99,
    // because % in C++ takes the sign of its left side: -5 gives 95.
    shown = valid ? QString::asprintf("%02d/%02d", *month, ((*year % 100) + 100) % 100) : month_text + "/" + year_text;
  }
  std::optional<QDateTime> start;
  // The first of the month stands in for the day, which this field does not store.
  if (valid) start = QDateTime(QDate(*year, *month, 1), QTime(0, 0));
  QPointer<ItemEditFormView> self(this);
  const auto title = form_text(spec.label_in(page_.table()));
  auto* field = new ds::ZelviPickerField(
      {.value = shown,
       .placeholder = form_text(spec.placeholder_in(page_.table())),
       .on_tap =
           [self, title, start] {
             if (!self) return;
             if (auto* focused = QApplication::focusWidget()) focused->clearFocus();
             auto& page = self->page_;
             mobile::show_zelvi_date_picker(*self, start, title,
                                            {.allow_past = true,
                                             .month_year = true,
                                             .scope = page.parts().scope,
                                             .scale = page.parts().scale,
                                             .table = &page.table(),
                                             .today = std::nullopt})
                 .then(self.data(), [self](std::expected<std::optional<QDateTime>, std::monostate> got) {
                   if (!self || !got || !*got) return;
                   const auto date = (*got)->date();
                   // The month is stored without padding and the year with at least four digits,
                   // so March 2027 is kept as "3" and "2027". form_parse_int reads both back when
                   // the cell is rebuilt.
                   if (auto* ctrl = self->page_.extra_ctrl("expiry_month"))
                     ctrl->set_text(QString::number(date.month()));
                   if (auto* ctrl = self->page_.extra_ctrl("expiry_year"))
                     ctrl->set_text(QString::asprintf("%04d", date.year()));
                   self->page_.reminder_draft().sync_reminder_with_expiry();
                   self->rebuild_fields();
                   self->refresh_reminder();
                 });
           },
       .icon = ds::ZelviIcons::clock,
       .on_clear = shown ? clear_picked({"expiry_month", "expiry_year"}) : std::function<void()>()},
      scale);
  field->setObjectName("item_edit_month_year_picker");
  auto* cell = form_cell(title, field, scale, spec_hint(spec));
  // No key test is needed as in date_cell, since a month and year cell here is always an expiry.
  expiry_cell_ = cell;
  return cell;
}

QWidget* ItemEditFormView::text_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  const std::string key(spec.key);
  const bool multiline = spec.input == ItemFieldInput::multiline;
  // Only a secret field can be hidden, and it starts out that way until the page records it as
  // revealed under its key.
  const bool hidden = spec.secret && !page_.extra_revealed(key);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(4));
  ds::ZelviInputOptions options;
  options.controller = page_.extra_ctrl(key);
  options.placeholder = form_text(spec.placeholder_in(page_.table()));
  options.monospace = spec.monospace;
  options.obscure = hidden && !multiline;
  options.bare = true;
  // The key is captured as an owned string, because the handler runs long after the local
  // variables of this method are gone.
  options.on_changed = [this, key](const QString&) {
    if (page_.model().errors().extra(key)) {
      page_.model().clear_extra_error(key);
      refresh_errors();
    }
  };
  if (multiline) {
    options.keyboard_type = ds::InputKind::multiline;
    options.min_lines = 3;
    options.max_lines = 10;
  }
  if (spec.secret) {
    auto* eye = new ds::ZelviIconButton({.icon = hidden ? ds::ZelviIcons::eye : ds::ZelviIcons::eye_off,
                                         .on_pressed =
                                             [this, key] {
                                               // The rebuild is queued so that the button is not
                                               // replaced while its own press handler is still
                                               // running. With the form as context, Qt drops the
                                               // queued call if the form is destroyed first.
                                               page_.toggle_extra_revealed(key);
                                               QMetaObject::invokeMethod(
                                                   this, [this] { rebuild_fields(); }, Qt::QueuedConnection);
                                             },
                                         .tooltip = form_pick(page_, hidden ? extra_show_text : extra_hide_text),
                                         .size = 28},
                                        scale);
    eye->setObjectName("item_edit_extra_eye");
    options.trailing = eye;
  }
  auto* input = new ds::ZelviInput(std::move(options), scale, box);
  input->setObjectName("item_edit_extra_input");
  column->addWidget(input);
  auto* error = form_note_label({}, ds::zelvi(this).danger, scale, box);
  error->setObjectName("item_edit_extra_error");
  error->hide();
  column->addWidget(error);
  // The label starts empty and hidden and is filed under the field's key. Building the cell again
  // overwrites the entry, so the map points to the label of the latest build.
  extra_errors_[key] = error;
  return form_cell(form_text(spec.label_in(page_.table())), box, scale, spec_hint(spec));
}
// A spec without a hint gives nullopt, which form_cell passes on as no help line.
std::optional<QString> ItemEditFormView::spec_hint(const ItemFieldSpec& spec) const {
  if (const auto hint = spec.hint_in(page_.table())) return form_text(*hint);
  return std::nullopt;
}

// Returns the clear action for a picker, covering one key for a date and two for a month and year.
// The keys are moved into the closure, which may run at any time after the cell is built.
std::function<void()> ItemEditFormView::clear_picked(std::vector<std::string> keys) {
  QPointer<ItemEditFormView> self(this);
  return [self, keys = std::move(keys)] {
    if (!self) return;
    for (const auto& key : keys)
      if (auto* ctrl = self->page_.extra_ctrl(key)) ctrl->clear();
    // Queued for the same reason as in text_cell: the picker field that calls this is itself
    // replaced by the rebuild. The form is checked again when the queued call runs.
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (self) self->rebuild_fields();
        },
        Qt::QueuedConnection);
  };
}

}  // namespace vault_ui::vault
