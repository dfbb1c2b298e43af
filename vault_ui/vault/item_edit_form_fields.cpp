/*
 * Assembles the group of input cells for the item kind being edited. fields_group asks the rules
 * which cells the kind gets, has the cell builders make them in order, and wraps the result in one
 * ZelviFieldGroup. The inputs are bound to controllers reached through page_, so the values stay
 * with the page when the cells are built again. The builders also leave pointers to the hints, the
 * strength meter and the custom fields editor in members, and building again replaces those
 * pointers. Handlers that wait for a service to answer hold guarded pointers, because the page or
 * the button may be gone by then.
 */
#include "vault_ui/vault/item_edit_form.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/vault/custom_fields_editor.hpp"
#include "vault_ui/vault/item_edit_form_parts.hpp"
#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/item_kind_table.hpp"

// The cells every kind that has them shares: the user name, the password
// with its generator and strength, the website, the one-time code, the
// custom fields and the row that adds one.
namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

QWidget* ItemEditFormView::fields_group() {
  const auto& scale = page_.parts().scale;
  const auto& table = page_.table();
  const auto kind = page_.model().kind();
  auto* host = new QWidget;
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget*> cells;
  // The placeholder doubles as the test for the cell: a Server gets "root / admin" and a cell,
  // while a SecureNote gets nullopt and no username cell at all.
  if (const auto placeholder = username_placeholder(table, kind))
    cells.push_back(username_cell(form_text(*placeholder)));
  if (item_shows_password(kind)) cells.push_back(password_cell());
  // This appends to the same vector, so the kind's own fields land after the password and before
  // the website. Moving the call changes the order in which the group receives the cells.
  extra_cells(cells);
  if (item_shows_website_and_totp(kind)) {
    cells.push_back(website_cell());
    cells.push_back(totp_cell());
  }
  // The editor has to be stored before the add button can be pressed, since the handler in
  // add_field_row calls add_field through this member.
  custom_fields_ = new CustomFieldsEditor(
      page_.model(),
      {.table = &table, .scope = page_.parts().scope, .scale = scale, .services = &page_.parts().services}, [this] {
        // The caption is made after the editor, in add_field_row, so the callback checks that
        // there is one. The visibility test matches the one in add_field_row; change both
        // together, or the caption will differ between a fresh build and a later edit.
        if (add_field_caption_)
          add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                         page_.model().form().custom_fields.empty());
      });
  cells.push_back(custom_fields_);
  cells.push_back(add_field_row());
  auto* group = new ds::ZelviFieldGroup(cells, scale, host);
  group->setObjectName("item_edit_fields");
  column->addWidget(group);
  return host;
}

QWidget* ItemEditFormView::username_cell(const QString& placeholder) {
  const auto& scale = page_.parts().scale;
  const auto& table = page_.table();
  const auto kind = page_.model().kind();
  ds::ZelviInputOptions options;
  options.controller = &page_.username_ctrl();
  options.placeholder = placeholder;
  options.keyboard_type = ds::InputKind::email;
  options.autofill_hints = {"username"};
  options.input_action = ds::InputAction::next;
  options.bare = true;
  // The page receives the controller along with the text, so it knows which input the change came
  // from.
  options.on_changed = [this](const QString& text) { page_.maybe_expand_pasted_blob(text, page_.username_ctrl()); };
  auto* input = new ds::ZelviInput(std::move(options), scale);
  input->setObjectName("item_edit_username");
  return form_cell(form_text(item_username_label(table, kind)), input, scale);
}

QWidget* ItemEditFormView::website_cell() {
  const auto& scale = page_.parts().scale;
  auto* box = new QWidget;
  auto* box_column = new QVBoxLayout(box);
  box_column->setContentsMargins(0, 0, 0, 0);
  box_column->setSpacing(scale.px(4));
  ds::ZelviInputOptions options;
  options.controller = &page_.website_ctrl();
  options.placeholder = form_pick(page_, web_placeholder);
  options.keyboard_type = ds::InputKind::url;
  options.autofill_hints = {"url"};
  options.input_action = ds::InputAction::next;
  options.bare = true;
  options.on_changed = [this](const QString& text) {
    // Text made of spaces alone trims to empty and leaves the missing mark in place. The flag is
    // read first, so the setter runs once when real text arrives and not on each later keystroke.
    if (!text.trimmed().isEmpty() && page_.url_missing()) page_.set_url_missing(false);
  };
  auto* input = new ds::ZelviInput(std::move(options), scale, box);
  input->setObjectName("item_edit_website");
  box_column->addWidget(input);
  website_hint_ = form_note_label(form_pick(page_, website_missing_text), ds::zelvi(this).warning, scale, box);
  website_hint_->setObjectName("item_edit_website_hint");
  box_column->addWidget(website_hint_);
  return form_cell(form_pick(page_, website_text), box, scale);
}

