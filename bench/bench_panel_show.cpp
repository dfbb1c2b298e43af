// The quick-access hotkey's latency on a real X server (run it under
// `xvfb-run -a`, without a window manager, so each window maps straight on
// the root): from the key press (xdotool, started at time zero) to the
// panel window's MapNotify, for the first showing (window and panel engine
// made) and for later ones. Beside them the yardsticks: one `xdotool key`
// run on its own (the part of each figure that is the tool's start-up) and
// a prepared bare QWidget shown by this process (the floor of any showing).
// Prints one line per figure: the median and the slowest, in milliseconds.
#include <fmt/core.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QWidget>

#include "desktop_host/panel_placement.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 15;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print_figure(const char* name, std::vector<double> samples) {
  if (samples.empty()) {
    fmt::print("{:<44} no samples\n", name);
    return;
  }
  std::sort(samples.begin(), samples.end());
  fmt::print("{:<44} median {:8.2f} ms   slowest {:8.2f} ms   ({} runs)\n", name, samples[samples.size() / 2],
             samples.back(), samples.size());
}

// An X connection of our own that sees every window mapped on the root.
class MapWatcher {
 public:
  MapWatcher() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~MapWatcher() { xcb_disconnect(connection_); }

  // Waits for the next MapNotify; false after `timeout_ms`.
  bool wait_for_map(int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
      QCoreApplication::processEvents();
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) return true;
      }
    }
    return false;
  }
  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

 private:
  xcb_connection_t* connection_;
};

bool wait_for_output(QProcess& process, const QByteArray& text, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  QByteArray seen;
  while (!deadline.hasExpired()) {
    process.waitForReadyRead(20);
    seen += process.readAllStandardOutput();
    if (seen.contains(text)) return true;
  }
  return false;
}

void press_hotkey() { QProcess::execute(QStringLiteral("xdotool"), {"key", "ctrl+shift+space"}); }

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    fmt::print("bench_panel_show: needs an X display (run it under xvfb-run -a)\n");
    return 0;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);
  MapWatcher watcher;

  char pattern[] = "/tmp/orbalen-bench-panel-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"runtime", "config", "data", "state"}) {
    std::filesystem::create_directories(root / name);
  }
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root / "runtime").string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
  env.insert("XDG_STATE_HOME", QString::fromStdString((root / "state").string()));
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
  QProcess host;
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(ORBALEN_RECORDING_HOST), {"--autostart"});
  if (!wait_for_output(host, "reply orbalen/deeplink flutterReady", 20000)) {
    fmt::print("bench_panel_show: the program did not start\n");
    return 1;
  }
  watcher.drain();

  std::vector<double> first;
  std::vector<double> later;
  for (int run = 0; run <= runs; ++run) {
    const auto start = Clock::now();
    press_hotkey();
    if (!watcher.wait_for_map(5000)) break;
    (run == 0 ? first : later).push_back(ms_since(start));
    press_hotkey();  // hides it again
    wait_for_output(host, "qa_panel hidden", 5000);
    watcher.drain();
  }
  host.terminate();
  host.waitForFinished(10000);

  std::vector<double> tool_only;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    QProcess::execute(QStringLiteral("xdotool"), {"key", "F13"});
    tool_only.push_back(ms_since(start));
  }
  std::vector<double> bare;
  QWidget widget;
  widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  widget.resize(desktop_host::panel_size);
  widget.winId();
  for (int run = 0; run < runs; ++run) {
    watcher.drain();
    const auto start = Clock::now();
    widget.show();
    if (watcher.wait_for_map(5000)) bare.push_back(ms_since(start));
    widget.hide();
    QCoreApplication::processEvents();
  }
  std::filesystem::remove_all(root);

  print_figure("hotkey to panel mapped, first showing", first);
  print_figure("hotkey to panel mapped, later showings", later);
  print_figure("yardstick: one xdotool key run", tool_only);
  print_figure("yardstick: prepared bare QWidget shown", bare);
  return 0;
}
