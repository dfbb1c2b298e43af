#include "apps/orbalen/main/root_view.hpp"

#include <algorithm>
#include <chrono>
#include <typeinfo>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "base/log.hpp"
#include "design_system/animation.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/overlay.hpp"
#include "platform/desktop/window_placement.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/leave_guard.hpp"
#include "vault_ui/settings/settings_routes.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/shell/main_shell.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/held_editor_draft.hpp"
#include "vault_ui/vault/home/vault_routes.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"
#include "vault_ui/vault/share/share_dialogs.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// Past the unlock page's entrance and its automatic prompt, and well
// before a person has typed a password.
constexpr std::chrono::milliseconds prepare_home_after{500};

// The unlock page under `page`, whose controller says whether an unlock is
// under way.
vault_ui::auth::UnlockPage* unlock_page_in(QWidget* page) {
  if (page == nullptr) return nullptr;
  if (auto* unlock = dynamic_cast<vault_ui::auth::UnlockPage*>(page)) return unlock;
  for (auto* child : page->findChildren<QWidget*>())
    if (auto* unlock = dynamic_cast<vault_ui::auth::UnlockPage*>(child)) return unlock;
  return nullptr;
}

bool in_shell(const std::string& route_name) {
  for (const auto& route : vault_ui::router::app_route_table())
    if (route.name == route_name) return route.in_shell;
  return false;
}

// One step down from a widget: a child by name and class, and which of its
// namesakes it is. Children hidden on purpose (a page on its way out) do
// not count, so the page built in its place takes the same step.
struct ZoomKeyboardStep {
  QString name;
  QByteArray kind;
  qsizetype ordinal = 0;
};

std::vector<QWidget*> zoom_steppable_children(const QWidget& parent, const QString& name, const QByteArray& kind) {
  std::vector<QWidget*> out;
  for (auto* child : parent.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
    if (!child->isHidden() && !child->isWindow() && kind == typeid(*child).name()) out.push_back(child);
  return out;
}

// Where the keyboard is under `root`, as steps down from it; none when it
// is elsewhere.
std::optional<std::vector<ZoomKeyboardStep>> zoom_keyboard_path(QWidget& root) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || !root.isAncestorOf(focus)) return std::nullopt;
  std::vector<ZoomKeyboardStep> path;
  for (QWidget* at = focus; at != &root; at = at->parentWidget()) {
    const QByteArray kind = typeid(*at).name();
    const auto siblings = zoom_steppable_children(*at->parentWidget(), at->objectName(), kind);
    const auto found = std::find(siblings.begin(), siblings.end(), at);
    path.push_back({at->objectName(), kind, found - siblings.begin()});
  }
  std::reverse(path.begin(), path.end());
  return path;
}

QWidget* zoom_widget_on_path(QWidget& root, const std::vector<ZoomKeyboardStep>& path) {
  QWidget* at = &root;
  for (const auto& step : path) {
    const auto children = zoom_steppable_children(*at, step.name, step.kind);
    if (step.ordinal >= static_cast<qsizetype>(children.size())) return nullptr;
    at = children[static_cast<std::size_t>(step.ordinal)];
  }
  return at;
}

}  // namespace

UserActivityFilter::UserActivityFilter(app_core::state::Scope& scope, std::function<void()> poke, QObject* parent)
    : QObject(parent), scope_(scope), poke_(std::move(poke)) {}

bool UserActivityFilter::eventFilter(QObject*, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::KeyPress) && poke_ &&
      scope_.read(core::is_unlocked_provider))
    poke_();
  return false;
}

WindowCloseGuard::WindowCloseGuard(app_core::state::Scope& scope, QWidget& root, QObject* parent)
    : QObject(parent), scope_(scope), root_(&root) {}

