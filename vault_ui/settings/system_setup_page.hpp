// The system setup page in its two forms: the first-run step under
// "/welcome/macos-setup" (ends with "Enter my vault") and the settings
// sub-page under "/settings/macos-setup" (with the "all set" notice).
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/system_setup_model.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

struct SystemSetupPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  // Keeps a presenter alive for the page (the first-run form's toasts).
  std::shared_ptr<utils::ToastPresenter> owned_toasts;
};

class SystemSetupPage final : public QWidget {
 public:
  SystemSetupPage(SystemSetupPageParts parts, bool first_run, QWidget* parent = nullptr);

  SystemSetupInputs inputs() const;
  void press(SetupStepKind kind);
  void finish();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  utils::ActionView view();

  SystemSetupPageParts parts_;
  bool first_run_;
  bool busy_ = false;
  bool awaiting_ai_ = false;
  QWidget* content_ = nullptr;
  std::vector<app_core::state::Subscription> watches_;
};

// The settings form under the sub-page bar.
QWidget* make_system_setup_page(SystemSetupPageParts parts);

}  // namespace vault_ui::settings
