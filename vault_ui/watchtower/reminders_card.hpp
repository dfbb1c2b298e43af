// RemindersCard: the "To do" card at the top of the security pages, with
// the notifications banner above it while permission is definitely off,
// one row per due reminder (icon, title, status, compact action), a tap
// opening the item and a long press offering "Stop reminding" for an
// expiry reminder. Rebuilt from the due list and the permission.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/vault/reminder_actions_view.hpp"

namespace vault_ui::watchtower {

// One due item of the card: a tap opens it, a long press (expiry
// reminders) offers "Stop reminding". Keyed "remind-" + the item's id.
// Takes the item service from the scope when made.
class RemindersCardRow : public QWidget {
 public:
  RemindersCardRow(app_core::models::VaultItemPtr item, bool is_last, vault::ReminderViewContext context,
                   QWidget* parent);

  void open();
  // Opens the "Stop reminding" sheet; true when it did.
  bool long_press();
  vault::ReminderActionButton& action() const noexcept { return *action_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  app_core::models::VaultItemPtr item_;
  bool is_last_;
  vault::ReminderViewContext context_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  vault::ReminderActionButton* action_ = nullptr;
  QTimer press_;
  bool long_pressed_ = false;
};

class RemindersCard : public QWidget {
 public:
  // `turn_on_notifications` runs the user-initiated permission request;
  // when empty the card runs it itself (the nudge, then the platform).
  RemindersCard(vault::ReminderViewContext context, std::function<void()> turn_on_notifications,
                QWidget* parent = nullptr);

  bool shows_banner() const noexcept { return banner_ != nullptr; }
  QWidget* banner() const noexcept { return banner_; }
  const std::vector<QWidget*>& rows() const noexcept { return rows_; }

 private:
  void rebuild();

  vault::ReminderViewContext context_;
  std::function<void()> turn_on_notifications_;
  app_core::state::Subscription due_;
  app_core::state::Subscription permission_;
  QWidget* banner_ = nullptr;
  std::vector<QWidget*> rows_;
};

}  // namespace vault_ui::watchtower
