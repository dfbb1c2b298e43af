// The trash and archive page of the narrow layout ("trash" and "archived"
// under the settings): the sub-page bar, in the trash the "Empty" button
// and the deleted vaults, and the rows with their actions or the empty
// state. It keeps no state: every change of the item list or the deleted
// vaults rebuilds it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "vault_ui/mobile/trash_archive_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace design_system {
class ToastManager;
class ZelviButton;
}  // namespace design_system

namespace vault_ui::router {
class Navigator;
}

namespace vault_ui::mobile {

struct ManagePageParts {
  app_core::state::Scope* scope = nullptr;
  ManageMode mode = ManageMode::trash;
  design_system::Scale scale{};
  router::Navigator* navigator = nullptr;  // the bar's back; the scope's when not given
  utils::ToastPresenter* toasts = nullptr;
  // Toasts with their own tone and icon; the presenter's when not given.
  design_system::ToastManager* toast_manager = nullptr;
  // The confirmation dialog; the design system's when not given.
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm{};
};

class ManageRow;

class MobileManagePage : public QWidget {
 public:
  explicit MobileManagePage(ManagePageParts parts, QWidget* parent = nullptr);

  ManageMode mode() const noexcept { return parts_.mode; }
  ManageContent content() const noexcept { return content_; }
  design_system::ZelviButton* empty_button() const noexcept { return empty_button_; }
  bool empty_button_shown() const { return empty_row_ != nullptr && !empty_row_->isHidden(); }
  const std::vector<ManageRow*>& rows() const noexcept { return rows_; }
  QWidget* deleted_vaults() const noexcept { return deleted_; }
  ManageActions actions();

 private:
  void rebuild();
  const app_core::l10n::AppLocalizations& texts() const;

  ManagePageParts parts_;
  QVBoxLayout* column_ = nullptr;
  QWidget* empty_row_ = nullptr;
  design_system::ZelviButton* empty_button_ = nullptr;
  QWidget* deleted_ = nullptr;
  QWidget* body_ = nullptr;
  std::vector<ManageRow*> rows_;
  ManageContent content_ = ManageContent::empty;
  std::vector<app_core::state::Subscription> watches_;
};

// One listed item on its card: icon, title (with "AI"), subtitle, actions.
class ManageRow : public QWidget {
 public:
  ManageRow(app_core::models::VaultItemPtr item, ManageMode mode, bool ai_badge,
            const app_core::l10n::AppLocalizations& texts, std::function<void()> on_restore,
            std::function<void()> on_delete, const design_system::Scale& scale, QWidget* parent = nullptr);
  const app_core::models::VaultItem& item() const noexcept { return *item_; }
  QWidget* restore_action() const noexcept { return restore_; }
  QWidget* delete_action() const noexcept { return delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app_core::models::VaultItemPtr item_;
  design_system::Scale scale_;
  QWidget* restore_ = nullptr;
  QWidget* delete_ = nullptr;
};

// The page as the router builds it for "trash" and "archived".
QWidget* make_manage_page(ManagePageParts parts, QWidget* parent);

}  // namespace vault_ui::mobile
