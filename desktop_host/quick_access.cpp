#include "desktop_host/quick_access.hpp"

#include <unistd.h>

#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "desktop_host/panel_controller.hpp"

namespace desktop_host {

namespace desktop = platform::desktop;
using desktop::ChannelEnd;
using desktop::ChannelReply;
using desktop::GrabOutcome;
using desktop::HotkeyId;

namespace {

QString label_of(const desktop::HotkeyCombo& combo) {
  return QString::fromUtf8(combo.label.data(), qsizetype(combo.label.size()));
}

}  // namespace

QuickAccess::QuickAccess(desktop::ChannelHub& hub, QWidget& main_window, desktop::HotkeyGrabber& grabber,
                         TrayIcon& tray, PanelController& panel, app_core::time::TimerScheduler& timers,
                         QuickAccessSetup setup, QObject* parent)
    : QObject(parent),
      hub_(hub),
      main_window_(&main_window),
      grabber_(grabber),
      tray_(tray),
      panel_(panel),
      retry_(timers),
      setup_(std::move(setup)) {
  if (!setup_.exit_now) setup_.exit_now = [] { ::_exit(0); };
  main_window.installEventFilter(this);
  // Without a tray host Ctrl+Q is the one way to quit from the window.
  quit_shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &main_window);
  connect(quit_shortcut_, &QShortcut::activated, this, [this] { request_quit(); });
  tray_.on_clicked = [this] { toggle_panel(0); };
  tray_.on_menu = [this](TrayAction action) { on_tray_menu(action); };
  grabber_.set_listener([this](HotkeyId id, std::uint32_t timestamp) { on_hotkey(id, timestamp); });
  show_tray();
  register_quick_access_hotkey();
  register_lock_hotkey();
  hub_.set_handler(ChannelEnd::host, channel_names::hotkey, [this](const QString& method, const QVariant& arguments) {
    return handle_hotkey_call(method, arguments);
  });
  hub_.set_handler(
      ChannelEnd::host, channel_names::hotkey_config,
      [this](const QString& method, const QVariant& arguments) { return handle_config_call(method, arguments); });
}

QuickAccess::~QuickAccess() {
  hub_.remove_handler(ChannelEnd::host, channel_names::hotkey);
  hub_.remove_handler(ChannelEnd::host, channel_names::hotkey_config);
  grabber_.set_listener({});
  unregister_quick_access_hotkey();
  if (lock_registered_) grabber_.release(HotkeyId::lock);
  lock_registered_ = false;
  retry_.cancel();
  tray_.on_clicked = {};
  tray_.on_menu = {};
  tray_.remove();
  if (main_window_) main_window_->removeEventFilter(this);
  delete quit_shortcut_.data();
}

QVariantMap QuickAccess::hotkey_state() const {
  // Without any mechanism nothing is wanted either: the UI then shows the
  // desktop-shortcut advice instead of a conflict.
  const QString wanted =
      grabber_.available() ? label_of(desktop::hotkey_combo_for_code(hotkey_choice_.toStdString())) : QString();
  return {{QStringLiteral("registered"), registered_label_},
          {QStringLiteral("wanted"), wanted},
          {QStringLiteral("sharedWith"), QString()}};
}

void QuickAccess::register_quick_access_hotkey() {
  if (!grabber_.available()) return;
  const auto& combo = desktop::hotkey_combo_for_code(hotkey_choice_.toStdString());
  if (grabber_.grab(HotkeyId::quick_access, combo) == GrabOutcome::grabbed) {
    registered_label_ = label_of(combo);
  } else {
    registered_label_.clear();
    start_retry();
  }
  show_tray();
}

void QuickAccess::unregister_quick_access_hotkey() {
  if (!registered_label_.isEmpty()) grabber_.release(HotkeyId::quick_access);
  registered_label_.clear();
}

void QuickAccess::register_lock_hotkey() {
  if (!grabber_.available() || lock_registered_) return;
  lock_registered_ = grabber_.grab(HotkeyId::lock, desktop::lock_hotkey_combo()) == GrabOutcome::grabbed;
  if (!lock_registered_) start_retry();
}

void QuickAccess::start_retry() {
  retry_.start_repeating(setup_.retry_period, [this] { retry_hotkeys(); });
}

