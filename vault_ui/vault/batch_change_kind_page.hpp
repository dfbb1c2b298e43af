// The bulk kind change page ("/settings/batch-change-kind"): search the
// vault's items, tick some, pick the new kind, confirm, and watch the run.
// Rows are painted by one delegate over a model (vaults hold thousands of
// items); the rules live in BatchKindPageState and change_kind_in_batch.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/models/item_kind.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/batch_change_kind.hpp"
#include "vault_ui/vault/batch_change_kind_state.hpp"

class QLabel;
class QListView;
class QProgressBar;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviCheckbox;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::settings {
class SettingsSubPageBar;
}

namespace vault_ui::vault {

using KindChoice = app_core::async::Future<std::optional<app_core::models::ItemKind>, std::monostate>;

struct BatchChangeKindPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  router::Navigator* navigator = nullptr;
  design_system::Scale scale{};
  // The kind menu at the "Change to…" button and the confirmation; the
  // adaptive menu and the design system's dialog when not given.
  std::function<KindChoice(QWidget& anchor)> choose_kind;
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm;
};

class BatchKindRowsModel final : public QAbstractListModel {
 public:
  BatchKindRowsModel(const BatchKindPageState& state, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void reset_rows();
  const BatchKindPageState& state() const noexcept { return state_; }

 private:
  const BatchKindPageState& state_;
};

class BatchKindRowDelegate final : public QStyledItemDelegate {
 public:
  BatchKindRowDelegate(const app_core::l10n::AppLocalizations& table, const design_system::Scale& scale,
                       QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const app_core::l10n::AppLocalizations& table_;
  design_system::Scale scale_;
};

// Takes the item service from the scope when made.
class BatchChangeKindPage final : public QWidget {
 public:
  explicit BatchChangeKindPage(BatchChangeKindPageParts parts, QWidget* parent = nullptr);
  ~BatchChangeKindPage() override;

  const BatchKindPageState& state() const noexcept { return state_; }
  design_system::ZelviInput* search() const noexcept { return search_; }
  design_system::ZelviCheckbox* select_all() const noexcept { return select_all_; }
  design_system::ZelviButton* change_button() const noexcept { return change_; }
  QListView* list_view() const noexcept { return list_; }
  QLabel* empty_label() const noexcept { return empty_; }
  QLabel* status_label() const noexcept { return status_; }
  QProgressBar* progress_bar() const noexcept { return progress_; }
  settings::SettingsSubPageBar* bar() const noexcept { return bar_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void refresh();
  void refresh_rows();
  void rebuild_select_all();
  void choose_and_run();
  void confirm_and_run(app_core::models::ItemKind kind);
  void run(app_core::models::ItemKind kind, std::vector<app_core::models::VaultItemPtr> items);
  void finished(app_core::models::ItemKind kind, const app_core::services::Task<BatchKindResult>::Result& result);
  void leave();

  BatchChangeKindPageParts parts_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  const app_core::l10n::AppLocalizations& table_;
  BatchKindPageState state_;
  app_core::state::Subscription items_subscription_;
  std::unique_ptr<BatchKindRowsModel> model_;
  settings::SettingsSubPageBar* bar_ = nullptr;
  design_system::ZelviInput* search_ = nullptr;
  QVBoxLayout* select_all_slot_ = nullptr;
  design_system::ZelviCheckbox* select_all_ = nullptr;
  int select_all_count_ = -1;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  design_system::ZelviButton* change_ = nullptr;
};

// The page as the route builds it: the scope's vault service, locale,
// navigator and the given toasts.
QWidget* make_batch_change_kind_page(app_core::state::Scope& scope, utils::ToastPresenter* toasts,
                                     const design_system::Scale& scale = design_system::Scale());

}  // namespace vault_ui::vault
