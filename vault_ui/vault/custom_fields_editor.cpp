/*
 * Builds an editable row for each custom field in the item edit model and writes what is typed
 * straight back to it. The handlers of a row know their field only by index, so a change to the
 * list, a type or a mask is made in the model first and rebuild() then makes the rows anew.
 * Delete, the eye button and a drag queue that rebuild, since it removes the very widget whose
 * handler is still running. changed() passes edits on to the owner's callback.
 */
#include "vault_ui/vault/custom_fields_editor.hpp"

#include <algorithm>
#include <utility>

#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design_system/icons/icon_view.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
using app_core::models::CustomFieldType;

namespace {

// The order here is the order of the type menu, and a type left out here is not offered there.
constexpr CustomFieldType all_field_types[] = {
    CustomFieldType::Text,      CustomFieldType::Password, CustomFieldType::Email, CustomFieldType::Url,
    CustomFieldType::Phone,     CustomFieldType::Date,     CustomFieldType::Otp,   CustomFieldType::File,
    CustomFieldType::Concealed, CustomFieldType::Multiline};

// Has no default case, so a compiler can warn when a new type lacks an icon; the return at the end
// covers values outside the enum.
ds::ZelviIcons field_type_icon(CustomFieldType type) {
  switch (type) {
    case CustomFieldType::Text: return ds::ZelviIcons::text;
    case CustomFieldType::Password: return ds::ZelviIcons::lock;
    case CustomFieldType::Email: return ds::ZelviIcons::mail;
    case CustomFieldType::Url: return ds::ZelviIcons::globe;
    case CustomFieldType::Phone: return ds::ZelviIcons::identity;
    case CustomFieldType::Date: return ds::ZelviIcons::clock;
    case CustomFieldType::Otp: return ds::ZelviIcons::qr;
    case CustomFieldType::File: return ds::ZelviIcons::attach;
    case CustomFieldType::Concealed: return ds::ZelviIcons::lock;
    case CustomFieldType::Multiline: return ds::ZelviIcons::note;
  }
  return ds::ZelviIcons::text;
}

// Decides both the masked input and the eye button in make_row(), so a value that can be masked
// can also be uncovered.
bool field_hides_value(CustomFieldType type) {
  return type == CustomFieldType::Password || type == CustomFieldType::Concealed || type == CustomFieldType::Otp;
}

ds::InputKind field_keyboard_for(CustomFieldType type) {
  switch (type) {
    case CustomFieldType::Email: return ds::InputKind::email;
    case CustomFieldType::Url: return ds::InputKind::url;
    case CustomFieldType::Phone: return ds::InputKind::phone;
    case CustomFieldType::Multiline: return ds::InputKind::multiline;
    default: return ds::InputKind::text;
  }
}

QString field_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Press and drag: the row follows on release, where the drop lands.
class FieldDragHandle final : public QWidget {
 public:
  FieldDragHandle(CustomFieldsEditor& editor, std::size_t index, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), editor_(editor), index_(index) {
    setObjectName("custom_field_drag_handle");
    setCursor(Qt::OpenHandCursor);
    setFixedSize(scale.size(20, 20));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ds::IconView(ds::ZelviIcons::drag_handle, 14, ds::zelvi(parent).text_tertiary, scale, this));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      dragging_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
  }
  // Qt keeps sending mouse events to the widget that took the press, so the release arrives here
  // even when the pointer is over another row.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    // The handle sits in a row of the editor, which mapTo() needs, and the result is in the
    // coordinates that drop_index_at() compares with the rows' geometry.
    const int y = mapTo(&editor_, event->position().toPoint()).y();
    // The move rebuilds the rows, this handle with them: leave it after.
    auto& editor = editor_;
    const auto from = index_;
    // The index and position are copied into the call, as this handle may be gone by then. The
    // editor is the call's context, so Qt drops the call if the editor is destroyed first.
    QMetaObject::invokeMethod(
        &editor, [&editor, from, y] { editor.move_field(from, editor.drop_index_at(y)); }, Qt::QueuedConnection);
  }

 private:
  CustomFieldsEditor& editor_;
  std::size_t index_;
  bool dragging_ = false;
};