void QuickAccess::retry_hotkeys() {
  const bool was_missing = registered_label_.isEmpty();
  if (was_missing) register_quick_access_hotkey();
  register_lock_hotkey();
  if (!registered_label_.isEmpty() && lock_registered_) retry_.cancel();
  if (was_missing && !registered_label_.isEmpty()) {
    hub_.call(ChannelEnd::ui, channel_names::hotkey_config, QStringLiteral("hotkeyStateChanged"), hotkey_state());
  }
}

ChannelReply QuickAccess::handle_hotkey_call(const QString& method, const QVariant&) {
  if (method != QStringLiteral("hideMainWindow")) return desktop::NotImplemented{};
  if (main_window_) main_window_->hide();
  return QVariant();
}

ChannelReply QuickAccess::handle_config_call(const QString& method, const QVariant& arguments) {
  if (method == QStringLiteral("setChoice")) {
    const QString code =
        desktop::ChannelArguments(arguments).text(QStringLiteral("code")).value_or(QStringLiteral("auto"));
    if (code != hotkey_choice_) {
      hotkey_choice_ = code;
      unregister_quick_access_hotkey();
      register_quick_access_hotkey();
    }
    return QVariant(hotkey_state());
  }
  if (method == QStringLiteral("currentLabel")) return QVariant(hotkey_state());
  return desktop::NotImplemented{};
}

void QuickAccess::on_hotkey(HotkeyId id, std::uint32_t timestamp) {
  if (id == HotkeyId::quick_access) {
    toggle_panel(timestamp);
    return;
  }
  panel_.hide();
  hub_.call(ChannelEnd::ui, channel_names::hotkey, QStringLiteral("lockNow"));
}

void QuickAccess::toggle_panel(std::uint32_t timestamp) { panel_.toggle(timestamp); }

void QuickAccess::on_tray_menu(TrayAction action) {
  switch (action) {
    case TrayAction::open_main:
      panel_.hide();
      show_main_window();
      return;
    case TrayAction::quick_access: panel_.show({}); return;
    case TrayAction::quit: request_quit(); return;
    case TrayAction::none: return;
  }
}

void QuickAccess::show_main_window() {
  if (!main_window_) return;
  if (main_window_->isMinimized()) main_window_->showNormal();
  main_window_->show();
  main_window_->raise();
  main_window_->activateWindow();
}

void QuickAccess::send_sync_lock_state() {
  hub_.call(ChannelEnd::ui, channel_names::hotkey, QStringLiteral("syncLockState"));
}

void QuickAccess::send_open_item(const QVariantMap& item) {
  if (!hub_.has_handler(ChannelEnd::ui, channel_names::hotkey)) return;
  hub_.call(ChannelEnd::ui, channel_names::hotkey, QStringLiteral("openItem"), item);
}

TrayContent QuickAccess::tray_content() const {
  return {tray_tooltip(setup_.chinese, badge_tooltip_), tray_menu(setup_.chinese, registered_label_), badge_text_};
}

void QuickAccess::show_tray() { tray_.show(tray_content()); }

void QuickAccess::set_tray_badge(const QString& text, const QString& tooltip) {
  badge_text_ = text;
  badge_tooltip_ = badge_tooltip_for(text, tooltip);
  show_tray();
}

void QuickAccess::request_quit() {
  quitting_ = true;
  if (main_window_) QMetaObject::invokeMethod(main_window_.data(), &QWidget::close, Qt::QueuedConnection);
}

void QuickAccess::release_hotkey_and_tray() {
  unregister_quick_access_hotkey();
  tray_.remove();
}

void QuickAccess::end_session() {
  quitting_ = true;
  if (setup_.gpu_unhealthy()) {
    release_hotkey_and_tray();
    if (lock_registered_) grabber_.release(HotkeyId::lock);
    lock_registered_ = false;
    setup_.exit_now();
    return;
  }
  // Not quit(): that asks every window to close and gives up when one
  // refuses (the panel hides instead, an editor with changes asks first),
  // leaving the program up and unlocked after the session's one signal.
  // exit() also ends a nested loop (a file dialog) on the way out.
  QCoreApplication::exit(0);
}

bool QuickAccess::eventFilter(QObject* watched, QEvent* event) {
  if (watched != main_window_) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Close && !quitting_) {
    event->ignore();
    main_window_->hide();
    return true;
  }
  if (event->type() == QEvent::WindowActivate) send_sync_lock_state();
  return QObject::eventFilter(watched, event);
}

}  // namespace desktop_host
