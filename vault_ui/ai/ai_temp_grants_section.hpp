// The temporary AI grants ("Allowed until locked"): a header with "Revoke
// all", the caption and one row per grant with "Take back". Takes no room
// at all while there are no grants.
#pragma once

#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace design_system {
class ZelviButton;
}

namespace vault_ui::ai {

struct TempGrantsInset {
  double top = 0;
  double bottom = 0;
};

class AiTempGrantsSection : public QWidget {
 public:
  AiTempGrantsSection(app_core::state::Scope& scope, utils::ToastPresenter* toasts, TempGrantsInset inset,
                      const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  int rows() const noexcept { return static_cast<int>(take_back_.size()); }
  design_system::ZelviButton* revoke_all() const noexcept { return revoke_all_; }
  const std::vector<design_system::ZelviButton*>& take_back_buttons() const noexcept { return take_back_; }

 private:
  void rebuild();

  app_core::state::Scope& scope_;
  utils::ToastPresenter* toasts_;
  TempGrantsInset inset_;
  design_system::Scale scale_;
  QVBoxLayout* column_ = nullptr;
  design_system::ZelviButton* revoke_all_ = nullptr;
  std::vector<design_system::ZelviButton*> take_back_;
  std::vector<app_core::state::Subscription> watches_;
};

}  // namespace vault_ui::ai
