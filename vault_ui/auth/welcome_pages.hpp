// The welcome page at "/welcome" and the restore page at "/restore".
#pragma once

#include <memory>

#include <QWidget>

#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/restore_controller.hpp"

class QLabel;

namespace vault_ui::auth {

// In logical pixels; stacked_buttons() scales it, and both pages share it so their button columns
// match.
inline constexpr int welcome_button_column_width = 300;

// Holds no state that changes with use: the widgets are built once and the accessors only hand
// them out.
class WelcomePage final : public QWidget {
 public:
  explicit WelcomePage(const AuthPageContext& context, QWidget* parent = nullptr);
  design_system::ZelviButton* create_button() const noexcept { return create_; }
  design_system::ZelviButton* join_button() const noexcept { return join_; }
  QWidget* button_column() const noexcept { return buttons_; }

 private:
  // A copy of the context, but the objects its pointers name are shared and must outlive the page.
  AuthPageContext context_;
  Reveals reveals_;
  QWidget* buttons_ = nullptr;
  design_system::ZelviButton* create_ = nullptr;
  design_system::ZelviButton* join_ = nullptr;
};

// The view interface is a private base, so callers outside cannot use the page as a RestoreView;
// the controller gets that reference from the constructor.
class RestoreAccountPage final : public QWidget, private RestoreView {
 public:
  explicit RestoreAccountPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~RestoreAccountPage() override;

  // Valid from construction until the destructor starts, which resets the controller.
  RestoreController& controller() noexcept { return *controller_; }
  design_system::ZelviButton* restore_button() const noexcept { return restore_; }
  design_system::ZelviButton* create_button() const noexcept { return create_; }
  QWidget* erase_link() const noexcept { return erase_; }
  QWidget* fingerprint_pill() const noexcept { return pill_; }
  // Returns an empty string while the pill is hidden.
  QString fingerprint_text() const;

 private:
  void refresh() override;
  design_system::ConfirmFuture confirm_erase() override;
  void toast(const std::string& message) override;
  void toast_error(const std::string& message) override;

  AuthPageContext context_;
  // Refers back to this page as its view, so it must never outlive it.
  std::unique_ptr<RestoreController> controller_;
  QWidget* pill_ = nullptr;
  QLabel* pill_text_ = nullptr;
  design_system::ZelviButton* restore_ = nullptr;
  design_system::ZelviButton* create_ = nullptr;
  QWidget* erase_ = nullptr;
};

}  // namespace vault_ui::auth
