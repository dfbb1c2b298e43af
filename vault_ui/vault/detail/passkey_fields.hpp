// The passkey block of an item page: the relying party, algorithm,
// credential id and user handle, behind a biometric check when biometric
// unlock is on for this vault.
#pragma once

#include <vector>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"

namespace vault_ui::vault::detail {

class PasskeyFields final : public QWidget {
 public:
  PasskeyFields(ItemDetailServices services, app_core::models::VaultItemPtr item, QWidget* parent = nullptr);
  bool locked() const noexcept { return showing_lock_; }
  bool busy() const noexcept { return busy_; }
  // The locked card's button (null while the details show).
  design_system::ZelviButton* unlock_button() const noexcept { return unlock_button_; }
  void unlock();

 private:
  bool lock_applies() const;
  void rebuild();
  void build_locked(QVBoxLayout& column);
  void build_details(QVBoxLayout& column);

  ItemDetailServices services_;
  app_core::models::VaultItemPtr item_;
  bool unlocked_ = false;
  bool busy_ = false;
  bool showing_lock_ = false;
  QPointer<QWidget> body_;
  design_system::ZelviButton* unlock_button_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::vault::detail
