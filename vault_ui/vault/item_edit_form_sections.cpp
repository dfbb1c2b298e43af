/*
 * Builds the form's lower sections and binds them to the page's state. Notes and tags go through
 * padded_section, which supplies the header and padding and lets a callback make the content. The
 * reminder lays out its own column instead. The tag editor, the reminder section and its cells are
 * kept in members so the form can reach them after the build.
 */
#include "vault_ui/vault/item_edit_form.hpp"

#include <QVBoxLayout>
#include <utility>

#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/vault/item_edit_form_parts.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/reminder_cells.hpp"
#include "vault_ui/vault/tag_editor.hpp"

// The sections under the fields: notes, tags and the reminder.
namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

namespace {

// A section under the fields: its header, then what `fill` makes in the
// padded holder, in a field group.
QWidget* padded_section(const char* name, const QString& title, const ds::Scale& scale,
                        const std::function<QWidget*(QWidget* holder)>& fill) {
  auto* section = new QWidget;
  section->setObjectName(name);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ds::ZelviFieldSectionHeader(title, nullptr, scale, section));
  auto* holder = new QWidget;
  auto* padding = new QVBoxLayout(holder);
  padding->setContentsMargins(scale.margins(16, 11, 16, 11));
  // The callback runs here, before the function returns, so the callers' lambdas may capture their
  // locals by reference. It receives the holder to use as the parent of what it makes.
  padding->addWidget(fill(holder));
  column->addWidget(new ds::ZelviFieldGroup({holder}, scale, section));
  return section;
}

}  // namespace

QWidget* ItemEditFormView::notes_section() {
  const auto& scale = page_.parts().scale;
  // A secure note is mostly its notes, so the input gets 10 to 40 lines there against 3 to 16 for
  // other kinds.
  const bool note = page_.model().kind() == ItemKind::SecureNote;
  return padded_section("item_edit_notes_section", form_pick(page_, notes_text), scale, [&](QWidget* holder) {
    ds::ZelviInputOptions options;
    options.controller = &page_.notes_ctrl();
    options.placeholder = form_pick(page_, notes_placeholder_text);
    options.keyboard_type = ds::InputKind::multiline;
    options.capitalization = ds::TextCapitalization::sentences;
    options.autocorrect = true;
    options.bare = true;
    options.min_lines = note ? 10 : 3;
    options.max_lines = note ? 40 : 16;
    auto* input = new ds::ZelviInput(std::move(options), scale, holder);
    input->setObjectName("item_edit_notes");
    return input;
  });
}

QWidget* ItemEditFormView::tags_section() {
  const auto& scale = page_.parts().scale;
  return padded_section("item_edit_tags_section", form_pick(page_, tags_text), scale, [&](QWidget* holder) {
    // The editor works on the page's model directly, so there is no controller to bind as there is
    // for the notes.
    tags_ = new TagEditor(page_.model(), page_.table(), {}, scale, holder);
    return tags_;
  });
}

// Skips padded_section, so the reminder cells sit in the column without the 16 and 11 margins that
// notes and tags get.
QWidget* ItemEditFormView::reminder_block() {
  const auto& scale = page_.parts().scale;
  reminder_section_ = new QWidget;
  reminder_section_->setObjectName("item_edit_reminder_section");
  auto* column = new QVBoxLayout(reminder_section_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(
      new ds::ZelviFieldSectionHeader(form_pick(page_, reminder_text), nullptr, scale, reminder_section_));
  // The cells edit the page's reminder draft, the same one that a picked expiry date updates. The
  // clock is taken through the timers pointer, which must be set before this runs.
  reminder_cells_ = new ReminderCells(
      page_.reminder_draft(),
      {.scope = page_.parts().scope, .table = &page_.table(), .clock = &page_.parts().timers->clock(), .scale = scale},
      reminder_section_);
  column->addWidget(reminder_cells_);
  return reminder_section_;
}
}  // namespace vault_ui::vault
