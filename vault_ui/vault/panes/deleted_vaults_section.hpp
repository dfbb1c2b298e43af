// The deleted vaults in the trash view: a heading and one row per vault
// with its item count and deletion date, "Restore" and a permanent delete.
// It takes no space while the list loads, failed or is empty.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMargins>
#include <QWidget>

#include "app_core/services/vault_info_service.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "vault_ui/vault/panes/deleted_vault_flow.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"

namespace design_system {
class ZelviButton;
class ZelviIconButton;
}  // namespace design_system

namespace vault_ui::vault::panes {

struct DeletedVaultsParts {
  PaneParts pane{};
  QMargins inset{};  // logical pixels
  // The confirmation dialog; the design system's when not given.
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm{};
  // The presence check; the biometric guard when not given.
  std::function<app_core::services::Task<bool>(const std::string& reason)> verify{};
};

class DeletedVaultRow final : public QWidget {
 public:
  DeletedVaultRow(const DeletedVaultsParts& parts, app_core::services::DeletedVaultEntry entry, QWidget* parent);
  const app_core::services::DeletedVaultEntry& entry() const noexcept { return entry_; }
  design_system::ZelviButton* restore_button() const noexcept { return restore_; }
  design_system::ZelviIconButton* purge_button() const noexcept { return purge_; }
  void restore();
  void purge();
  void set_busy(bool busy);

 private:
  DeletedVaultRowFlow flow();

  const DeletedVaultsParts& parts_;
  app_core::services::DeletedVaultEntry entry_;
  design_system::ZelviButton* restore_ = nullptr;
  design_system::ZelviIconButton* purge_ = nullptr;
};

class DeletedVaultsSection final : public QWidget {
 public:
  explicit DeletedVaultsSection(DeletedVaultsParts parts, QWidget* parent = nullptr);
  const std::vector<DeletedVaultRow*>& rows() const noexcept { return rows_; }

 private:
  void rebuild();

  DeletedVaultsParts parts_;
  std::vector<DeletedVaultRow*> rows_;
  QWidget* body_ = nullptr;
  app_core::state::Subscription subscription_;
};

}  // namespace vault_ui::vault::panes
