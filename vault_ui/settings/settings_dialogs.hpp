// The dialogs the settings open: the command-line dialog, the master
// password change and the about dialog, each a modal layer over the window
// (a child widget, so an offscreen grab shows it) with a card at most a
// given width that scrolls when the window is short.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/overlay.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/modal_routes.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/settings/master_password_flow.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace design_system {
class ZelviButton;
class ZelviInput;
class TextController;
}  // namespace design_system

namespace vault_ui::update {
class UpdateRunner;
}

namespace vault_ui::settings {

inline constexpr int cli_dialog_max_width = 460;
inline constexpr int password_dialog_max_width = 380;
inline constexpr int about_dialog_max_width = 380;

class DialogFrame : public design_system::Overlay {
 public:
  DialogFrame(QWidget& host, int max_width, const design_system::Scale& scale, app_core::state::Scope* scope);
  ~DialogFrame() override;

  QVBoxLayout& content() const noexcept { return *content_; }
  QHBoxLayout& actions() const noexcept { return *actions_; }
  // Lines just above the buttons, outside the scrolling content.
  QVBoxLayout& footer() const noexcept { return *footer_; }
  QWidget& panel() const noexcept { return *panel_; }
  // A tap outside the card closes it (default true).
  void set_dismiss_outside(bool dismiss) noexcept { dismiss_outside_ = dismiss; }
  // Asked before Escape or a tap outside closes the dialog.
  void set_may_close(std::function<bool()> may_close) { may_close_ = std::move(may_close); }
  void on_closed(std::function<void()> closed) { on_closed_ = std::move(closed); }
  // Closes now (whatever may_close says).
  void finish();
  // A dialog whose second step is wider than its first.
  void set_max_width(int max_width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void request_close();
  void place();

  int max_width_;
  design_system::Scale scale_;
  router::ModalRouteHold hold_;
  QWidget* panel_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* actions_ = nullptr;
  QVBoxLayout* footer_ = nullptr;
  QVBoxLayout* bottom_ = nullptr;  // the footer over the actions
  bool dismiss_outside_ = true;
  bool finished_ = false;
  bool placing_ = false;
  std::function<bool()> may_close_;
  std::function<void()> on_closed_;
};

struct DialogContext {
  QWidget* host = nullptr;  // the window the dialog covers
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
};

// The command-line dialog; `cli_path` is the program found beside the app.
// Its copy buttons put exactly their box's text on the plain clipboard.
app_core::services::Task<void> show_cli_setup(const DialogContext& context, const std::optional<std::string>& cli_path,
                                              std::function<void(const QString&)> copy);

class MasterPasswordDialog final : public QWidget {
 public:
  MasterPasswordDialog(DialogFrame& frame, const DialogContext& context,
                       std::function<void(std::optional<auth::UnlockNotice>)> done);
  ~MasterPasswordDialog() override;

  MasterPasswordChange& change() noexcept { return *change_; }
  design_system::ZelviInput* current_field() const noexcept { return current_; }
  design_system::ZelviInput* next_field() const noexcept { return next_; }
  design_system::ZelviInput* confirm_field() const noexcept { return confirm_; }
  design_system::ZelviButton* submit_button() const noexcept { return submit_; }
  design_system::ZelviButton* cancel_button() const noexcept { return cancel_; }
  void cancel();

 private:
  void refresh();
  void wipe_fields();

  DialogFrame& frame_;
  DialogContext context_;
  std::function<void(std::optional<auth::UnlockNotice>)> done_;
  std::unique_ptr<MasterPasswordChange> change_;
  design_system::ZelviInput* current_ = nullptr;
  design_system::ZelviInput* next_ = nullptr;
  design_system::ZelviInput* confirm_ = nullptr;
  design_system::ZelviButton* submit_ = nullptr;
  design_system::ZelviButton* cancel_ = nullptr;
  QWidget* rotate_row_ = nullptr;
  QWidget* error_ = nullptr;
  QWidget* working_note_ = nullptr;
  bool answered_ = false;
};

// The change dialog; completes with the notice, or none when cancelled.
app_core::async::Future<std::optional<auth::UnlockNotice>, app_core::services::ServiceError>
show_change_master_password(const DialogContext& context);

struct AboutParts {
  std::shared_ptr<utils::UrlLauncher> launcher;
  std::function<void(const QString&)> copy;
  // Runs after the dialog has closed, from a context that outlives it.
  std::function<void(const app_core::services::LatestRelease&)> open_update;
  std::function<void()> open_poster;
  std::function<void()> open_feedback;
};

class AboutDialog final : public QWidget {
 public:
  AboutDialog(DialogFrame& frame, const DialogContext& context, std::string version, AboutParts parts);
  ~AboutDialog() override;

  AboutController& controller() noexcept { return *controller_; }
  // The update button's action at this moment (also the version line's).
  void press_update();
  void refresh();

 private:
  DialogFrame& frame_;
  DialogContext context_;
  std::string version_;
  AboutParts parts_;
  std::unique_ptr<AboutController> controller_;
  QVBoxLayout* update_slot_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
};

app_core::services::Task<void> show_about(const DialogContext& context, std::string version, AboutParts parts);

// The about dialog as the settings list and the sync page open it, for the
// running version: the update dialog opens from `root` once it closed, and
// feedback goes through the navigator. False (nothing shown) while the
// version is not known yet.
struct AboutOpening {
  QPointer<QWidget> root;
  std::shared_ptr<utils::UrlLauncher> launcher;
  std::function<void(const QString&)> copy;
  std::shared_ptr<update::UpdateRunner> update_runner;
  std::function<void()> open_poster;
};
bool open_about_dialog(const DialogContext& context, AboutOpening opening);

}  // namespace vault_ui::settings
