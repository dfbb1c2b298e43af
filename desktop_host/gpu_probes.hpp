// The watchdog's probes on this platform: whether the main window is drawn
// through the GPU; a sentinel OpenGL context with reset notification on an
// offscreen surface; a grab of the main window from the display server
// (X11 only; none under Wayland), skipped while the session is locked or
// the screensaver runs. And the events that make it check sooner: a clock
// change (timerfd), a display change (screens added, removed or resized)
// and a resume (logind's PrepareForSleep).
#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "desktop_host/gpu_watchdog.hpp"

class QSocketNotifier;
class QWidget;

namespace desktop_host {

std::unique_ptr<GpuProbes> make_qt_gpu_probes(QWidget& window);

class GpuWatchdogEvents : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(GpuWatchdog::Event)>;
  explicit GpuWatchdogEvents(Listener listener, QObject* parent = nullptr);
  ~GpuWatchdogEvents() override;

 private Q_SLOTS:
  void on_prepare_for_sleep(bool starting);

 private:
  void arm_clock_watch();
  void watch_screen(QObject* screen);

  Listener listener_;
  int clock_fd_ = -1;
  std::unique_ptr<QSocketNotifier> clock_notifier_;
};

}  // namespace desktop_host
