/*
 * Keeps the page and the sidebar in one horizontal row and rebuilds that row when something it
 * depends on changes. Resizing, showing, a new scale and the collapsed flag all lead to arrange(),
 * which compares the window's mode with the last arrangement and adds or drops the sidebar. New
 * routes come in through set_page(), which swaps the page and keeps the sidebar. Both paths end by
 * handing a desktop route to the narrow home if the window is narrow. The scope listeners live in
 * subscriptions_, and the work of start and resume is left to start_.
 */
#include "vault_ui/shell/main_shell.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>

#include "app_core/services/auto_sync.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/log.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/shell/desktop_sidebar.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;

// Compares the whole path, so "/settings" gives "tab-settings" while "/settings/about" gives none
// and stays a page of its own.
std::optional<std::string> narrow_tab_for(const std::string& location) {
  if (location == "/settings") return "tab-settings";
  if (location == "/watchtower") return "tab-security";
  if (location == "/generator") return "generator";
  return std::nullopt;
}

MainShell::MainShell(MainShellParts parts, QWidget* page, std::string location, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      page_(page),
      location_(std::move(location)),
      start_(parts_.scope, this) {
  setObjectName(QStringLiteral("main_shell"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  if (page_) {
    page_->setParent(this);
    row_->addWidget(page_, 1);
  }
  shortcuts_ = new DesktopShortcuts(*this, {parts_.scope, parts_.timers, parts_.toasts, parts_.scale});
  listen_to_app_events();
  // The old and new values are ignored because arrange() reads the provider itself.
  subscriptions_.push_back(parts_.scope.listen(sidebar_collapsed_provider, [this](bool, bool) { arrange(); }));
  // The cast gives null when the running application object is not a GUI one; the shell then works
  // without resume steps.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) start_.on_resume();
    });
  }
  arrange();
  // A zero timer fires once control is back in the event loop, so the start steps never run inside
  // the constructor. With the shell as context, the call is dropped if the shell is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { start_.start(); });
}

MainShell::~MainShell() = default;

LayoutMode MainShell::mode() const { return layout_mode_of(*this, parts_.scale); }

