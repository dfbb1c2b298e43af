/*
 * Looks for a lost graphics device in two ways, each on its own timer: a repeating check of the
 * sentinel context and a one-shot frame probe that arms itself again after each run. Both end in
 * the same relaunch step, which sets the tripped flag; nothing clears that flag, so one watchdog
 * makes at most one relaunch attempt. An outside event shortens both intervals for a while. The
 * relaunch count travels through the environment, so the start-up wait has to run before the count
 * is read: on an ordinary start it removes the variable.
 */
#include "desktop_host/gpu_watchdog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace desktop_host {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds device_check_interval{2000};
constexpr milliseconds device_check_fast_interval{500};
// Ten ticks of 500 ms: the fast checking lasts about 5 s after an event.
constexpr int device_check_fast_ticks = 10;
constexpr milliseconds frame_probe_soon{1500};
constexpr milliseconds frame_probe_retry{3000};
constexpr milliseconds probe_window_length{60000};
constexpr milliseconds relaunch_streak_window{300000};
constexpr int relaunch_limit = 3;
constexpr int logged_healthy_checks = 3;
constexpr int frame_grid = 15;
// At 32 pixels the grid's step of a sixteenth is 2 pixels, so the 225 samples still fall on
// different pixels.
constexpr int frame_min_side = 32;
constexpr std::uintmax_t watchdog_log_limit = 65536;

const char* watchdog_event_text(GpuWatchdog::Event event) {
  switch (event) {
    case GpuWatchdog::Event::time_change: return "time change";
    case GpuWatchdog::Event::display_change: return "display change";
    case GpuWatchdog::Event::resume: return "resume (power)";
  }
  return "";
}

}  // namespace

// Stops at the first character that is not a digit: "2x" gives 2, and "-1" gives 0 because the
// sign ends the loop at once.
int read_relaunch_count(const char* value) {
  if (value == nullptr) return 0;
  const std::string_view text(value);
  if (text.empty() || text.size() >= 16) return 0;
  int count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    count = count * 10 + (c - '0');
  }
  return count;
}

std::optional<int> black_sample_count(const QImage& frame) {
  const int w = frame.width();
  const int h = frame.height();
  // A null image has width and height 0, so it leaves here too.
  if (w < frame_min_side || h < frame_min_side) return std::nullopt;
  const QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
  int black = 0;
  // Running from 1 to 15 over sixteenths keeps the samples off the outer edge: a width of 320 is
  // read at columns 20, 40 and so on to 300.
  for (int j = 1; j <= frame_grid; ++j) {
    for (int i = 1; i <= frame_grid; ++i) {
      // Red, green and blue all 0; the fourth byte does not count.
      if ((pixels.pixel(w * i / 16, h * j / 16) & 0x00ffffffu) == 0) ++black;
    }
  }
  return black;
}

