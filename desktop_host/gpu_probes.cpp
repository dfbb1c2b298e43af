/*
 * Supplies a GPU watchdog with its observations: QtGpuProbes answers questions about the window,
 * the session and a small GL context of its own, while GpuWatchdogEvents reports display, resume
 * and clock changes. The probes are pulled by the caller and the events are pushed to a listener.
 * start_sentinel has to succeed before check_sentinel tells anything, as both use the same context
 * and offscreen surface. The bus queries block the calling thread for a bounded time.
 */
#include "desktop_host/gpu_probes.hpp"

#include "base/address_sanitizer.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QWidget>
#include <QWindow>

#if defined(ORBALEN_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace desktop_host {

namespace {

// Mesa's GL driver keeps what its one-time set-up allocates for the life of
// the process, reached through frames the leak checker cannot unwind; in a
// sanitized build that set-up is kept out of the exit's leak report.
#if defined(ORBALEN_ADDRESS_SANITIZER)
using DriverSetUpScope = __lsan::ScopedDisabler;
#else
struct DriverSetUpScope {};
#endif

// Applies to each call. input_desktop makes up to three in a row, two for logind and one for the
// screensaver, so a silent bus can hold the caller for about 1.5 seconds.
constexpr int gpu_probe_bus_timeout_ms = 500;

QDBusMessage gpu_probe_call(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  return bus.call(message, QDBus::Block, gpu_probe_bus_timeout_ms);
}

// logind's LockedHint of our session.
bool session_locked() {
  const QString login1 = QStringLiteral("org.freedesktop.login1");
  const auto session = gpu_probe_call(QDBusConnection::systemBus(), login1, QStringLiteral("/org/freedesktop/login1"),
                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                      QStringLiteral("GetSessionByPID"), {quint32(::getpid())});
  if (session.type() != QDBusMessage::ReplyMessage) return false;
  // The property calls below go to this session's own object path, so the manager has to be asked
  // first.
  const QString path = session.arguments().value(0).value<QDBusObjectPath>().path();
  const auto hint = gpu_probe_call(QDBusConnection::systemBus(), login1, path,
                                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint")});
  // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before toBool.
  return hint.type() == QDBusMessage::ReplyMessage &&
         hint.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool screensaver_active() {
  const auto active = gpu_probe_call(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
  // A desktop without this service answers with an error, which counts as not active.
  return active.type() == QDBusMessage::ReplyMessage && active.arguments().value(0).toBool();
}

class QtGpuProbes final : public GpuProbes {
 public:
  explicit QtGpuProbes(QWidget& window) : window_(&window) {}

  // Widgets paint into a raster surface unless something in the window
  // (a GL or Quick view) turned its top-level surface into a GPU one.
  bool window_on_gpu() override {
    // There is no handle before the native window exists, and none once the window is destroyed;
    // both answer false.
    const QWindow* surface = window_ ? window_->windowHandle() : nullptr;
    return surface != nullptr && surface->surfaceType() != QSurface::RasterSurface;
  }

  // Creates a context apart from the window's, whose loss can be noticed without touching the
  // window's drawing. Gives the GL vendor's name, or none when the context or its surface cannot
  // be used.
  std::optional<std::string> start_sentinel() override {
    QSurfaceFormat format;
    // Asks the driver to report a reset; it has to be in the format before create().
    format.setOption(QSurfaceFormat::ResetNotification);
    context_.setFormat(format);
    [[maybe_unused]] const DriverSetUpScope driver_set_up;
    if (!context_.create()) return std::nullopt;
    // The surface takes the format the context really got, which may differ from the one asked
    // for, so that the two fit together.
    surface_.setFormat(context_.format());
    surface_.create();
    if (!surface_.isValid() || !context_.makeCurrent(&surface_)) return std::nullopt;
    // glGetString needs a current context, so this stands between makeCurrent and doneCurrent.
    const auto* vendor = context_.functions()->glGetString(GL_VENDOR);
    std::string name = vendor != nullptr ? reinterpret_cast<const char*>(vendor) : "unknown";
    // Released again, so that each later check has to make the context current anew.
    context_.doneCurrent();
    return name;
  }

  SentinelCheck check_sentinel() override {
    SentinelCheck check;
    // Comes before isValid because Qt notices a lost context while making it current. The two
    // flags stay apart: a failed makeCurrent with a context still valid is not a reset.
    check.current_failed = !context_.makeCurrent(&surface_);
    if (!check.current_failed) context_.doneCurrent();
    check.context_invalid = !context_.isValid();
    return check;
  }

  bool window_shown() override { return window_ && window_->isVisible() && !window_->isMinimized(); }

  // The screensaver is asked only when the session is not reported locked.
  bool input_desktop() override { return !session_locked() && !screensaver_active(); }

  // Grabbing another view of the window from the screen is relied on under X11 only; Wayland does
  // not let a program read it this way.
  bool can_grab() override { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

  std::optional<QImage> grab_window() override {
    // A window without a native handle is refused first, since winId() would otherwise create one
    // as a side effect.
    if (!window_ || window_->windowHandle() == nullptr) return std::nullopt;
    QScreen* screen = window_->windowHandle()->screen();
    if (screen == nullptr) return std::nullopt;
    // What the display server holds, not what Qt would paint anew.
    const QPixmap grabbed = screen->grabWindow(window_->winId());
    if (grabbed.isNull()) return std::nullopt;
    return grabbed.toImage();
  }

  void force_redraw() override {
    // repaint() paints before it returns, where update() would only queue a paint.
    if (window_) window_->repaint();
  }

 private:
  QPointer<QWidget> window_;
  QOpenGLContext context_;
  QOffscreenSurface surface_;
};

}  // namespace

std::unique_ptr<GpuProbes> make_qt_gpu_probes(QWidget& window) { return std::make_unique<QtGpuProbes>(window); }

GpuWatchdogEvents::GpuWatchdogEvents(Listener listener, QObject* parent)
    : QObject(parent), listener_(std::move(listener)) {
  // The listener is called without a check, so it must not be empty. A clock watch that cannot be
  // set up leaves the other events working.
  arm_clock_watch();
  // Screens present at start send no screenAdded, so they are connected here and later ones in the
  // handler below.
  for (QScreen* screen : QGuiApplication::screens()) watch_screen(screen);
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch_screen(screen);
    listener_(GpuWatchdog::Event::display_change);
  });
  connect(qApp, &QGuiApplication::screenRemoved, this,
          [this](QScreen*) { listener_(GpuWatchdog::Event::display_change); });
  // The slot is found by its signature text, so renaming on_prepare_for_sleep or changing its
  // parameter breaks this at run time, not when compiling.
  QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                       QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(on_prepare_for_sleep(bool)));
}

GpuWatchdogEvents::~GpuWatchdogEvents() {
  // The notifier goes before the descriptor is closed; otherwise it would go on watching a number
  // the system may hand out again.
  clock_notifier_.reset();
  if (clock_fd_ >= 0) ::close(clock_fd_);
}

void GpuWatchdogEvents::watch_screen(QObject* screen) {
  // The argument must really be a QScreen, as the cast is unchecked. Qt drops the connection when
  // either the screen or this object is destroyed.
  connect(static_cast<QScreen*>(screen), &QScreen::geometryChanged, this,
          [this] { listener_(GpuWatchdog::Event::display_change); });
}

void GpuWatchdogEvents::on_prepare_for_sleep(bool starting) {
  // logind sends true before the sleep and false after it; only the waking matters here.
  if (!starting) listener_(GpuWatchdog::Event::resume);
}

// A timer far in the future on the wall clock, cancelled by the kernel
// whenever the clock is set: the read then fails with ECANCELED.
void GpuWatchdogEvents::arm_clock_watch() {
  // The descriptor and its notifier are made once. Later calls skip this block and only set the
  // timer again, so the handler is not connected twice.
  if (clock_fd_ < 0) {
    clock_fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clock_fd_ < 0) return;
    clock_notifier_ = std::make_unique<QSocketNotifier>(clock_fd_, QSocketNotifier::Read);
    connect(clock_notifier_.get(), &QSocketNotifier::activated, this, [this] {
      std::uint64_t expirations = 0;
      // The descriptor does not block, so a wake with nothing to read fails with EAGAIN and is not
      // taken for a clock change.
      if (::read(clock_fd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        listener_(GpuWatchdog::Event::time_change);
      }
      arm_clock_watch();
    });
  }
  itimerspec far{};
  // With a 64-bit time_t this is about 4.6e18 seconds, so the timer is not expected to run out.
  // The interval stays zero, so it does not repeat.
  far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
  ::timerfd_settime(clock_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

}  // namespace desktop_host
