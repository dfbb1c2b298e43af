// Start-up of the desktop program (its recording build, offscreen, in
// scratch XDG folders): from the start of the process to its first painted
// frame, and the hand-off latency, from the start of a second process with
// a link to the link reaching the first one's UI. Beside them the
// yardsticks: this executable as a bare Qt Widgets program showing a label
// (start to first frame), and a bare Unix-socket round trip (the floor of
// any hand-off). Prints one line per figure: the median and the slowest of
// the runs, in milliseconds.
#include <fmt/core.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include "desktop_host/single_instance.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 10;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print_figure(const char* name, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  fmt::print("{:<44} median {:8.2f} ms   slowest {:8.2f} ms   ({} runs)\n", name, samples[samples.size() / 2],
             samples.back(), samples.size());
}

// Scratch folders for one run of the program.
struct Folders {
  Folders() {
    char pattern[] = "/tmp/orbalen-bench-desktop-XXXXXX";
    root = ::mkdtemp(pattern);
    for (const char* name : {"runtime", "config", "data", "state"}) std::filesystem::create_directories(root / name);
  }
  ~Folders() { std::filesystem::remove_all(root); }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, folder] :
         {std::pair{"XDG_RUNTIME_DIR", "runtime"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"}}) {
      env.insert(variable, QString::fromStdString((root / folder).string()));
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    return env;
  }
  std::filesystem::path root;
};

// Waits for an output line that starts with `prefix`.
bool wait_for(QProcess& process, const QByteArray& prefix, int timeout_ms = 20000) {
  QDeadlineTimer deadline(timeout_ms);
  while (!deadline.hasExpired()) {
    while (process.canReadLine()) {
      if (process.readLine().startsWith(prefix)) return true;
    }
    if (process.state() == QProcess::NotRunning) return false;
    process.waitForReadyRead(1);
  }
  return false;
}

void stop(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(10000);
}

struct HostFigures {
  std::vector<double> first_frame, second_start_handoff, socket_handoff;
};

void measure_host(HostFigures& figures) {
  Folders folders;
  QProcess host;
  host.setProcessEnvironment(folders.environment());
  const auto start = Clock::now();
  host.start(ORBALEN_RECORDING_HOST, {});
  // The ready call's reply comes before the first frame.
  if (!wait_for(host, "reply orbalen/deeplink flutterReady") || !wait_for(host, "first_frame")) return stop(host);
  figures.first_frame.push_back(ms_since(start));

  QProcess second;
  second.setProcessEnvironment(folders.environment());
  const auto handoff_start = Clock::now();
  second.start(ORBALEN_RECORDING_HOST, {"orbalen://item/bench"});
  if (wait_for(host, "ui orbalen/deeplink urlOpened")) figures.second_start_handoff.push_back(ms_since(handoff_start));
  second.waitForFinished(10000);

  const auto socket = folders.root / "runtime" / "orbalen" / "main.sock";
  const auto direct_start = Clock::now();
  if (desktop_host::hand_off(socket, {"orbalen://item/direct", ""}) &&
      wait_for(host, "ui orbalen/deeplink urlOpened")) {
    figures.socket_handoff.push_back(ms_since(direct_start));
  }
  stop(host);
}

// The yardstick program: a label in a window, quitting after its first paint.
class QuitOnFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      std::puts("first_frame");
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }
};

int run_bare_label(int argc, char** argv) {
  QApplication application(argc, argv);
  QLabel label("Orbalen");
  label.resize(820, 540);
  label.installEventFilter(new QuitOnFirstPaint(&label));
  label.show();
  return application.exec();
}

std::vector<double> measure_bare_label(const char* self) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    Folders folders;
    QProcess label;
    label.setProcessEnvironment(folders.environment());
    const auto start = Clock::now();
    label.start(self, {"--bare-label"});
    if (wait_for(label, "first_frame")) samples.push_back(ms_since(start));
    label.waitForFinished(10000);
  }
  return samples;
}

// A frame of the hand-off's size over a connected Unix socket pair to a
// thread that reads it and answers one byte.
std::vector<double> measure_socket_round_trip() {
  std::vector<double> samples;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return samples;
  const std::string frame(40, 'x');
  std::thread echo([peer = fds[1], size = frame.size()] {
    std::vector<char> buffer(size);
    while (::recv(peer, buffer.data(), buffer.size(), MSG_WAITALL) == static_cast<ssize_t>(buffer.size())) {
      if (::write(peer, "k", 1) != 1) break;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const auto start = Clock::now();
    char answer = 0;
    if (::write(fds[0], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
    if (::read(fds[0], &answer, 1) != 1) break;
    samples.push_back(ms_since(start));
  }
  ::shutdown(fds[0], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare-label") return run_bare_label(argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication application(argc, argv);
  HostFigures figures;
  for (int i = 0; i < runs; ++i) measure_host(figures);
  if (figures.first_frame.empty()) {
    std::fputs("bench_desktop_start: the program did not start\n", stderr);
    return 1;
  }
  print_figure("Orbalen start to first frame", figures.first_frame);
  print_figure("bare Qt label start to first frame", measure_bare_label(argv[0]));
  if (!figures.second_start_handoff.empty())
    print_figure("second start to link in the UI", figures.second_start_handoff);
  if (!figures.socket_handoff.empty()) print_figure("hand-off frame to link in the UI", figures.socket_handoff);
  print_figure("bare Unix socket round trip", measure_socket_round_trip());
  return 0;
}
