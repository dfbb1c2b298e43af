#include "desktop_host/host.hpp"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSocketNotifier>

#include "base/log.hpp"
#include "desktop_host/command_line.hpp"
#include "desktop_host/core_loader.hpp"
#include "desktop_host/desktop_channels.hpp"
#include "desktop_host/handoff_server.hpp"
#include "desktop_host/main_window.hpp"
#include "desktop_host/single_instance.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/text_convert.hpp"
#include "platform/xdg.hpp"

namespace desktop_host {

namespace {

// The write end of the pipe that turns SIGTERM and SIGINT into an orderly
// quit on the event loop (a signal handler may only write to it).
int quit_signal_fd = -1;

void on_quit_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(quit_signal_fd, &byte, 1);
}

class QuitOnSignal {
 public:
  QuitOnSignal() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
    quit_signal_fd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = fds_[1]] {
      char byte = 0;
      [[maybe_unused]] const auto ignored = ::read(fd, &byte, 1);
      QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
  }
  ~QuitOnSignal() {
    notifier_.reset();
    ::signal(SIGTERM, SIG_DFL);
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

int run_first_instance(int argc, char** argv, const StartRequest& request, const InstancePaths& paths,
                       platform::desktop::EngineEntry engine) {
  if (!load_core(core_candidates(program_folder(), core_override_from_environment()))) {
    report_core_failure(argc, argv);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QuitOnSignal quit_on_signal;

  MainWindow window;
  platform::desktop::ChannelHub hub;
  DesktopChannels channels(hub, window, {program_path(), autostart_entry(), true});
  channels.deliver_deep_link(platform::desktop::from_utf8(request.deep_link));
  HandoffServer server(paths.socket, [&](const platform::desktop::Handoff& handoff) {
    channels.take_handoff(platform::desktop::from_utf8(handoff.link), handoff.activation_token);
  });
  if (auto listening = server.listen(); !listening) base::log_failure("hand-off server", listening.error());

  std::vector<std::string> arguments(argv + 1, argv + argc);
  QWidget* root = engine(hub, arguments, window);
  if (root == nullptr) return 1;
  window.setCentralWidget(root);
  if (!request.started_hidden) window.show();
  const int code = application.exec();
  channels.save_vault_size();
  return code;
}

}  // namespace

int run_host(int argc, char** argv, platform::desktop::EngineEntry engine) {
  ::umask(077);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const StartRequest request = parse_start_request(arguments);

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
  return run_first_instance(argc, argv, request, *paths, engine);
}

}  // namespace desktop_host
