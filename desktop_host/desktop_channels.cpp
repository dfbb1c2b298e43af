/*
 * Answers the UI's calls about the window, idle time, clipboard, autostart and links, and sends
 * links and lock notices the other way. Each handler returns its reply directly, with
 * NotImplemented for a method it does not know. The current mode ties the window parts together:
 * it picks the geometry, decides whether a resize is saved and tells a lock from the first mode at
 * start. A link passes the host's own taker first, then goes to the UI or waits for its ready
 * call.
 */
#include "desktop_host/desktop_channels.hpp"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

#include "base/log.hpp"
#include "desktop_host/window_image.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/desktop/concealed_clipboard.hpp"
#include "platform/desktop/idle_time.hpp"
#include "platform/desktop/session_events.hpp"
#include "platform/desktop/text_convert.hpp"
#include "platform/desktop/window_placement.hpp"

namespace desktop_host {

namespace desktop = platform::desktop;
using desktop::ChannelArguments;
using desktop::ChannelEnd;
using desktop::ChannelError;
using desktop::ChannelReply;
using desktop::NotImplemented;

namespace {

constexpr int save_delay_ms = 500;
const QString vault_width_key = QStringLiteral("VaultWidth");
const QString vault_height_key = QStringLiteral("VaultHeight");

// A missing key or a value that is no integer gives none, so the placement can tell "never saved"
// from a real number.
std::optional<int> read_size(const QSettings& settings, const QString& key) {
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// An empty QVariant is the plain "done" reply, as distinct from ChannelError and NotImplemented.
ChannelReply success() { return QVariant(); }

}  // namespace

DesktopChannels::DesktopChannels(desktop::ChannelHub& hub, QMainWindow& window, ChannelSetup setup, QObject* parent)
    : QObject(parent),
      hub_(hub),
      window_(&window),
      setup_(std::move(setup)),
      settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tamsell"), QStringLiteral("Orbalen")) {
  // Each resize restarts this single-shot timer, so a drag that sends resizes at 0, 100 and 200 ms
  // leads to one save, at about 700 ms.
  save_timer_.setSingleShot(true);
  save_timer_.setInterval(save_delay_ms);
  connect(&save_timer_, &QTimer::timeout, this, [this] { save_vault_size(); });
  window.installEventFilter(this);
  window.setMinimumSize(desktop::minimum_client_size(current_mode_));
  // Wraps a handler method into the hub's callback form. The callbacks hold a bare `this`, which
  // is why the destructor has to take each of them out of the hub again.
  auto bind = [this](auto member) {
    return
        [this, member](const QString& method, const QVariant& arguments) { return (this->*member)(method, arguments); };
  };
  hub_.set_handler(ChannelEnd::host, channel_names::window, bind(&DesktopChannels::handle_window_call));
  hub_.set_handler(ChannelEnd::host, channel_names::system_idle, bind(&DesktopChannels::handle_system_idle_call));
  hub_.set_handler(ChannelEnd::host, channel_names::secure_clipboard,
                   bind(&DesktopChannels::handle_secure_clipboard_call));
  hub_.set_handler(ChannelEnd::host, channel_names::launch_at_login,
                   bind(&DesktopChannels::handle_launch_at_login_call));
  hub_.set_handler(ChannelEnd::host, channel_names::deep_link, bind(&DesktopChannels::handle_deep_link_call));
  // Without watch_session neither the lock notices nor on_shutdown are connected.
  if (setup_.watch_session) {
    session_events_ =
        std::make_unique<desktop::SessionEvents>([this](const QString& reason) { send_system_will_lock(reason); });
    session_events_->on_shutdown = setup_.on_shutdown;
  }
}

// Uses hub_, so the hub must outlive this object. The window may already be gone, hence the check
// on the QPointer.
DesktopChannels::~DesktopChannels() {
  for (const auto& name : {channel_names::window, channel_names::system_idle, channel_names::secure_clipboard,
                           channel_names::launch_at_login, channel_names::deep_link}) {
    hub_.remove_handler(ChannelEnd::host, name);
  }
  if (window_) window_->removeEventFilter(this);
}

ChannelReply DesktopChannels::handle_window_call(const QString& method, const QVariant& arguments) {
  const ChannelArguments args(arguments);
  if (method == QStringLiteral("setMode")) {
    const QString mode = args.text(QStringLiteral("mode")).value_or(QStringLiteral("vault"));
    // Must be worked out before apply_window_mode overwrites current_mode_. Only the step from
    // "vault" to "auth" counts: "auth" after the empty mode at start, or "auth" twice in a row,
    // gives false.
    const bool locked = current_mode_ == QStringLiteral("vault") && mode == QStringLiteral("auth");
    apply_window_mode(mode);
    // The first mode at start is no lock: a panel a link opened then stays.
    if (locked && setup_.on_locked) setup_.on_locked();
    return success();
  }
  if (method == QStringLiteral("installUpdateAndQuit")) {
    // Installing is the package manager's job here: nothing is run, and the
    // program keeps running either way.
    const std::string path = desktop::to_utf8(args.text(QStringLiteral("path")).value_or(QString()));
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(path, error)) {
      return ChannelError{QStringLiteral("unsupported"),
                          QStringLiteral("updates are installed by the system's package manager")};
    }
    return ChannelError{QStringLiteral("bad_args"), QStringLiteral("installer not found")};
  }
  return NotImplemented{};
}

