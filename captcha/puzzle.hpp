// The slider puzzle's rules, apart from its widget: loading, dragging,
// checking, the failure and rate-limit states with their timers, and the
// layout sizes. Runs on the GUI thread over a CaptchaService and the
// injectable timers, so tests drive it on virtual time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app_core/time/timers.hpp"
#include "captcha/client.hpp"
#include "captcha/strings.hpp"

namespace captcha {

enum class PuzzleStatus : std::uint8_t {
  idle,
  loading,
  moving,
  verifying,
  success,
  error,
  expired,
  maxerror,
  loadfail
};

struct PuzzleLayout {
  double width = 320;  // w, logical pixels
  double scale = 1;    // display scale c: logical pixels per image pixel
  double box_height = 160;
  double handle_width = 40;
  double track_height = 40;
  double handle_height = 38;
  double travel = 280;  // w − handle width
  bool shows_picture = true;
};

class TandacheckPuzzle {
 public:
  static constexpr int max_failures_in_row = 5;
  static constexpr double min_release_travel = 3;

  struct Hooks {
    std::function<void()> changed = [] {};
    std::function<void(const TandacheckResult&)> passed = [](const TandacheckResult&) {};
    // The view's environment (its geometry included) at the moment of a check.
    std::function<TandacheckEnvironment()> environment = [] { return TandacheckEnvironment{}; };
    // The main view's pixel ratio for the fetch, none without a view.
    std::function<std::optional<double>()> device_pixel_ratio = [] { return std::optional<double>(); };
  };
  using ServiceFactory = std::function<std::shared_ptr<CaptchaService>()>;

  TandacheckPuzzle(ServiceFactory make_service, TandacheckStrings strings, app_core::time::TimerScheduler& timers,
                   Hooks hooks);
  ~TandacheckPuzzle();
  TandacheckPuzzle(const TandacheckPuzzle&) = delete;
  TandacheckPuzzle& operator=(const TandacheckPuzzle&) = delete;

  // The width the layout offers; none when unbounded.
  void set_max_width(std::optional<double> max_width);
  PuzzleLayout layout() const noexcept;
  std::optional<double> max_width() const noexcept { return max_width_; }

  // The view came near the screen: the first load, once.
  void start();
  bool started() const noexcept { return gate_done_; }
  // The refresh button: ignored while moving or verifying.
  void refresh();
  // A tap on the track: restarts after expiry, too many failures, or a
  // load failure without a countdown.
  void tap_track();

  // Pointer positions in logical screen pixels.
  void drag_start(double x, double y);
  void drag_move(double x, double y);
  void drag_release();
  void drag_cancel();

  // Late replies, timers and callbacks do nothing after this.
  void dispose();

  PuzzleStatus status() const noexcept { return status_; }
  const std::string& message() const noexcept { return message_; }
  bool shows_message() const noexcept { return show_message_; }
  double offset() const noexcept { return offset_; }
  int failures_in_row() const noexcept { return failures_in_row_; }
  int success_count() const noexcept { return success_count_; }
  int failure_count() const noexcept { return failure_count_; }
  long long countdown_ms() const noexcept { return countdown_ms_; }
  const std::optional<TandacheckChallenge>& challenge() const noexcept { return challenge_; }
  // Counts the puzzles shown, so a view knows when to decode new pictures.
  std::uint64_t challenge_serial() const noexcept { return challenge_serial_; }
  const Trail& trail() const noexcept { return trail_; }
  const TandacheckStrings& strings() const noexcept { return strings_; }
  // Degrees the piece turns and logical pixels it moves right for the offset.
  double piece_angle() const noexcept;
  double piece_shift() const noexcept;

 private:
  CaptchaService& service();
  void load();
  void load_fail(const CaptchaError& error);
  void submit(std::int64_t duration_ms);
  void show_result(std::string_view kind, std::string_view code = {});
  std::int64_t elapsed_ms() const noexcept;
  void notify() { hooks_.changed(); }

  ServiceFactory make_service_;
  std::shared_ptr<CaptchaService> service_;
  TandacheckStrings strings_;
  app_core::time::TimerScheduler& timers_;
  Hooks hooks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::optional<TandacheckChallenge> challenge_;
  PuzzleStatus status_ = PuzzleStatus::loading;
  std::string message_;
  bool show_message_ = false;
  double offset_ = 0;
  int failures_in_row_ = 0;
  int success_count_ = 0;
  int failure_count_ = 0;
  long long countdown_ms_ = 0;
  app_core::time::Timer expiry_timer_;
  app_core::time::Timer countdown_timer_;
  app_core::time::Timer follow_up_timer_;
  bool gate_done_ = false;
  // Each load's number: a reply to an earlier load is dropped, so the
  // puzzle shown and its expiry timer belong together.
  std::uint64_t load_generation_ = 0;
  std::uint64_t challenge_serial_ = 0;

  Trail trail_;
  double drag_start_x_ = 0;
  double drag_start_y_ = 0;
  base::BootTime drag_start_time_{};
  double width_ = 320;
  std::optional<double> max_width_;
};

}  // namespace captcha