class FieldRowDivider final : public QWidget {
 public:
  FieldRowDivider(const ds::Scale& scale, QWidget* parent) : QWidget(parent), inset_(scale.px(16)) {
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(inset_, 0, width() - inset_, 1), ds::to_qcolor(ds::zelvi(this).row_divider));
  }

 private:
  int inset_;
};

}  // namespace

QString custom_field_placeholder(const app_core::l10n::AppLocalizations& table, CustomFieldType type) {
  switch (type) {
    case CustomFieldType::Text: return field_text(table.custom_fields_editor_text_placeholder());
    case CustomFieldType::Password: return field_text(table.custom_fields_editor_password_placeholder());
    case CustomFieldType::Email: return "name@example.com";
    case CustomFieldType::Url: return "https://example.com";
    case CustomFieldType::Phone: return field_text(table.custom_fields_editor_phone_placeholder());
    case CustomFieldType::Date: return "YYYY-MM-DD";
    case CustomFieldType::Otp: return field_text(table.custom_fields_editor_otp_placeholder());
    case CustomFieldType::File: return field_text(table.custom_fields_editor_file_placeholder());
    case CustomFieldType::Concealed: return field_text(table.custom_fields_editor_concealed_placeholder());
    case CustomFieldType::Multiline: return field_text(table.custom_fields_editor_multiline_placeholder());
  }
  return {};
}

// context.table must be set once the form has a field, since make_row() reads through it without a
// check. on_changed may be empty.
CustomFieldsEditor::CustomFieldsEditor(ItemEditModel& model, CustomFieldsContext context,
                                       std::function<void()> on_changed, QWidget* parent)
    : QWidget(parent), model_(model), context_(context), on_changed_(std::move(on_changed)) {
  setObjectName("custom_fields_editor");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  rebuild();
}

QWidget* CustomFieldsEditor::row(int index) const {
  return index >= 0 && index < row_count() ? rows_[static_cast<std::size_t>(index)].data() : nullptr;
}

// clear_layout() takes out the old rows and dividers, so rows_ is emptied with it and entry i
// stays the row of field i. Three fields give three rows and two dividers, and with no field the
// editor hides itself.
void CustomFieldsEditor::rebuild() {
  ds::clear_layout(*column_);
  rows_.clear();
  const auto count = model_.form().custom_fields.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) column_->addWidget(new FieldRowDivider(context_.scale, this));
    auto* made = make_row(i);
    rows_.emplace_back(made);
    column_->addWidget(made);
  }
  setVisible(count > 0);
}

void CustomFieldsEditor::changed() {
  if (on_changed_) on_changed_();
}

