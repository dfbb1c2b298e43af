// The main window's root view: the page of the router's current location
// (the sign-in pages, the onboarding and unlock ones inside the sign-in
// frame; the screens not built yet show as placeholders naming their
// route), the theme and the
// window title of the UI language, the toasts, and the user activity that
// keeps auto-lock from firing while unlocked.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/app_notice_source.hpp"
#include "apps/orbalen/main/root_view_reactions.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/settings/feedback_form.hpp"
#include "vault_ui/vault/home/vault_routes.hpp"

namespace platform::desktop {
class ChannelHub;
}

namespace vault_ui::shell {
class MainShell;
}

namespace apps::orbalen {

// Every mouse press, wheel turn and key press anywhere in the application
// restarts the idle timer while the vault is unlocked; no event is consumed.
class UserActivityFilter final : public QObject {
 public:
  UserActivityFilter(app_core::state::Scope& scope, std::function<void()> poke, QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app_core::state::Scope& scope_;
  std::function<void()> poke_;
};

// Whether the desktop asks for a dark colour scheme
// (org.freedesktop.appearance "color-scheme" over the settings portal);
// false when nobody answers.
// The close of the root's window asks the pages that guard against being
// left (an editor with unsaved changes) first; the window closes only
// once they all agreed. A second close while they ask waits for that answer.
class WindowCloseGuard final : public QObject {
 public:
  WindowCloseGuard(app_core::state::Scope& scope, QWidget& root, QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool asking() const noexcept { return asking_; }

 private:
  app_core::state::Scope& scope_;
  QPointer<QWidget> root_;
  bool asking_ = false;
  bool passing_ = false;
};

bool desktop_prefers_dark();
design_system::Brightness brightness_for(app_core::services::ThemeMode mode, const std::function<bool()>& system_dark);

class RootView final : public QWidget {
 public:
  // Reads the router (built at this first read) and follows its location.
  RootView(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers, QWidget* parent = nullptr);
  ~RootView() override;

  QString page_name() const { return page_name_; }
  // The engine's scope the root shows, for checks of what the engine bound.
  app_core::state::Scope& scope() const noexcept { return scope_; }
  QWidget* page() const noexcept { return page_; }
  // The window that shows the root's dialogs and toasts, in the UI language.
  std::optional<RootContext> root_context();
  // How "system" is read (the desktop's setting by default).
  void set_system_dark_query(std::function<bool()> query);
  // The host's channels, through which sign-in pages ask for a window size.
  void set_channel_hub(platform::desktop::ChannelHub* hub) noexcept { hub_ = hub; }
  // The window's zoom: every page is built at its scale.
  design_system::Zoom& zoom() noexcept { return zoom_; }
  // The feedback page's captcha step and submission.
  void set_feedback_parts(std::function<std::optional<vault_ui::settings::FeedbackFormParts>(QWidget&)> parts) {
    feedback_parts_ = std::move(parts);
  }
  // The shell around the shell routes' pages, none on the other pages.
  vault_ui::shell::MainShell* shell() const noexcept { return shell_; }

 private:
  void show_page(const shell::RouteMatch& match);
  // While the unlock page waits for the password, the home page is made
  // ahead (see make_prepared_home_page); never beside an unlock under way.
  void prepare_home_later(QPointer<QWidget> unlock_page);
  vault_ui::vault::home::VaultRouteContext vault_route_context();
  void apply_theme();
  void apply_language();
  void apply_zoom();
  // Every lock, however it came: nothing of the vault stays over the sign-in page.
  void close_vault_layers();

  app_core::state::Scope& scope_;
  app_core::time::TimerScheduler& timers_;
  platform::desktop::ChannelHub* hub_ = nullptr;
  std::function<std::optional<vault_ui::settings::FeedbackFormParts>(QWidget&)> feedback_parts_;
  design_system::Zoom zoom_;
  vault_ui::shell::MainShell* shell_ = nullptr;
  std::shared_ptr<shell::AppRouter> router_;
  QWidget* page_ = nullptr;
  QString page_name_;
  // Made while the unlock page showed; taken by the home route that follows
  // it, gone with any other page (made at the zoom and language then).
  QPointer<QWidget> prepared_home_;
  std::unique_ptr<design_system::ToastManager> toasts_;
  std::unique_ptr<vault_ui::utils::ToastPresenter> toast_presenter_;
  std::function<bool()> system_dark_ = desktop_prefers_dark;
  std::vector<app_core::state::Subscription> subscriptions_;
  QPointer<UserActivityFilter> activity_;
  QPointer<WindowCloseGuard> close_guard_;
  // The notice above the vault home's list.
  std::shared_ptr<ScopeNoticeSource> notices_;
};

}  // namespace apps::orbalen
