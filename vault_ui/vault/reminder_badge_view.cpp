/*
 * Lays out the reminder row of a detail pane once, in the constructor, from the content computed
 * for the clock's current time. The row has no refresh of its own, so a later time or a changed
 * item needs a new row.
 */
#include "vault_ui/vault/reminder_badge_view.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "design_system/icons/tile_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;

}  // namespace

ItemReminderRow::ItemReminderRow(app_core::models::VaultItemPtr item, ReminderViewContext context, QWidget* parent)
    : QWidget(parent) {
  setObjectName("item_reminder_row");
  content_ = reminder_row_content(*context.table, *item, context.clock->unix_ms());
  // Without content the row hides itself and returns before it has a layout, leaving content_
  // empty and action_ null, which callers of action() must allow for.
  if (!content_) {
    hide();
    return;
  }
  // The colours come from the parent when there is one, otherwise from the row itself.
  const auto& colors = ds::zelvi(parent ? parent : this);
  const auto& scale = context.scale;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.px(12), scale.px(8), scale.px(12), scale.px(8));
  row->setSpacing(scale.px(8));
  const ds::Argb tint = content_->tint == ReminderTint::danger    ? colors.danger
                        : content_->tint == ReminderTint::warning ? colors.warning
                                                                  : colors.text_secondary;
  auto* icon = new ds::ZelviIcon(ds::ZelviIcons::clock, 14, ds::to_qcolor(tint), scale, this);
  icon->setObjectName("reminder_icon");
  row->addWidget(icon);
  row->addWidget(reminder_label(QString::fromUtf8(context.table->reminder_section()), ds::ZelviText::row_title(colors),
                                scale, this));
  auto* text = reminder_label(QString::fromStdString(content_->text), ds::ZelviText::row_subtitle(colors), scale, this);
  text->setObjectName("reminder_text");
  text->setWordWrap(true);
  // The stretch of 1 gives the spare width to the wrapping text and keeps the action at the end.
  row->addWidget(text, 1);
  if (content_->shows_action) {
    // shows_action implies that the item carries its own reminder, so the button finds it at once
    // and needs no load.
    action_ = new ReminderActionButton(item, false, context, this);
    row->addWidget(action_);
  }
}

}  // namespace vault_ui::vault