QWidget* CustomFieldsEditor::make_row(std::size_t index) {
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  // This reference serves only while the row is being built; the handlers below keep the index and
  // look the field up again, because adding or removing fields can move them in memory.
  auto& field = model_.form().custom_fields[index];
  auto* row = new QWidget(this);
  row->setObjectName("custom_field_row");
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(scale.margins(16, 10, 12, 10));
  column->setSpacing(scale.px(4));

  auto* top = new QHBoxLayout;
  top->setSpacing(scale.px(6));
  ds::ZelviInputOptions name;
  name.initial_text = QString::fromStdString(field.label);
  name.placeholder = field_text(table.custom_fields_editor_field_name());
  name.bare = true;
  // An empty focus_name_of_ equals no index, so only the row made for add_field() takes the
  // cursor.
  name.autofocus = focus_name_of_ == index;
  name.on_changed = [this, index](const QString& text) {
    // Between a removal and the queued rebuild a row may outlast its field; an index past the end
    // is ignored.
    if (index >= model_.form().custom_fields.size()) return;
    model_.form().custom_fields[index].label = text.toStdString();
    changed();
  };
  auto* name_input = new ds::ZelviInput(std::move(name), scale, row);
  name_input->setObjectName("custom_field_name");
  top->addWidget(name_input, 1);

  const auto type_label = field_text(l10n::custom_field_type_label(table, field.type));
  auto* switcher = new ds::ZelviButton({.label = type_label,
                                        .on_pressed = {},
                                        .variant = ds::ZelviButtonVariant::ghost,
                                        .size = ds::ZelviButtonSize::sm,
                                        .icon = std::nullopt,
                                        .trailing_icon = ds::ZelviIcons::chevron_down},
                                       scale, row);
  switcher->setObjectName("custom_field_type");
  switcher->setAccessibleName(type_label);
  // The button is first made without a press handler, because the handler needs a pointer to the
  // finished button as the menu's anchor; set_options() then supplies it.
  QPointer<QWidget> anchor(switcher);
  switcher->set_options({.label = type_label,
                         .on_pressed = [this, index, anchor] { open_type_menu(index, anchor.data()); },
                         .variant = ds::ZelviButtonVariant::ghost,
                         .size = ds::ZelviButtonSize::sm,
                         .icon = std::nullopt,
                         .trailing_icon = ds::ZelviIcons::chevron_down});
  top->addWidget(switcher);
  auto* remove = new ds::ZelviIconButton({.icon = ds::ZelviIcons::close,
                                          .on_pressed = [this, index] { remove_field(index); },
                                          .tooltip = field_text(table.custom_fields_editor_delete()),
                                          .size = 24},
                                         scale, row);
  remove->setObjectName("custom_field_remove");
  remove->setAccessibleName(field_text(table.custom_fields_editor_delete()));
  top->addWidget(remove);
  top->addWidget(new FieldDragHandle(*this, index, scale, row));
  column->addLayout(top);

  ds::ZelviInputOptions value;
  value.initial_text = QString::fromUtf8(field.value.view().data(), static_cast<qsizetype>(field.value.view().size()));
  value.placeholder = custom_field_placeholder(table, field.type);
  value.monospace = field.type == CustomFieldType::Password || field.type == CustomFieldType::Otp;
  // The field's obscured flag counts only for types that hide their value; a Text field with the
  // flag set is still shown in full.
  value.obscure = field_hides_value(field.type) && field.obscured;
  value.keyboard_type = field_keyboard_for(field.type);
  if (field.type == CustomFieldType::Multiline) {
    value.min_lines = 2;
    value.max_lines = 8;
  }
  value.on_changed = [this, index](const QString& text) {
    if (index >= model_.form().custom_fields.size()) return;
    model_.form().custom_fields[index].value = base::SecretString(text.toUtf8().toStdString());
    changed();
  };
  // Made before it is known whether the type has any buttons. It goes to the input as its trailing
  // widget when it holds one, and is deleted below when it is empty, as for a Text field.
  auto* trailing = new QWidget(row);
  auto* actions = new QHBoxLayout(trailing);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(scale.px(2));
  QPointer<QWidget> row_guard(row);
  QWidget* gear_button = nullptr;
  QWidget* eye_button = nullptr;
  // The generator button needs a Password field and a caller that supplied the generator; other
  // hidden types get just the eye.
  if (field.type == CustomFieldType::Password && context_.services && context_.services->open_password_generator) {
    auto* gear = new ds::ZelviIconButton(
        {.icon = ds::ZelviIcons::settings, .on_pressed = {}, .tooltip = {}, .size = 28}, scale, trailing);
    gear->setObjectName("custom_field_generator");
    QPointer<QWidget> gear_guard(gear);
    gear->set_options({.icon = ds::ZelviIcons::settings,
                       .on_pressed =
                           [this, index, gear_guard] {
                             if (index >= model_.form().custom_fields.size()) return;
                             context_.services->open_password_generator(
                                 gear_guard.data(), model_.form().custom_fields[index].value,
                                 [this, index](base::SecretString generated) {
                                   if (index >= model_.form().custom_fields.size()) return;
                                   model_.form().custom_fields[index].value = std::move(generated);
                                   // The input was given its text when it was made, so a rebuild
                                   // is used to show the generated value.
                                   rebuild();
                                   changed();
                                 });
                           },
                       .tooltip = {},
                       .size = 28});
    actions->addWidget(gear);
    gear_button = gear;
  }
  if (field_hides_value(field.type)) {
    auto* eye = new ds::ZelviIconButton(
        {.icon = field.obscured ? ds::ZelviIcons::eye : ds::ZelviIcons::eye_off,
         .on_pressed = [this, index] { toggle_obscured(index); },
         .tooltip = field_text(field.obscured ? table.custom_fields_editor_show() : table.custom_fields_editor_hide()),
         .size = 28},
        scale, trailing);
    eye->setObjectName("custom_field_eye");
    actions->addWidget(eye);
    eye_button = eye;
  }
  if (actions->count() > 0) {
    value.trailing = trailing;
  } else {
    delete trailing;
  }
  auto* value_input = new ds::ZelviInput(std::move(value), scale, row);
  value_input->setObjectName("custom_field_value");
  column->addWidget(value_input);
  // Tab goes from the name straight to the value, the two texts a field
  // is typed in; the value's buttons, the type menu and delete come after.
  QWidget* previous = name_input->editor();
  // previous moves on only past widgets that exist, so missing buttons leave no gap: a Password
  // field with a generator runs name, value, generator, eye, type, delete, and a Text field name,
  // value, type, delete.
  for (QWidget* next : {value_input->editor(), gear_button, eye_button, static_cast<QWidget*>(switcher),
                        static_cast<QWidget*>(remove)}) {
    if (next == nullptr || previous == nullptr) continue;
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
  return row;
}

void CustomFieldsEditor::add_field() {
  model_.add_custom_field();
  // The new field's name takes the cursor, as a field is typed in at once.
  focus_name_of_ = model_.form().custom_fields.size() - 1;
  rebuild();
  // Cleared again so that a later rebuild, for example after a type change, does not take the
  // cursor back to this name.
  focus_name_of_.reset();
}

// Rebuilds at once, so code running inside a row has to queue this call, as the drag handle does.
void CustomFieldsEditor::move_field(std::size_t from, std::size_t to) {
  model_.move_custom_field(from, to);
  rebuild();
  changed();
}

void CustomFieldsEditor::remove_field(std::size_t index) {
  // The row's own button runs this: rebuild after it has returned.
  model_.remove_custom_field(index);
  // The old rows stay until the queued rebuild runs, so changed() below is called before the rows
  // match the model again.
  QMetaObject::invokeMethod(
      this, [this] { rebuild(); }, Qt::QueuedConnection);
  changed();
}

// The text of the value is kept and only its type changes. The rebuild is needed because the
// placeholder, keyboard, masking and buttons are chosen when the row is made: going from Text to
// Password, it gains the eye.
void CustomFieldsEditor::set_type(std::size_t index, CustomFieldType type) {
  if (index >= model_.form().custom_fields.size()) return;
  model_.form().custom_fields[index].type = type;
  rebuild();
  changed();
}

void CustomFieldsEditor::toggle_obscured(std::size_t index) {
  if (index >= model_.form().custom_fields.size()) return;
  auto& field = model_.form().custom_fields[index];
  // Flips the mask and not the value. The row is made anew to swap the eye's icon and tooltip, and
  // that waits until the press of that same button has returned.
  field.obscured = !field.obscured;
  QMetaObject::invokeMethod(
      this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void CustomFieldsEditor::open_type_menu(std::size_t index, QWidget* anchor) {
  if (index >= model_.form().custom_fields.size()) return;
  std::vector<mobile::AdaptiveMenuItem<CustomFieldType>> items;
  for (const auto type : all_field_types)
    items.push_back({type, field_text(l10n::custom_field_type_label(*context_.table, type)), field_type_icon(type)});
  const auto current = model_.form().custom_fields[index].type;
  // The menu answers later, so the editor is held by a guarded pointer and set_type() checks the
  // index again.
  QPointer<CustomFieldsEditor> self(this);
  mobile::show_adaptive_menu<CustomFieldType>(*this, std::move(items),
                                              {.anchor = anchor,
                                               .min_width = 180,
                                               .sheet_title = std::nullopt,
                                               .scope = context_.scope,
                                               .scale = context_.scale},
                                              current)
      .then(this, [self, index](std::expected<std::optional<CustomFieldType>, std::monostate> chosen) {
        if (self && chosen && *chosen) self->set_type(index, **chosen);
      });
}

// Counts the rows from the top whose middle lies at or above y, the dragged one included, so the
// result runs from 0 to the number of rows. With three rows 80 high and dividers of 1 between
// them, the middles are at 39, 120 and 201: y = 10 gives 0, y = 130 gives 2 and y = 300 gives 3.
std::size_t CustomFieldsEditor::drop_index_at(int y) const {
  std::size_t index = 0;
  for (const auto& shown : rows_) {
    if (!shown || y < shown->geometry().center().y()) break;
    ++index;
  }
  return index;
}

}  // namespace vault_ui::vault
