// The unlock page at "/unlock" and its recovery-key dialog: the views of
// UnlockController and RecoveryResetController.
#pragma once

#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "design_system/animation.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/unlock_controller.hpp"

class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace vault_ui::auth {

// The round biometric button: accent when a tap can unlock, muted otherwise.
class TouchIdButton final : public QAbstractButton {
 public:
  TouchIdButton(const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_active(bool active);
  bool active() const noexcept { return active_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
  bool active_ = false;
};

// The compact square at the end of the password field: a lock, or a
// spinner while busy.
class UnlockAction final : public QAbstractButton {
 public:
  UnlockAction(const QString& label, const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_busy(bool busy);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
  bool busy_ = false;
};

class UnlockPage final : public QWidget, private UnlockView {
 public:
  explicit UnlockPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~UnlockPage() override;

  UnlockController& controller() noexcept { return *controller_; }
  design_system::ZelviInput* password_input() const noexcept { return password_; }
  QWidget* field_group() const noexcept { return field_group_; }
  HintBubble* hint_bubble() const noexcept { return bubble_; }
  TouchIdButton* biometric_button() const noexcept { return touch_id_; }
  double shown_shake_offset() const noexcept { return shake_now_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString password_text() const override;
  void clear_password() override;
  void focus_password() override;
  void shake() override;
  void refresh() override;
  void toast(const std::string& message, design_system::ToastTone tone, design_system::ZelviIcons icon) override;
  RecoveryFuture open_recovery_dialog() override;

  void build();
  // The gap between the product name and the field: while the hint bubble
  // shows, as high as the bubble needs, so it covers neither name nor logo.
  void make_room_for_bubble();
  void place_bubble();
  void apply_shake(double offset);

  AuthPageContext context_;
  std::unique_ptr<UnlockController> controller_;
  design_system::AnimationScope* motion_ = nullptr;
  Reveals reveals_;
  QWidget* column_ = nullptr;
  QWidget* field_group_ = nullptr;
  QWidget* field_holder_ = nullptr;
  QSpacerItem* bubble_room_ = nullptr;
  QWidget* error_outline_ = nullptr;
  design_system::ZelviInput* password_ = nullptr;
  UnlockAction* action_ = nullptr;
  HintBubble* bubble_ = nullptr;
  QVBoxLayout* notice_slot_ = nullptr;
  QWidget* notice_ = nullptr;
  std::optional<NoticeCard> notice_shown_;
  QLabel* error_ = nullptr;
  QWidget* recovery_link_ = nullptr;
  QLabel* due_text_ = nullptr;
  QWidget* or_row_ = nullptr;
  TouchIdButton* touch_id_ = nullptr;
  std::optional<design_system::Animation> shake_;
  double shake_now_ = 0;
  bool first_frame_done_ = false;
};

// The recovery-key reset over the unlock page's window: a press outside or
// Escape closes it without a result.
class RecoveryResetDialog final : public design_system::Overlay, private RecoveryView {
 public:
  RecoveryResetDialog(QWidget& host, const AuthPageContext& context);
  ~RecoveryResetDialog() override;

  RecoveryFuture result() const { return promise_.future(); }
  RecoveryResetController& controller() noexcept { return *controller_; }
  design_system::ZelviInput* key_input() const noexcept { return key_; }
  design_system::ZelviInput* new_input() const noexcept { return new_password_; }
  design_system::ZelviInput* confirm_input() const noexcept { return confirmation_; }
  void submit();

 private:
  void close_with(RecoveryOutcome outcome) override;
  void refresh() override;
  design_system::ConfirmFuture confirm_erase() override;

  AuthPageContext context_;
  app_core::async::Promise<RecoveryOutcome, std::monostate> promise_;
  std::unique_ptr<RecoveryResetController> controller_;
  design_system::ZelviInput* key_ = nullptr;
  design_system::ZelviInput* new_password_ = nullptr;
  design_system::ZelviInput* confirmation_ = nullptr;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* submit_button_ = nullptr;
  design_system::ZelviButton* cancel_button_ = nullptr;
  bool closed_ = false;
};

// The erase confirmation both the dialog and the restore page ask.
design_system::ConfirmFuture confirm_erase_local(QWidget& context, const app_core::l10n::AppLocalizations& table,
                                                 const design_system::Scale& scale);

}  // namespace vault_ui::auth
