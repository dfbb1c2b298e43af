// The frame of every page inside the shell routes: on a wide window the
// desktop sidebar beside the page and the keyboard commands over both; on
// a narrow one the page alone, with /settings, /watchtower and /generator
// handed to the narrow home's tabs. It also answers three app-wide events
// (a changed sync target, removal from a shared vault, a master password
// changed elsewhere) and runs the shell's start steps when it is made and
// when the application resumes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/shell/main_shell_start.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QHBoxLayout;

namespace vault_ui::shell {

class DesktopSidebar;

// What the toast says when this user was removed from a shared vault, and
// for how long: the titles of the changes made here that went with the copy.
struct RemovalNotice {
  std::string text;
  std::chrono::milliseconds shown_for{};
};
RemovalNotice removed_from_shared_vault_notice(const app_core::l10n::AppLocalizations& table,
                                               const std::vector<std::string>& unsynced_titles);

// The narrow home's tab for a desktop route, none for other locations.
std::optional<std::string> narrow_tab_for(const std::string& location);

struct MainShellParts {
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
};

class MainShell final : public QWidget {
 public:
  // `location` is the current path without its query.
  MainShell(MainShellParts parts, QWidget* page, std::string location, QWidget* parent = nullptr);
  ~MainShell() override;

  // The next page of a shell route (the shell, its history and focus stay).
  void set_page(QWidget* page, std::string location);
  void set_scale(const design_system::Scale& scale);

  QWidget* page() const noexcept { return page_; }
  const std::string& location() const noexcept { return location_; }
  LayoutMode mode() const;
  // None on a narrow window or while the sidebar is collapsed.
  DesktopSidebar* sidebar() const noexcept { return sidebar_; }
  DesktopShortcuts& shortcuts() noexcept { return *shortcuts_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void arrange();
  void hand_narrow_route_to_tabs();
  void listen_to_app_events();
  void on_shared_vault_removed();

  MainShellParts parts_;
  QPointer<QWidget> page_;
  std::string location_;
  QHBoxLayout* row_ = nullptr;
  DesktopSidebar* sidebar_ = nullptr;
  DesktopShortcuts* shortcuts_ = nullptr;
  std::optional<LayoutMode> arranged_for_;
  bool collapsed_ = false;
  MainShellStart start_;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool focused_once_ = false;
};

}  // namespace vault_ui::shell
