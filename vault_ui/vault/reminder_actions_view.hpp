// ReminderActionButton: "Done" for a recurring reminder, "Update" (and in
// the full form "More" with "Stop reminding") for an expiry reminder, over
// the actions of reminder_actions.hpp; and what the reminder views share.
#pragma once

#include <memory>
#include <optional>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/reminder_actions.hpp"

namespace app_core::services {
class VaultService;
}  // namespace app_core::services

namespace vault_ui::vault {

struct ReminderViewContext {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  const base::Clock* clock = nullptr;
  design_system::Scale scale{};
  std::optional<shell::LayoutMode> layout{};  // none: the window's own
};

// A plain-text label in a text style (outside text never renders as rich text).
QLabel* reminder_label(const QString& text, const design_system::TextStyle& style, const design_system::Scale& scale,
                       QWidget* parent);

// The layout the view's window is in.
shell::LayoutMode reminder_layout_of(const QWidget& view, const ReminderViewContext& context);

// Takes the item service from the scope when made.
class ReminderActionButton : public QWidget {
 public:
  ReminderActionButton(app_core::models::VaultItemPtr item, bool compact, ReminderViewContext context,
                       QWidget* parent = nullptr);

  const std::optional<ItemReminder>& reminder() const noexcept { return reminder_; }
  // Runs the button's main action ("Done" or "Update").
  void press();
  // "More" then "Stop reminding" (full form, expiry reminder).
  void open_more_menu();

 private:
  void build();
  void mark_done(const std::string& text);
  utils::ActionView action_view();

  app_core::models::VaultItemPtr item_;
  bool compact_;
  ReminderViewContext context_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  std::optional<ItemReminder> reminder_;
  app_core::state::Subscription loaded_;
  QWidget* more_ = nullptr;
};

}  // namespace vault_ui::vault
