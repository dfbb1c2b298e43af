// The create-master-password page at "/welcome/create": the view of
// CreateController, in the tall window while it shows.
#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/create_controller.hpp"

class QLabel;

namespace vault_ui::auth {

// CreateView is a private base, so outside code cannot call refresh(), confirm_create() or
// clear_fields() through the page; the controller can, by the reference the constructor gives it.
class CreateMasterPasswordPage final : public QWidget, private CreateView {
 public:
  // The context is copied, but scope, timers and table are used through its pointers without a
  // check: they must not be null and must outlive the page. Only the hub may be null.
  explicit CreateMasterPasswordPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~CreateMasterPasswordPage() override;

  CreateController& controller() noexcept { return *controller_; }
  design_system::ZelviInput* password_input() const noexcept { return password_; }
  design_system::ZelviInput* confirmation_input() const noexcept { return confirmation_; }
  design_system::ZelviInput* hint_input() const noexcept { return hint_; }
  design_system::ZelviButton* create_button() const noexcept { return button_; }
  QWidget* meter() const noexcept { return meter_; }
  // The text last set by refresh(): empty for an empty password field.
  QString meter_label() const;
  // Empty while the controller has no error.
  QString error_text() const;
  void submit();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh() override;
  design_system::ConfirmFuture confirm_create() override;
  void clear_fields() override;

  void build();
  void toggle_shown(design_system::ZelviInput& input, bool& shown, design_system::ZelviIconButton& eye);

  AuthPageContext context_;
  std::unique_ptr<CreateController> controller_;
  Reveals reveals_;
  // The widget pointers are null until build() runs. The widgets belong to the Qt tree under the
  // page, so nothing here deletes them.
  design_system::ZelviInput* password_ = nullptr;
  design_system::ZelviInput* confirmation_ = nullptr;
  design_system::ZelviInput* hint_ = nullptr;
  design_system::ZelviIconButton* eye_password_ = nullptr;
  design_system::ZelviIconButton* eye_confirmation_ = nullptr;
  // The eye buttons' handlers hold references to these two flags.
  bool password_shown_ = false;
  bool confirmation_shown_ = false;
  QWidget* meter_ = nullptr;
  QWidget* meter_dot_ = nullptr;
  QLabel* meter_text_ = nullptr;
  QWidget* error_row_ = nullptr;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* button_ = nullptr;
  // Empty until the page is first hidden.
  std::optional<bool> unlocked_when_left_;
};

}  // namespace vault_ui::auth