void MainShell::set_page(QWidget* page, std::string location) {
  // The same page may be passed again with another location; it must not be removed and deleted
  // then. A replaced page goes through deleteLater(), so a handler of that page still on the stack
  // can finish.
  if (page_ && page_ != page) {
    row_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = page;
  location_ = std::move(location);
  if (page_) {
    page_->setParent(this);
    // The stretch of 1 gives the page all the width the sidebar leaves, as the sidebar is inserted
    // without a stretch.
    row_->addWidget(page_, 1);
    page_->show();
  }
  // Passes the member, since the parameter was moved from above.
  if (sidebar_ != nullptr) sidebar_->set_location(location_);
  hand_narrow_route_to_tabs();
}

void MainShell::set_scale(const design_system::Scale& scale) {
  if (scale == parts_.scale) return;
  parts_.scale = scale;
  shortcuts_->set_scale(scale);
  // Forgetting the last arrangement makes arrange() run in full although mode and collapsed flag
  // are the same. The sidebar receives its scale when it is made, so the old one is dropped here
  // and arrange() makes another.
  arranged_for_.reset();
  if (sidebar_ != nullptr) {
    row_->removeWidget(sidebar_);
    sidebar_->hide();
    sidebar_->deleteLater();
    // This is a plain pointer and does not clear itself; arrange() makes a new sidebar only when
    // it is null.
    sidebar_ = nullptr;
  }
  arrange();
}

// The sidebar shows on tablet and desktop widths unless collapsed. The
// toolkit reports no display folds or insets here, so no fold is placed.
void MainShell::arrange() {
  const LayoutMode now = mode();
  const bool collapsed = parts_.scope.read(sidebar_collapsed_provider);
  // Resizing within one mode ends here, so a drag of the window edge does not touch the row.
  // arranged_for_ starts empty, which lets the first call through.
  if (arranged_for_ == now && collapsed == collapsed_) return;
  arranged_for_ = now;
  collapsed_ = collapsed;
  // With a zoom factor of 1, a window of 800 by 600 is tablet and gets the sidebar; at 800 by 480
  // it is below the height limit of 500, counts as mobile and gets none.
  const bool wants_sidebar = now != LayoutMode::mobile && !collapsed;
  if (wants_sidebar && sidebar_ == nullptr) {
    sidebar_ = new DesktopSidebar(parts_.scope, parts_.toasts, location_, parts_.scale, this);
    row_->insertWidget(0, sidebar_);
  } else if (!wants_sidebar && sidebar_ != nullptr) {
    row_->removeWidget(sidebar_);
    sidebar_->hide();
    sidebar_->deleteLater();
    sidebar_ = nullptr;
  }
  hand_narrow_route_to_tabs();
}

void MainShell::hand_narrow_route_to_tabs() {
  if (mode() != LayoutMode::mobile) return;
  const auto tab = narrow_tab_for(location_);
  if (!tab) return;
  QPointer<MainShell> self(this);
  // Navigation is put off to the event loop because this is reached from within set_page() and
  // arrange(). By then the window may have widened or the route changed, so mode and location are
  // checked again.
  QTimer::singleShot(0, this, [self, tab = *tab] {
    if (self.isNull() || self->mode() != LayoutMode::mobile || !narrow_tab_for(self->location_)) return;
    // The tab is recorded before the navigation, so it is already set when "/" opens.
    self->parts_.scope.set(core::pending_quick_action_provider, std::optional<std::string>(tab));
    if (auto navigator = self->parts_.scope.read(router::navigator_provider)) (*navigator)->go("/");
  });
}

void MainShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void MainShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The constructor may have measured another window, as layout_mode_of() uses the shown main
  // window while this one has no size. Now that the shell is shown, its own window counts.
  arrange();
  // Only the first show takes the focus; later ones leave it where the user put it.
  if (!focused_once_) {
    focused_once_ = true;
    QTimer::singleShot(0, this, [this] {
      // Focus already held by a child, such as a field of the page, is kept.
      if (QWidget* focus = QApplication::focusWidget(); focus == nullptr || !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    });
  }
}

void MainShell::listen_to_app_events() {
  auto& scope = parts_.scope;
  subscriptions_.push_back(scope.listen(core::sync_status_provider, [&scope](const auto&, const auto& next) {
    auto watch = scope.read(core::auto_sync_provider);
    if (!watch) return;
    const core::SyncStatus* status = next.data();
    // Neither data nor error means the status is still being fetched, and the present watch stays
    // as it is.
    if (status == nullptr && !next.error()) return;  // still loading
    // An error clears both folder and provider. A status that is merely disabled still passes its
    // folder, but no provider.
    if (status == nullptr) {
      (*watch)->attach_remote_watch(std::nullopt, std::nullopt);
    } else {
      (*watch)->attach_remote_watch(status->folder_path, status->enabled ? status->provider : std::nullopt);
    }
  }));
  // The two numbers are not looked at: a change of the value is itself the event.
  subscriptions_.push_back(scope.listen(core::shared_vault_removed_provider,
                                        [this](std::int64_t, std::int64_t) { on_shared_vault_removed(); }));
  subscriptions_.push_back(
      scope.listen(core::master_password_changed_elsewhere_provider, [this](std::int64_t, std::int64_t) {
        if (parts_.toasts == nullptr) return;
        const auto& table = l10n::localizations_for(parts_.scope.read(core::locale_provider));
        parts_.toasts->show_info(std::string(table.shell_master_password_changed_elsewhere()), std::chrono::seconds(6));
      }));
}

RemovalNotice removed_from_shared_vault_notice(const app_core::l10n::AppLocalizations& table,
                                               const std::vector<std::string>& unsynced_titles) {
  // Without lost changes the short text shows for 2 seconds; with titles to read it is 10.
  if (unsynced_titles.empty()) return {std::string(table.shell_removed_from_shared_vault()), std::chrono::seconds(2)};
  std::string titles;
  for (const auto& title : unsynced_titles) {
    // The separator goes in front of each title but the first: "Mail" and "Bank" become "Mail",
    // separator, "Bank".
    if (!titles.empty()) titles += table.shell_removed_titles_separator();
    titles += title;
  }
  // Long enough to read what went.
  return {table.shell_removed_from_shared_vault_unsynced(titles), std::chrono::seconds(10)};
}

// Asks which vault is current now, activates it, then clears what still refers to the removed one.
// The clearing also runs when either step fails, so the selection does not outlast the removal.
void MainShell::on_shared_vault_removed() {
  auto& scope = parts_.scope;
  QPointer<MainShell> self(this);
  app_core::state::collaborator(scope, core::vault_info_service_provider)
      ->current_vault_id()
      .then(nullptr, [&scope, self](Task<std::string>::Result current) {
        // The selection belongs to the scope and is cleared even if the shell is gone by now; the
        // navigation and the toast need the shell and come after the check.
        auto cleared = [&scope, self] {
          scope.set(core::selected_item_id_provider, std::optional<std::string>());
          if (self.isNull()) return;
          // An item page would go on showing an item whose selection was just cleared, so it is
          // left for home.
          if (self->location_.starts_with("/item/")) {
            if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go("/");
          }
          if (self->parts_.toasts != nullptr) {
            const auto& table = l10n::localizations_for(scope.read(core::locale_provider));
            const auto notice =
                removed_from_shared_vault_notice(table, scope.read(core::shared_vault_removed_unsynced_provider));
            self->parts_.toasts->show_info(notice.text, notice.shown_for);
          }
        };
        if (!current) {
          base::log_line("[Orbalen] current vault after a shared-vault removal failed: " + current.error().message);
          return cleared();
        }
        activate_vault(scope, *current).then(nullptr, [cleared](Task<void>::Result done) {
          if (!done)
            base::log_line("[Orbalen] vault switch after a shared-vault removal failed: " + done.error().message);
          cleared();
        });
      });
}

}  // namespace vault_ui::shell
