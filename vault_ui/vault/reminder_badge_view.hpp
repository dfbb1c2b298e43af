// ItemReminderRow: the reminder line of the detail panes (a tinted clock,
// "Reminder", what, when and the note, and the action button while due).
#pragma once

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "vault_ui/vault/reminder_actions_view.hpp"
#include "vault_ui/vault/reminder_badge.hpp"

namespace vault_ui::vault {

class ItemReminderRow : public QWidget {
 public:
  ItemReminderRow(app_core::models::VaultItemPtr item, ReminderViewContext context, QWidget* parent = nullptr);

  const std::optional<ReminderRowContent>& content() const noexcept { return content_; }
  ReminderActionButton* action() const noexcept { return action_; }

 private:
  std::optional<ReminderRowContent> content_;
  ReminderActionButton* action_ = nullptr;
};

}  // namespace vault_ui::vault
