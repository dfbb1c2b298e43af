#include "desktop_host/host.hpp"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "base/free_memory.hpp"
#include "base/log.hpp"
#include "desktop_host/bio_keychain.hpp"
#include "desktop_host/command_line.hpp"
#include "desktop_host/core_loader.hpp"
#include "desktop_host/desktop_channels.hpp"
#include "desktop_host/foreground_app_channel.hpp"
#include "desktop_host/gpu_probes.hpp"
#include "desktop_host/gpu_watchdog.hpp"
#include "desktop_host/handoff_server.hpp"
#include "desktop_host/main_window.hpp"
#include "desktop_host/panel_controller.hpp"
#include "desktop_host/panel_window.hpp"
#include "desktop_host/quick_access.hpp"
#include "desktop_host/single_instance.hpp"
#include "desktop_host/system_tray.hpp"
#include "desktop_host/window_stops.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/idle_time.hpp"
#include "platform/desktop/text_convert.hpp"
#include "platform/desktop/x11_foreground.hpp"
#include "platform/desktop/x11_hotkeys.hpp"
#include "platform/xdg.hpp"

namespace desktop_host {

namespace {

// The write end of the pipe that turns SIGTERM, SIGHUP and SIGINT into the
// session's end on the event loop (a signal handler may only write to it).
int quit_signal_fd = -1;

void on_quit_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(quit_signal_fd, &byte, 1);
}

class QuitOnSignal {
 public:
  explicit QuitOnSignal(std::function<void()> on_quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
    quit_signal_fd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = fds_[1], on_quit = std::move(on_quit)] {
      char byte = 0;
      [[maybe_unused]] const auto ignored = ::read(fd, &byte, 1);
      on_quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }
  ~QuitOnSignal() {
    notifier_.reset();
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    quit_signal_fd = -1;
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

bool chinese_locale() { return QLocale::system().language() == QLocale::Chinese; }

bool has_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr &&
      (std::string_view(platform).starts_with("offscreen") || std::string_view(platform).starts_with("minimal"))) {
    return false;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

void report_core_failure(int& argc, char** argv) {
  const auto text = core_failure_text(chinese_locale());
  std::cerr << text.title << "\n" << text.body << "\n";
  if (!has_display()) return;
  QApplication application(argc, argv);
  QMessageBox::critical(nullptr, QString::fromStdString(text.title), QString::fromStdString(text.body));
}

std::filesystem::path autostart_entry() {
  const auto config = platform::xdg::config_home();
  return config ? platform::desktop::autostart::entry_path(*config) : std::filesystem::path();
}

std::filesystem::path gpu_watchdog_log() {
  const auto state = platform::xdg::state_home();
  return state ? *state / "orbalen" / "gpu-watchdog.log" : std::filesystem::path();
}

// Restarts the program when the graphics device is lost: the new process
// inherits the count, the hotkey and tray go, and this one ends at once
// (the kernel releases the single-instance lock with its descriptors).
struct GpuWatch {
  std::unique_ptr<GpuProbes> probes;
  std::optional<GpuWatchdog> watchdog;
  std::unique_ptr<GpuWatchdogEvents> events;

  GpuWatch(QWidget& window, app_core::time::TimerScheduler& timers, QuickAccess& quick_access, const Engines& engines)
      : probes(make_qt_gpu_probes(window)) {
    GpuWatchdogSetup setup;
    setup.program = "/proc/self/exe";
    setup.pid = ::getpid();
    setup.inherited_count = read_relaunch_count(std::getenv(gpu_relaunches_variable));
    setup.log_file = gpu_watchdog_log();
    setup.probe_interval = engines.gpu_probe_interval;
    setup.launch = [launch = engines.gpu_launch](const GpuRelaunch& relaunch) {
      qputenv(gpu_relaunches_variable, QByteArray::number(relaunch.count));
      if (launch) {
        std::vector<std::string> arguments;
        for (const QString& argument : relaunch.arguments) arguments.push_back(argument.toStdString());
        return launch(relaunch.program.string(), arguments);
      }
      return QProcess::startDetached(QString::fromStdString(relaunch.program.string()), relaunch.arguments);
    };
    setup.release_hotkey_and_tray = [&quick_access] { quick_access.release_hotkey_and_tray(); };
    setup.exit_now = [] { ::_exit(0); };
    watchdog.emplace(timers, *probes, std::move(setup));
    events = std::make_unique<GpuWatchdogEvents>([this](GpuWatchdog::Event event) { watchdog->schedule_probe(event); });
  }
};

// Starts the watchdog once the window's first frame is on the screen, or at
// once when the window starts hidden. Making the sentinel context loads the
// GL driver, which takes a few hundred milliseconds on a software renderer:
// the first frame does not wait for it. The window's surface paints and
// flushes while it handles its first expose, so the start is queued behind
// that.
class GpuWatchStart : public QObject {
 public:
  GpuWatchStart(GpuWatchdog& watchdog, QWidget& window, bool window_shows) : watchdog_(watchdog) {
    window.winId();  // the surface, so that its expose can be watched before the window shows
    QWindow* surface = window.windowHandle();
    if (!window_shows || surface == nullptr) {
      watchdog_.start();
      return;
    }
    surface->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] { watchdog_.start(); });
    }
    return false;
  }