QWidget* ItemEditFormView::totp_cell() {
  const auto& scale = page_.parts().scale;
  auto* totp_box = new QWidget;
  auto* totp_column = new QVBoxLayout(totp_box);
  totp_column->setContentsMargins(0, 0, 0, 0);
  totp_column->setSpacing(scale.px(4));
  ds::ZelviInputOptions totp;
  totp.controller = &page_.totp_ctrl();
  totp.placeholder = form_pick(page_, totp_placeholder_text);
  totp.monospace = true;
  totp.bare = true;
  // The new text itself is not looked at: an edit of whatever kind drops the old error. With no
  // error set, typing skips the refresh.
  totp.on_changed = [this](const QString&) {
    if (page_.model().errors().totp) {
      page_.model().clear_totp_error();
      refresh_errors();
    }
  };
  // The service is an optional function. Without it no button is made and the input is left with
  // no trailing widget.
  if (const auto& services = page_.parts().services; services.scan_totp) {
    // The button starts without a handler because the handler needs a guarded pointer to the
    // button, which exists only once it is built. The set_options call below then passes a
    // complete set again, so a change to the icon, tooltip or size belongs in both places.
    auto* scan = new ds::ZelviIconButton({.icon = ds::ZelviIcons::qr,
                                          .on_pressed = {},
                                          .tooltip = form_pick(page_, scan_qr_text),
                                          .size = ds::ZelviFieldMetrics::action_size},
                                         scale);
    scan->setObjectName("item_edit_totp_scan");
    QPointer<QWidget> anchor(scan);
    // The guard follows the page and not this form, because the scanned text goes to the page's
    // controller. If the cells are rebuilt while the scanner is open, the result still arrives.
    QPointer<ItemEditPage> guard(&page_);
    scan->set_options({.icon = ds::ZelviIcons::qr,
                       .on_pressed =
                           [guard, anchor, scan_totp = services.scan_totp] {
                             if (!guard) return;
                             // The scanner is anchored to the button while it exists, and to the
                             // page otherwise. The service function was copied into the handler,
                             // so the press does not depend on the local reference to the
                             // services.
                             scan_totp(anchor ? anchor.data() : guard.data(), [guard](base::SecretString uri) {
                               if (guard)
                                 guard->totp_ctrl().set_text(
                                     QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size())));
                             });
                           },
                       .tooltip = form_pick(page_, scan_qr_text),
                       .size = ds::ZelviFieldMetrics::action_size});
    // The options are moved into the input just below, so the trailing button has to be in place
    // by now.
    totp.trailing = scan;
  }
  auto* totp_input = new ds::ZelviInput(std::move(totp), scale, totp_box);
  totp_input->setObjectName("item_edit_totp");
  totp_column->addWidget(totp_input);
  totp_note_ = form_note_label(form_pick(page_, totp_hint_text), ds::zelvi(this).text_tertiary, scale, totp_box);
  totp_note_->setObjectName("item_edit_totp_note");
  totp_column->addWidget(totp_note_);
  return form_cell(form_pick(page_, totp_label_text), totp_box, scale);
}