ChannelReply DesktopChannels::handle_system_idle_call(const QString& method, const QVariant& arguments) {
  if (method == QStringLiteral("idleSeconds")) {
    const auto seconds = desktop::idle_seconds();
    // An unknown idle time is answered as null, not as 0, which would read as "active just now".
    return seconds ? QVariant(*seconds) : QVariant();
  }
  if (method == QStringLiteral("setGrantBadge")) {
    const ChannelArguments args(arguments);
    // A missing text or tooltip becomes an empty string, and the call succeeds even when no badge
    // callback was set up.
    if (setup_.set_tray_badge) {
      setup_.set_tray_badge(args.text(QStringLiteral("text")).value_or(QString()),
                            args.text(QStringLiteral("tooltip")).value_or(QString()));
    }
    return success();
  }
  return NotImplemented{};
}

ChannelReply DesktopChannels::handle_secure_clipboard_call(const QString& method, const QVariant& arguments) {
  if (method != QStringLiteral("setConcealed")) return NotImplemented{};
  const auto text = ChannelArguments(arguments).text(QStringLiteral("text"));
  // Only a missing text is refused here; an empty one that is present goes on to the clipboard.
  if (!text) return ChannelError{QStringLiteral("bad_args"), QStringLiteral("expect {text}")};
  if (!desktop::set_concealed_text(*text)) {
    return ChannelError{QStringLiteral("clipboard_busy"), QStringLiteral("OpenClipboard failed")};
  }
  return success();
}

// Asks the autostart entry anew each time, so after a "set" the UI gets the state found there and
// not an echo of its request.
QVariantMap DesktopChannels::launch_at_login_state() const {
  const bool enabled = desktop::autostart::is_enabled(setup_.autostart_entry, setup_.program.string());
  return {{QStringLiteral("supported"), true}, {QStringLiteral("enabled"), enabled}};
}

ChannelReply DesktopChannels::handle_launch_at_login_call(const QString& method, const QVariant& arguments) {
  if (method == QStringLiteral("get")) return QVariant(launch_at_login_state());
  if (method != QStringLiteral("set")) return NotImplemented{};
  // A "set" without a usable flag turns the autostart off.
  const bool enabled = ChannelArguments(arguments).flag(QStringLiteral("enabled")).value_or(false);
  if (auto changed = desktop::autostart::set_enabled(setup_.autostart_entry, setup_.program.string(), enabled);
      !changed) {
    base::log_failure("launch at login", changed.error().message);
    return ChannelError{QStringLiteral("registry"), QStringLiteral("write Run key failed")};
  }
  return QVariant(launch_at_login_state());
}

ChannelReply DesktopChannels::handle_deep_link_call(const QString& method, const QVariant&) {
  if (method != QStringLiteral("flutterReady")) return NotImplemented{};
  // Set before the waiting link is delivered, since deliver_deep_link would otherwise just park it
  // again. The exchange empties the slot first, so the link cannot be sent a second time by a
  // later ready call.
  deep_link_ready_ = true;
  // Delivered after this reply: the hub queues the call behind it.
  const QString waiting = std::exchange(pending_deep_link_, QString());
  deliver_deep_link(waiting);
  return success();
}