bool WindowCloseGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || passing_ || root_.isNull() || watched != root_->window()) return false;
  auto guards = scope_.read(vault_ui::router::leave_guards_provider);
  if (!guards || !*guards || (*guards)->empty()) return false;
  event->ignore();
  if (asking_) return true;
  asking_ = true;
  QPointer<QWidget> window(root_->window());
  (*guards)->ask_all().then(this, [this, window](core::Task<bool>::Result agreed) {
    asking_ = false;
    if (!agreed || !*agreed || window.isNull()) return;
    passing_ = true;
    window->close();
    passing_ = false;
  });
  return true;
}

bool desktop_prefers_dark() {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                             QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const auto reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  QVariant value = reply.arguments().front();
  // The portal wraps the value in one or two variants.
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value.toUInt() == 1;  // 1: prefers dark
}

ds::Brightness brightness_for(core::ThemeMode mode, const std::function<bool()>& system_dark) {
  if (mode == core::ThemeMode::Dark) return ds::Brightness::dark;
  if (mode == core::ThemeMode::Light) return ds::Brightness::light;
  return system_dark && system_dark() ? ds::Brightness::dark : ds::Brightness::light;
}

RootView::RootView(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers, QWidget* parent)
    : QWidget(parent), scope_(scope), timers_(timers) {
  setObjectName(QStringLiteral("root_view"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  toasts_ = std::make_unique<ds::ToastManager>(*this, timers);
  toast_presenter_ = std::make_unique<vault_ui::utils::ToastManagerPresenter>(*toasts_);
  activity_ = new UserActivityFilter(
      scope_,
      [this] {
        if (auto auto_lock = scope_.read(core::auto_lock_service_provider)) (*auto_lock)->poke();
      },
      this);
  if (qApp != nullptr) qApp->installEventFilter(activity_);
  close_guard_ = new WindowCloseGuard(scope_, *this, this);
  if (qApp != nullptr) qApp->installEventFilter(close_guard_);
  notices_ = std::make_shared<ScopeNoticeSource>(scope_, QPointer<QWidget>(this));
  subscriptions_.push_back(
      scope_.listen(core::theme_mode_provider, [this](core::ThemeMode, core::ThemeMode) { apply_theme(); }));
  subscriptions_.push_back(
      scope_.listen(core::locale_provider, [this](core::AppLocale, core::AppLocale) { apply_language(); }));
  subscriptions_.push_back(scope_.listen(core::is_unlocked_provider, [this](bool, bool unlocked) {
    if (unlocked) return vault_ui::vault::reopen_held_editor_draft(scope_);
    close_vault_layers();
  }));
  connect(&zoom_, &ds::Zoom::changed, this, [this](double) { apply_zoom(); });
  auto router = scope.read(shell::app_router_provider);
  if (!router) {
    auto* error = new QLabel(QString::fromStdString(router.error().message), this);
    error->setTextFormat(Qt::PlainText);
    layout->addWidget(error);
    page_ = error;
    return;
  }
  router_ = *router;
  router_->set_location_listener([this](const shell::RouteMatch& match) { show_page(match); });
  // A theme chosen before the view exists is honoured from its first frame.
  apply_theme();
}

RootView::~RootView() {
  if (router_) router_->set_location_listener({});
  if (qApp != nullptr && activity_) qApp->removeEventFilter(activity_);
  if (qApp != nullptr && close_guard_) qApp->removeEventFilter(close_guard_);
}

void RootView::set_system_dark_query(std::function<bool()> query) {
  system_dark_ = std::move(query);
  apply_theme();
  apply_language();
}

namespace {

int zoom_cursor_of(const QWidget* widget) {
  const auto* line = qobject_cast<const QLineEdit*>(widget);
  return line != nullptr ? line->cursorPosition() : -1;
}

}  // namespace

// The popovers, menus, sheets and dialogs over the window (a generated
// password, an item's fields) and the toasts go at once, without their
// closing motion; an editor's changes wait for the next unlock.
void RootView::close_vault_layers() {
  if (QWidget* over = window(); over != nullptr) ds::close_window_layers(*over);
  if (toasts_) toasts_->hide();
}

void RootView::apply_theme() {
  QWidget* target = window() != nullptr ? window() : this;
  const auto brightness = brightness_for(scope_.read(core::theme_mode_provider), system_dark_);
  ds::install_theme(*target, ds::ZelviTheme::of(brightness), zoom_.scale());
}

// Pages take their sizes and fonts from the scale they were built at, so
// the shown page is built again at the new one. A page holding unsaved
// changes is kept as it is and the next page it leads to comes at the new
// zoom.
// The page is built again at the new size; the keyboard stays where it was
// (the field the zoom keys were pressed in), so the next key press is taken
// there and the zoom keys go on working. Where that place is gone, the view
// itself takes the keyboard rather than nothing, for the same reason.
void RootView::apply_zoom() {
  const auto keyboard = zoom_keyboard_path(*this);
  const int cursor = keyboard ? zoom_cursor_of(QApplication::focusWidget()) : -1;
  apply_theme();
  if (shell_ != nullptr) shell_->set_scale(zoom_.scale());
  auto guards = scope_.read(vault_ui::router::leave_guards_provider);
  const bool holds_changes = guards && *guards && (*guards)->any_holds_changes();
  if (!holds_changes && router_ && router_->current()) show_page(*router_->current());
  if (!keyboard) return;
  // The new page shows once the event loop is back.
  QTimer::singleShot(0, this, [this, path = *keyboard, cursor] {
    QWidget* again = zoom_widget_on_path(*this, path);
    if (again != nullptr && again == QApplication::focusWidget()) return;
    if (again != nullptr && again->isVisible() && again->isEnabled()) {
      again->setFocus(Qt::OtherFocusReason);
      if (auto* line = qobject_cast<QLineEdit*>(again); line != nullptr && cursor >= 0)
        line->setCursorPosition(std::min(cursor, static_cast<int>(line->text().size())));
    } else if (QApplication::focusWidget() == nullptr) {
      setFocus(Qt::OtherFocusReason);
    }
  });
}

void RootView::apply_language() {
  const auto& table = vault_ui::l10n::localizations_for(scope_.read(core::locale_provider));
  if (window() != nullptr) window()->setWindowTitle(QString::fromUtf8(table.app_window_title()));
  if (router_ && router_->current()) show_page(*router_->current());
}

std::optional<RootContext> RootView::root_context() {
  if (!router_ || !router_->current()) return std::nullopt;
  return RootContext{this, &vault_ui::l10n::localizations_for(scope_.read(core::locale_provider)),
                     toast_presenter_.get(), zoom_.scale()};
}

void RootView::show_page(const shell::RouteMatch& match) {
  const auto& table = vault_ui::l10n::localizations_for(scope_.read(core::locale_provider));
  const bool auth_path = vault_ui::router::is_auth_path(match.path);
  vault_ui::auth::AuthPage built;
  if (auth_path)
    built = vault_ui::auth::make_auth_page(
        match.name,
        {.scope = &scope_,
         .timers = &timers_,
         .table = &table,
         .toasts = toasts_.get(),
         .hub = hub_,
         .scale = zoom_.scale(),
         .extra = router_->stack().empty() ? std::nullopt : router_->stack().back().extra},
        this);
  QWidget* next = built.widget;
  if (next == nullptr && !auth_path)
    next = vault_ui::settings::make_settings_route_page(
        match.name, {.scope = &scope_,
                     .timers = &timers_,
                     .toasts = toast_presenter_.get(),
                     .scale = zoom_.scale(),
                     .root = QPointer<QWidget>(this),
                     .feedback_parts = feedback_parts_,
                     .open_shared_item =
                         [this](QWidget& host) {
                           const vault_ui::utils::ActionView page{
                               QPointer<QObject>(&host),
                               &vault_ui::l10n::localizations_for(scope_.read(core::locale_provider)),
                               toast_presenter_.get(), &scope_};
                           vault_ui::vault::share::ShareOpenDialog::show({host.window(), page, zoom_.scale()});
                           return core::Task<void>::ready({});
                         },
                     .extra = router_->stack().empty() ? std::nullopt : router_->stack().back().extra,
                     .parameters = match.parameters,
                     .notice_banner = [this, table = &table](QWidget* parent) -> QWidget* {
                       if (!notices_) return nullptr;
                       vault_ui::vault::panes::PaneParts pane{&scope_, table, zoom_.scale(), toast_presenter_.get()};
                       return new vault_ui::vault::panes::AppNoticeBanner(
                           std::move(pane), notices_, std::make_shared<vault_ui::utils::DesktopUrlLauncher>(),
                           vault_ui::vault::panes::NoticeForm::card, parent);
                     }});
  QPointer<QWidget> prepared = std::exchange(prepared_home_, nullptr);
  if (next == nullptr && !auth_path && match.name == "home" && prepared) next = prepared;
  if (next == nullptr && !auth_path)
    next = vault_ui::vault::home::make_vault_route_page(match.name, match.parameters, vault_route_context());
  if (prepared && prepared != next) prepared->deleteLater();
  if (next == nullptr) {
    // A route the table names but no page factory builds is a fault of this
    // build (the route-table test catches it); the current page stays.
    base::log_line("[Orbalen] no page is built for route " + match.name);
    return;
  }
  if (auth_path && built.framed) {
    std::function<void()> on_back;
    if (router_->can_pop()) on_back = [router = router_] { router->pop(); };
    next = new vault_ui::auth::AuthScaffold(next, table, std::move(on_back), zoom_.scale());
  }
  page_name_ = QString::fromStdString(match.name);
  next->setObjectName(QStringLiteral("page_") + page_name_);
  if (in_shell(match.name)) {
    // The shell stays across its routes, so its history and focus do too.
    if (shell_ != nullptr) {
      shell_->set_page(next, match.path);
      return;
    }
    // Made in the view, so a page made ahead under it keeps the window's
    // theme as it moves into the shell, and is not styled again.
    shell_ = new vault_ui::shell::MainShell({scope_, timers_, toast_presenter_.get(), zoom_.scale()}, next, match.path,
                                            this);
    next = shell_;
  } else {
    shell_ = nullptr;
  }
  if (page_ != nullptr) {
    layout()->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
  }
  page_ = next;
  layout()->addWidget(page_);
  // The stand-alone pages fade in and rise by 0.012 of their height (inside
  // an animation scope; at once without one).
  if (auth_path) {
    const int rise = static_cast<int>(vault_ui::router::fade_slide_fraction * height() + 0.5);
    ds::play_entrance(*page_, vault_ui::router::fade_forward_duration, ds::Curve::EaseOutCubic, rise);
  }
  if (match.name == "unlock") prepare_home_later(page_);
}

vault_ui::vault::home::VaultRouteContext RootView::vault_route_context() {
  return {.scope = &scope_,
          .timers = &timers_,
          .toasts = toast_presenter_.get(),
          .scale = zoom_.scale(),
          .pane = {},
          .notices = notices_,
          .layout = vault_ui::shell::layout_mode_of(*this, zoom_.scale())};
}

void RootView::prepare_home_later(QPointer<QWidget> unlock_page) {
  QTimer::singleShot(prepare_home_after, this, [this, unlock_page] {
    if (unlock_page.isNull() || unlock_page != page_ || prepared_home_) return;
    auto* unlock = unlock_page_in(unlock_page);
    if (unlock == nullptr) return;
    // The derivation has the cores: the page is made on the unlock as
    // before, or here once a failed attempt has given them back.
    if (unlock->controller().busy() || unlock->controller().auto_attempt_running())
      return prepare_home_later(unlock_page);
    prepared_home_ = vault_ui::vault::home::make_prepared_home_page(
        vault_route_context(), *this, platform::desktop::minimum_client_size(QStringLiteral("vault")));
  });
}

}  // namespace apps::orbalen