// Puts the password input over its strength box. The input's trailing widget is a small row
// holding the generator button, when that service is set, and the eye button.
QWidget* ItemEditFormView::password_cell() {
  const auto& scale = page_.parts().scale;
  const auto kind = page_.model().kind();
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(6));
  auto* trailing = new QWidget;
  auto* actions = new QHBoxLayout(trailing);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(scale.px(2));
  // The name is a reference here, but the handler captures it by value and so keeps its own copy
  // of the function after this method returns.
  if (const auto& open = page_.parts().services.open_password_generator) {
    auto* gear = new ds::ZelviIconButton(
        {.icon = ds::ZelviIcons::settings, .on_pressed = {}, .tooltip = {}, .size = 28}, scale, trailing);
    gear->setObjectName("item_edit_generator");
    QPointer<QWidget> anchor(gear);
    QPointer<ItemEditPage> guard(&page_);
    gear->set_options(
        {.icon = ds::ZelviIcons::settings,
         .on_pressed =
             [guard, anchor, open] {
               if (!guard) return;
               // The bytes are held in a named local because the string_view passed below points
               // into them; they must last until the call to open has returned. An empty password
               // gives a view of size 0.
               const QByteArray current = guard->password_ctrl().text().toUtf8();
               open(anchor ? anchor.data() : guard.data(),
                    base::SecretString(std::string_view(current.constData(), static_cast<std::size_t>(current.size()))),
                    [guard](base::SecretString value) {
                      // The generated value replaces the whole password. If the page has closed in
                      // the meantime, the value is dropped.
                      if (guard) guard->password_ctrl().set_text(form_secret_text(value));
                    });
             },
         .tooltip = form_pick(page_, generate_text),
         .size = 28});
    actions->addWidget(gear);
  }
  // Read once, so that the icon, the tooltip and the obscuring of the input agree within one
  // build. When the password is shown, the eye offers to hide it.
  const bool shown = page_.show_password();
  auto* eye = new ds::ZelviIconButton({.icon = shown ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye,
                                       .on_pressed = [this] { page_.toggle_show_password(); },
                                       .tooltip = form_pick(page_, shown ? hide_password_text : show_password_text),
                                       .size = 28},
                                      scale, trailing);
  eye->setObjectName("item_edit_password_eye");
  actions->addWidget(eye);
  ds::ZelviInputOptions options;
  options.controller = &page_.password_ctrl();
  options.placeholder = form_pick(page_, password_placeholder_text);
  options.monospace = true;
  options.obscure = !shown;
  options.bare = true;
  options.trailing = trailing;
  auto* input = new ds::ZelviInput(std::move(options), scale, box);
  input->setObjectName("item_edit_password");
  column->addWidget(input);
  // The meter and its hint share one box under the input. The meter starts from the page's current
  // strength, while the hint starts with no text.
  strength_box_ = new QWidget(box);
  strength_box_->setObjectName("item_edit_strength");
  auto* strength_column = new QVBoxLayout(strength_box_);
  strength_column->setContentsMargins(0, 0, 0, 0);
  strength_column->setSpacing(scale.px(4));
  meter_ = new ds::PasswordStrengthMeter(page_.strength(), scale, strength_box_);
  strength_column->addWidget(meter_);
  strength_hint_ = form_note_label({}, ds::zelvi(this).text_tertiary, scale, strength_box_);
  strength_hint_->setObjectName("item_edit_strength_hint");
  strength_column->addWidget(strength_hint_);
  column->addWidget(strength_box_);
  return form_cell(form_text(item_password_label(page_.table(), kind)), box, scale);
}

// Call this after custom_fields_ is set. The button's handler reads both the editor and the
// caption from members at the time of the press, which is why the caption may be created after the
// button.
QWidget* ItemEditFormView::add_field_row() {
  const auto& scale = page_.parts().scale;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(scale.margins(8, 4, 8, 6));
  column->setSpacing(scale.px(2));
  auto* button = new ds::ZelviButton({.label = form_pick(page_, add_field_text),
                                      .on_pressed =
                                          [this] {
                                            custom_fields_->add_field();
                                            // Hidden straight away, as the caption belongs to an
                                            // item that has no custom fields yet.
                                            add_field_caption_->setVisible(false);
                                          },
                                      .variant = ds::ZelviButtonVariant::ghost,
                                      .size = ds::ZelviButtonSize::sm,
                                      .icon = ds::ZelviIcons::plus,
                                      .trailing_icon = std::nullopt,
                                      .expand = true},
                                     scale, box);
  button->setObjectName("item_edit_add_field");
  column->addWidget(button);
  add_field_caption_ =
      form_note_label(form_pick(page_, add_field_caption_text), ds::zelvi(this).text_tertiary, scale, box);
  add_field_caption_->setObjectName("item_edit_add_field_caption");
  // The caption already has its parent here. In Qt, making a parentless widget visible would open
  // it as a window of its own.
  add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                 page_.model().form().custom_fields.empty());
  column->addWidget(add_field_caption_);
  return box;
}
}  // namespace vault_ui::vault