 private:
  GpuWatchdog& watchdog_;
};

// The quick-access parts of the process: tray, hotkeys and the panel.
struct QuickAccessParts {
  std::unique_ptr<app_core::time::TimerScheduler> timers = app_core::time::make_system_timers();
  std::unique_ptr<platform::desktop::HotkeyGrabber> hotkeys = platform::desktop::make_session_hotkeys();
  // Watching from the start: by the time the user calls us up, our own
  // window may be the one in front.
  platform::desktop::X11Foreground foreground;
  SystemTray tray;
  std::unique_ptr<PanelController> panel;
  std::unique_ptr<QuickAccess> quick_access;
  std::unique_ptr<ForegroundAppChannel> foreground_channel;
  // Joins the panel's hub when that is made.
  BioKeychain* keychain = nullptr;
  // Asked at the session's end whether to skip the orderly teardown.
  GpuWatchdog* gpu = nullptr;

  QuickAccessParts(platform::desktop::ChannelHub& hub, MainWindow& window, const Engines& engines) {
    PanelHooks hooks{
        .show_main_window = [this] { quick_access->show_main_window(); },
        .send_sync_lock_state = [this] { quick_access->send_sync_lock_state(); },
        .send_open_item = [this](const QVariantMap& item) { quick_access->send_open_item(item); },
        .capture_foreground = [this] { return foreground.capture(); },
        .idle_seconds = [] { return platform::desktop::idle_seconds(); },
        .hub_made =
            [this](platform::desktop::ChannelHub& panel_hub) {
              if (keychain != nullptr) keychain->register_channel(panel_hub);
            },
    };
    panel = std::make_unique<PanelController>(
        std::move(hooks),
        [panel_engine = engines.panel](platform::desktop::ChannelHub& panel_hub, PanelController& controller) {
          return PanelWindow::create(panel_hub, controller, panel_engine);
        });
    quick_access = std::make_unique<QuickAccess>(
        hub, window, *hotkeys, tray, *panel, *timers,
        QuickAccessSetup{.chinese = chinese_locale(), .retry_period = engines.hotkey_retry, .gpu_unhealthy = [this] {
                           return gpu != nullptr && gpu->is_gpu_unhealthy();
                         }});
    foreground_channel = std::make_unique<ForegroundAppChannel>(hub, [this] { return foreground.capture(); });
  }
  ~QuickAccessParts() {
    // The rules first (they release grabs and the tray), then the panel.
    foreground_channel.reset();
    quick_access.reset();
    panel.reset();
  }
};