void DesktopChannels::deliver_deep_link(const QString& link) {
  if (link.isEmpty()) return;
  if (setup_.take_link && setup_.take_link(link)) return;
  // Both conditions count: a link that arrives after the ready call but finds no UI handler is
  // parked as well, and then stays until the next "flutterReady". Parking overwrites, so of links
  // A and B only B is left.
  if (deep_link_ready_ && hub_.has_handler(ChannelEnd::ui, channel_names::deep_link)) {
    hub_.call(ChannelEnd::ui, channel_names::deep_link, QStringLiteral("urlOpened"),
              QVariantMap{{QStringLiteral("url"), link}});
    return;
  }
  pending_deep_link_ = link;
}

void DesktopChannels::take_handoff(const QString& link, const std::string& activation_token) {
  // The host's own links open the panel instead of the main window.
  if (!link.isEmpty() && setup_.take_link && setup_.take_link(link)) return;
  raise_window(activation_token);
  deliver_deep_link(link);
}

void DesktopChannels::raise_window(const std::string& activation_token) {
  if (!window_) return;
  // Qt reads the token of the start that asked for activation from the
  // environment when it activates a window.
  if (!activation_token.empty()) {
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activation_token));
    qputenv("DESKTOP_STARTUP_ID", QByteArray::fromStdString(activation_token));
  }
  // show() alone leaves a minimized window minimized.
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
  // The window system may refuse or delay the activation, so it is checked after 200 ms and the
  // user is alerted if the window is still not active. With the window as context the timer does
  // nothing once it is destroyed.
  QTimer::singleShot(200, window_.data(), [window = window_] {
    if (window && !window->isActiveWindow()) QApplication::alert(window);
  });
}

void DesktopChannels::send_system_will_lock(const QString& reason) {
  // Unlike a deep link, a lock notice is dropped when the UI has no handler yet.
  if (!hub_.has_handler(ChannelEnd::ui, channel_names::system_idle)) return;
  hub_.call(ChannelEnd::ui, channel_names::system_idle, QStringLiteral("systemWillLock"), reason);
}

void DesktopChannels::apply_window_mode(const QString& mode) {
  // Setting the same mode again keeps the size and position the user has since given the window.
  if (!window_ || mode == current_mode_) return;
  current_mode_ = mode;
  if (window_->isMaximized()) window_->showNormal();
  // The new minimum has to come before the geometry: Qt holds setGeometry to the minimum in force,
  // so the old mode's larger minimum could keep the window from shrinking.
  window_->setMinimumSize(desktop::minimum_client_size(mode));
  window_->setGeometry(placement_for(mode).client);
  if (window_->isVisible()) reserve_vault_image();
}

desktop::Placement DesktopChannels::placement_for(const QString& mode) const {
  // Callers must have checked window_. Without any screen a 1920 by 1080 area stands in, and the
  // frame margins are zero until the window has a native handle.
  QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  QMargins frame;
  if (QWindow* handle = window_->windowHandle()) frame = handle->frameMargins();
  return desktop::place_window(
      {mode, read_size(settings_, vault_width_key), read_size(settings_, vault_height_key), available, frame});
}

void DesktopChannels::reserve_vault_image() {
  // Uses the same placement as the later switch to "vault", so that the reserved size is the one
  // the unlock will ask for.
  if (window_ && current_mode_ == QStringLiteral("auth"))
    reserve_window_image(*window_, placement_for(QStringLiteral("vault")).client.size());
}

void DesktopChannels::save_vault_size() {
  // The sign-in page's size, and sizes from before the first mode, must not replace the saved
  // vault size; nor must a maximized or minimized one.
  if (!window_ || current_mode_.isEmpty() || current_mode_ == QStringLiteral("auth")) return;
  if (window_->isMaximized() || window_->isMinimized()) return;
  // Each unlock sizes the window as saved: writing the same size again
  // locked, wrote and flushed the file on the window's thread, which waited
  // up to a tenth of a second while the unlock's reads kept the disk busy.
  if (read_size(settings_, vault_width_key) == window_->width() &&
      read_size(settings_, vault_height_key) == window_->height())
    return;
  settings_.setValue(vault_width_key, window_->width());
  settings_.setValue(vault_height_key, window_->height());
  settings_.sync();
}

bool DesktopChannels::eventFilter(QObject* watched, QEvent* event) {
  // Resizes made by apply_window_mode arrive here too; the checks in save_vault_size sort them out
  // when the timer fires.
  if (watched == window_ && event->type() == QEvent::Resize) save_timer_.start();
  if (watched == window_ && event->type() == QEvent::Show) reserve_vault_image();
  return QObject::eventFilter(watched, event);
}

}  // namespace desktop_host