void write_watchdog_log(const std::filesystem::path& file, std::chrono::system_clock::time_point when, std::int64_t pid,
                        std::string_view message) {
  if (file.empty()) return;
  const auto folder = file.parent_path();
  // Made here when missing (nothing else makes it), for the user alone.
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) return;
    ::chmod(folder.c_str(), 0700);
  }
  // On failure file_size returns the largest value, which would pass for an oversized file; the
  // error test after it keeps a failed lookup on the append path.
  const bool afresh = std::filesystem::file_size(file, error) > watchdog_log_limit && !error;
  // O_NOFOLLOW makes the open fail when the log's name is a symbolic link. O_APPEND puts each line
  // at the current end of the file, even when an old and a new process both write.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (afresh ? O_TRUNC : O_APPEND), 0600);
  if (fd < 0) return;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  const std::string line =
      fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} pid={} {}\n", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, pid, message);
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void wait_for_gpu_relaunch_parent(const std::vector<std::string>& arguments, milliseconds limit) {
  long parent = 0;
  const std::string_view option(gpu_relaunch_option);
  for (const auto& argument : arguments) {
    if (argument.size() < option.size() || base::ascii_lower(argument.substr(0, option.size())) != option) continue;
    char* end = nullptr;
    const std::string number = argument.substr(option.size());
    const long value = std::strtol(number.c_str(), &end, 10);
    // Every matching option overwrites the one before, also with 0: "=12" followed by "=x" counts
    // as an ordinary start.
    parent = (end != number.c_str() && value > 0) ? value : 0;
  }
  if (parent == 0) {
    // An ordinary start: the streak of relaunches starts anew.
    ::unsetenv(gpu_relaunches_variable);
    return;
  }
  // A pidfd polls readable once its process has ended, and unlike waitpid it does not need that
  // process to be our child. When the limit runs out first, poll returns 0 and the start goes on.
  const int fd = int(::syscall(SYS_pidfd_open, pid_t(parent), 0));
  if (fd < 0) return;  // gone already, or not ours to wait for
  pollfd ended{fd, POLLIN, 0};
  while (::poll(&ended, 1, int(limit.count())) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

GpuWatchdog::GpuWatchdog(app_core::time::TimerScheduler& timers, GpuProbes& probes, GpuWatchdogSetup setup)
    : timers_(timers), probes_(probes), setup_(std::move(setup)), device_timer_(timers), probe_timer_(timers) {}

// Time since boot rather than wall time, so a clock change, itself one of the events handled here,
// does not move the deadlines.
milliseconds GpuWatchdog::now() const {
  return std::chrono::duration_cast<milliseconds>(timers_.clock().boot_now().since_boot);
}

void GpuWatchdog::log(const char* format, ...) {
  // A longer message is cut to 255 characters.
  char message[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  write_watchdog_log(setup_.log_file, timers_.clock().wall_now(), setup_.pid, message);
}

void GpuWatchdog::start() {
  // Armed whether or not a sentinel can be made, so a blank window is still noticed without one.
  arm_frame_probe(setup_.probe_interval);
  start_tick_ = now();
  check_log_count_ = 0;
  // Has to be set before the next call, which does nothing until the watchdog has started.
  started_ = true;
  start_sentinel_when_on_gpu();
  if (!sentinel_tried_) log("start: no sentinel device");
}

// The sentinel stands for the device the window is drawn with. A window
// painted in software has none to lose, and a GL context maps the whole
// driver (tens of MiB resident for the life of the process), so it is made
// only once the window's frames go through the GPU: looked at on start,
// on every frame probe and on every event that makes the watchdog look.
void GpuWatchdog::start_sentinel_when_on_gpu() {
  if (!started_ || sentinel_tried_ || tripped_ || !probes_.window_on_gpu()) return;
  // Set before the attempt and kept when it fails, so the sentinel is tried only once.
  sentinel_tried_ = true;
  const auto vendor = probes_.start_sentinel();
  has_sentinel_ = vendor.has_value();
  if (!has_sentinel_) {
    log("start: no sentinel device");
    return;
  }
  log("start: sentinel ok, probe=%d, vendor=%s relaunch=%d", probes_.can_grab() ? 1 : 0, vendor->c_str(),
      setup_.inherited_count);
  arm_device_check(device_check_interval);
}

void GpuWatchdog::arm_device_check(milliseconds interval) {
  device_timer_.start_repeating(interval, [this] { device_check_tick(); });
}

void GpuWatchdog::arm_frame_probe(milliseconds delay) {
  probe_timer_.start_once(delay, [this] { frame_probe_tick(); });
}

// Failing to make the context current is not enough: the context must be invalid as well. The
// first three checks are logged whatever they find, later ones only when the device is lost;
// checks made through is_gpu_unhealthy count towards those three.
bool GpuWatchdog::sentinel_lost() {
  if (!has_sentinel_) return false;
  const auto check = probes_.check_sentinel();
  const bool lost = check.current_failed && check.context_invalid;
  if (lost || check_log_count_ < logged_healthy_checks) {
    log("check: present=0x%08x removedReason=0x%08x lost=%d", check.current_failed ? 1u : 0u,
        check.context_invalid ? 1u : 0u, lost ? 1 : 0);
    ++check_log_count_;
  }
  return lost;
}

// Only reports. A loss found here does not trip the watchdog or relaunch; the next device tick
// does that.
bool GpuWatchdog::is_gpu_unhealthy() { return tripped_ || sentinel_lost(); }

void GpuWatchdog::device_check_tick() {
  if (tripped_) return;
  if (sentinel_lost()) return relaunch_after_device_loss();
  // An event sets the counter to 10; the tenth healthy tick brings it to 0 and returns to the 2 s
  // interval. At 0 the first test fails, so the slow timer is not armed again on each tick.
  if (fast_ticks_left_ > 0 && --fast_ticks_left_ == 0) arm_device_check(device_check_interval);
}

bool GpuWatchdog::frame_blank() {
  const auto frame = probes_.grab_window();
  const auto black = frame ? black_sample_count(*frame) : std::nullopt;
  // A frame that cannot be read or is too small counts as not blank, so a missing picture does not
  // lead to a relaunch.
  if (!black) return false;
  const int samples = frame_grid * frame_grid;
  // One sample with any colour is enough to clear the frame: 224 black of 225 is not blank.
  const bool blank = *black == samples;
  if (blank || now() < probe_window_deadline_) log("frame probe %d: black %d/%d", attempts_, *black, samples);
  return blank;
}

void GpuWatchdog::frame_probe_tick() {
  probe_timer_.cancel();
  start_sentinel_when_on_gpu();
  const bool shown = probes_.window_shown();
  const bool desktop = probes_.input_desktop();
  if (tripped_ || !shown || !desktop || !probes_.can_grab()) {
    if (now() < probe_window_deadline_)
      log("frame probe skipped: visible=%d desktop=%d", shown ? 1 : 0, desktop ? 1 : 0);
    // Starts the count over, so a blank frame from before the window was hidden or the session
    // locked is not paired with one from after.
    attempts_ = 0;
    if (!tripped_) arm_frame_probe(setup_.probe_interval);
    return;
  }
  ++attempts_;
  if (frame_blank()) {
    // The first blank frame makes attempts_ 1 and gets a redraw and a retry 3 s later; a second
    // blank one makes it 2 and relaunches.
    if (attempts_ >= 2) return relaunch_after_device_loss();
    probes_.force_redraw();
    return arm_frame_probe(frame_probe_retry);
  }
  if (attempts_ >= 2) log("frame probe %d: content back", attempts_);
  attempts_ = 0;
  arm_frame_probe(setup_.probe_interval);
}

void GpuWatchdog::schedule_probe(Event event) {
  if (tripped_) return;
  log("%s", watchdog_event_text(event));
  // Comes before the has_sentinel_ test below, so a sentinel made just now gets the fast interval
  // too.
  start_sentinel_when_on_gpu();
  fast_ticks_left_ = device_check_fast_ticks;
  if (has_sentinel_) arm_device_check(device_check_fast_interval);
  probe_window_deadline_ = now() + probe_window_length;
  log("probe soon (attempt in flight=%d)", attempts_);
  // With an attempt in flight the 3 s retry is already armed; arming again would grab the window
  // before the forced redraw had its full time.
  if (attempts_ == 0) arm_frame_probe(frame_probe_soon);
}

void GpuWatchdog::relaunch_after_device_loss() {
  // Set first and kept on every path below, so giving up or a failed launch also ends the checks
  // for good.
  tripped_ = true;
  log("device lost -> relaunch (count=%d)", setup_.inherited_count);
  device_timer_.cancel();
  probe_timer_.cancel();
  int count = 0;
  // The inherited count matters only for a loss within 5 minutes of the start. With 2 inherited, a
  // loss after 1 minute launches with 3; with 3 inherited it gives up; after 6 minutes the next
  // process gets 1 whatever was inherited.
  if (now() - start_tick_ <= relaunch_streak_window) {
    count = setup_.inherited_count;
    if (count >= relaunch_limit) {
      log("lost again after %d relaunches; giving up", count);
      return;
    }
  }
  if (setup_.program.empty() || !setup_.launch) return;
  GpuRelaunch relaunch{
      setup_.program, {QString::fromLatin1(gpu_relaunch_option) + QString::number(setup_.pid)}, count + 1};
  if (!probes_.window_shown()) relaunch.arguments << QStringLiteral("--autostart");
  if (!setup_.launch(relaunch)) return;  // keeps running, tripped
  // Given up only after the launch succeeded, so a process that has to stay keeps its hotkey and
  // tray.
  if (setup_.release_hotkey_and_tray) setup_.release_hotkey_and_tray();
  if (setup_.exit_now) setup_.exit_now();
}

}  // namespace desktop_host