int run_with_core(int argc, char** argv, const StartRequest& request, const InstancePaths& paths,
                  const Engines& engines) {
  auto application = engines.application ? engines.application(argc, argv) : std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Only when a benchmark asks for it.
  const auto window_stops = WindowStopLog::from_environment(base::system_clock());

  // Each part is made after what it uses and so goes before it: the hub
  // first (every other part and both UI engines hold on to it), then the
  // window the UI and the quick-access rules live in.
  platform::desktop::ChannelHub hub;
  MainWindow window;
  QuickAccessParts quick(hub, window, engines);
  BioKeychain keychain(engines.authenticator ? engines.authenticator() : platform::desktop::make_system_authenticator(),
                       [&quick](int count) { quick.panel->set_prompt_count(count); });
  keychain.register_channel(hub);
  quick.keychain = &keychain;
  QuitOnSignal quit_on_signal([&quick] { quick.quick_access->end_session(); });
  ChannelSetup setup{program_path(), autostart_entry(), true};
  setup.take_link = [&quick](const QString& link) { return quick.panel->take_link(platform::desktop::to_utf8(link)); };
  setup.set_tray_badge = [&quick](const QString& text, const QString& tooltip) {
    quick.quick_access->set_tray_badge(text, tooltip);
  };
  setup.on_shutdown = [&quick] { quick.quick_access->end_session(); };
  // However the vault locked (auto-lock, the session's lock, a client), the
  // panel with its items goes with everything else of the vault.
  setup.on_locked = [&quick] { quick.panel->hide(); };
  DesktopChannels channels(hub, window, std::move(setup));
  HandoffServer server(paths.socket, [&](const platform::desktop::Handoff& handoff) {
    channels.take_handoff(platform::desktop::from_utf8(handoff.link), handoff.activation_token);
  });
  if (auto listening = server.listen(); !listening) base::log_failure("hand-off server", listening.error());

  std::vector<std::string> arguments(argv + 1, argv + argc);
  QWidget* root = engines.main(hub, arguments, window);
  // A signal during the start-up ends it: no failure then.
  if (root == nullptr) return quick.quick_access->quitting() ? 0 : 1;
  window.setCentralWidget(root);
  GpuWatch gpu_watch(window, *quick.timers, *quick.quick_access, engines);
  quick.gpu = &*gpu_watch.watchdog;
  const bool link_opens_panel = quick.panel->take_link(request.deep_link);
  if (!link_opens_panel) channels.deliver_deep_link(platform::desktop::from_utf8(request.deep_link));
  const bool window_shows = !request.started_hidden && !link_opens_panel;
  GpuWatchStart gpu_start(*gpu_watch.watchdog, window, window_shows);
  if (window_shows) window.show();
  const int code = application->exec();
  channels.save_vault_size();
  // The engines were made last and go first, while the hub, channels, tray
  // and keychain they call still stand: the panel's engine runs on the main
  // engine's timers, so it goes before the main one.
  quick.panel->shut_down();
  delete window.takeCentralWidget();
  return code;
}

int run_first_instance(int argc, char** argv, const StartRequest& request, const InstancePaths& paths,
                       const Engines& engines) {
  const auto core = load_core(core_candidates(program_folder(), core_override_from_environment()));
  if (!core) {
    report_core_failure(argc, argv);
    return 1;
  }
  const int code = run_with_core(argc, argv, request, paths, engines);
  // Every part that calls the core is gone: the core's own threads end now,
  // while the libraries they use are still whole.
  shut_down_loaded_core(*core);
  return code;
}

}  // namespace

int run_host(int argc, char** argv, const Engines& engines) {
  ::umask(077);
  base::limit_malloc_arenas(base::desktop_malloc_arenas());
  base::map_large_blocks_alone(base::desktop_mapped_block_bytes);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const StartRequest request = parse_start_request(arguments);
  // A relaunch after a lost graphics device waits for the old process.
  wait_for_gpu_relaunch_parent(arguments);

  const auto paths = instance_paths();
  if (!paths) {
    base::log_failure("per-user folder", paths.error());
    return 1;
  }
  auto lock = try_lock_instance(paths->lock);
  if (!lock) {
    base::log_failure("single instance", lock.error());
    return 1;
  }
  if (!lock->has_value()) {
    if (auto handed = hand_off(paths->socket, {request.deep_link, activation_token_from_environment()}); !handed) {
      base::log_failure("hand-off", handed.error());
    }
    return 0;
  }
  return run_first_instance(argc, argv, request, *paths, engines);
}

}  // namespace desktop_host
