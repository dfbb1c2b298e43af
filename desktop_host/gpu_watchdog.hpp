// Restarts the program in a fresh process when the graphics device is lost
// and the main window would stay black: a sentinel OpenGL context, made
// once the window is drawn through the GPU, checked every 2 s, and a frame
// probe that grabs the main window and tests whether all of a 15 x 15 grid
// of samples is black (twice, 3 s apart, with a forced redraw between). It
// checks more often for a while after a clock change, a display change or
// a resume, gives up after three relaunches in a row, and keeps a short
// log. Everything on the GUI thread.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>

#include "app_core/time/timers.hpp"

namespace desktop_host {

// What the watchdog looks at; the program's own probes, or a test's.
class GpuProbes {
 public:
  virtual ~GpuProbes() = default;
  // Whether the main window's frames are drawn through the graphics device
  // (a GL or other GPU surface) rather than painted in software.
  virtual bool window_on_gpu() = 0;
  // Makes the sentinel context; its GL_VENDOR, or none without GL.
  virtual std::optional<std::string> start_sentinel() = 0;
  // The sentinel's check: whether making it current failed, and whether
  // the context is still valid.
  struct SentinelCheck {
    bool current_failed = false;
    bool context_invalid = false;
  };
  virtual SentinelCheck check_sentinel() = 0;
  // The main window is shown and not minimised.
  virtual bool window_shown() = 0;
  // No lock screen or screensaver is in front.
  virtual bool input_desktop() = 0;
  // Whether this display server lets the program grab its window at all.
  virtual bool can_grab() = 0;
  // What the display server holds of the main window; none when that
  // cannot be read.
  virtual std::optional<QImage> grab_window() = 0;
  virtual void force_redraw() = 0;
};

struct GpuRelaunch {
  std::filesystem::path program;
  QStringList arguments;
  int count = 0;  // what "ORBALEN_GPU_RELAUNCHES" becomes
};

struct GpuWatchdogSetup {
  std::filesystem::path program;  // /proc/self/exe
  std::int64_t pid = 0;
  int inherited_count = 0;
  std::filesystem::path log_file;  // empty: no log
  // How often the frame probe runs while nothing happens.
  std::chrono::milliseconds probe_interval{60000};
  // Starts the new process; false when it could not be started.
  std::function<bool(const GpuRelaunch&)> launch;
  // Then: the quick-access hotkey and the tray go, the single-instance
  // lock is released and the process ends at once.
  std::function<void()> release_hotkey_and_tray;
  std::function<void()> exit_now;
};

inline constexpr char gpu_relaunches_variable[] = "ORBALEN_GPU_RELAUNCHES";
inline constexpr char gpu_relaunch_option[] = "--gpu-relaunch-from=";

// The inherited count: 0 when missing, empty or 16 characters or longer,
// else the leading decimal integer (0 when there is none).
int read_relaunch_count(const char* value);

// Black samples of the 15 x 15 grid (columns w*i/16, rows h*j/16); none
// when the image is under 32 pixels either way.
std::optional<int> black_sample_count(const QImage& frame);

// One log line: "YYYY-MM-DD hh:mm:ss pid=N message\n" in local time,
// appended, or written afresh when the file is over 65,536 bytes. The
// folder is made 0700 when missing, the file 0600; failures are silent.
void write_watchdog_log(const std::filesystem::path& file, std::chrono::system_clock::time_point when, std::int64_t pid,
                        std::string_view message);

// The start-up wait: with "--gpu-relaunch-from=<pid>" (the last one; case
// ignored) waits up to 10 s for that process to end and keeps the count;
// without, removes "ORBALEN_GPU_RELAUNCHES" so the count starts at 0.
void wait_for_gpu_relaunch_parent(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

class GpuWatchdog {
 public:
  enum class Event { time_change, display_change, resume };

  GpuWatchdog(app_core::time::TimerScheduler& timers, GpuProbes& probes, GpuWatchdogSetup setup);

  void start();
  // A clock change, display change or resume: check more often for a while.
  void schedule_probe(Event event);
  // True once tripped; otherwise one sentinel check (logged as ever).
  bool is_gpu_unhealthy();
  bool tripped() const { return tripped_; }
  int attempts() const { return attempts_; }

 private:
  void start_sentinel_when_on_gpu();
  bool sentinel_lost();
  void device_check_tick();
  void frame_probe_tick();
  bool frame_blank();
  void relaunch_after_device_loss();
  void arm_device_check(std::chrono::milliseconds interval);
  void arm_frame_probe(std::chrono::milliseconds delay);
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::chrono::milliseconds now() const;

  app_core::time::TimerScheduler& timers_;
  GpuProbes& probes_;
  GpuWatchdogSetup setup_;
  app_core::time::Timer device_timer_;
  app_core::time::Timer probe_timer_;
  std::chrono::milliseconds start_tick_{0};
  std::chrono::milliseconds probe_window_deadline_{0};
  bool started_ = false;
  bool sentinel_tried_ = false;
  bool has_sentinel_ = false;
  bool tripped_ = false;
  int check_log_count_ = 0;
  int fast_ticks_left_ = 0;
  int attempts_ = 0;
};

}  // namespace desktop_host
