#include "captcha/puzzle.hpp"

#include <algorithm>
#include <cmath>

namespace captcha {

TandacheckPuzzle::TandacheckPuzzle(ServiceFactory make_service, TandacheckStrings strings,
                                   app_core::time::TimerScheduler& timers, Hooks hooks)
    : make_service_(std::move(make_service)),
      strings_(std::move(strings)),
      timers_(timers),
      hooks_(std::move(hooks)),
      expiry_timer_(timers),
      countdown_timer_(timers),
      follow_up_timer_(timers) {}

TandacheckPuzzle::~TandacheckPuzzle() { dispose(); }

void TandacheckPuzzle::dispose() {
  if (!*alive_) return;
  *alive_ = false;
  gate_done_ = true;
  expiry_timer_.cancel();
  countdown_timer_.cancel();
  follow_up_timer_.cancel();
  if (service_) service_->close();
}

CaptchaService& TandacheckPuzzle::service() {
  if (!service_) service_ = make_service_();
  return *service_;
}

void TandacheckPuzzle::set_max_width(std::optional<double> max_width) {
  max_width_ = max_width;
  const double width = max_width && std::isfinite(*max_width) ? std::min(*max_width, 400.0) : 320.0;
  if (width != width_ && width_ > 0 && offset_ != 0) offset_ *= width / width_;
  width_ = width;
}

PuzzleLayout TandacheckPuzzle::layout() const noexcept {
  PuzzleLayout out;
  out.width = width_;
  out.scale = challenge_ && challenge_->width > 0 ? width_ / challenge_->width : width_ / 320.0;
  out.box_height = (challenge_ ? challenge_->height : 160.0) * out.scale;
  out.handle_width = (challenge_ ? challenge_->slider_width : 40.0) * out.scale;
  out.track_height = std::round(std::max(out.handle_width, 40.0));
  out.handle_height = out.track_height - 2;
  out.travel = std::max(0.0, width_ - out.handle_width);
  out.shows_picture = status_ != PuzzleStatus::maxerror && status_ != PuzzleStatus::loadfail;
  return out;
}

double TandacheckPuzzle::piece_angle() const noexcept {
  return challenge_ ? challenge_->strip_angle(offset_ / layout().scale) : 0.0;
}

double TandacheckPuzzle::piece_shift() const noexcept { return challenge_ ? challenge_->ratio * offset_ : 0.0; }

void TandacheckPuzzle::start() {
  if (gate_done_) return;
  load();
  notify();
}

void TandacheckPuzzle::refresh() {
  if (!*alive_ || status_ == PuzzleStatus::moving || status_ == PuzzleStatus::verifying) return;
  load();
  notify();
}

void TandacheckPuzzle::tap_track() {
  if (!*alive_) return;
  const bool restartable = status_ == PuzzleStatus::expired || status_ == PuzzleStatus::maxerror ||
                           (status_ == PuzzleStatus::loadfail && countdown_ms_ <= 0);
  if (!restartable) return;
  failures_in_row_ = 0;
  load();
  notify();
}

void TandacheckPuzzle::load() {
  gate_done_ = true;
  expiry_timer_.cancel();
  countdown_timer_.cancel();
  status_ = PuzzleStatus::loading;
  show_message_ = false;
  message_.clear();
  offset_ = 0;
  const std::uint64_t generation = ++load_generation_;
  service()
      .fetch_challenge(hooks_.device_pixel_ratio())
      .then(nullptr, [this, alive = alive_, generation](ChallengeTask::Result fetched) {
        if (!*alive || generation != load_generation_) return;
        if (!fetched) {
          load_fail(fetched.error());
          return notify();
        }
        challenge_ = std::move(*fetched);
        ++challenge_serial_;
        status_ = PuzzleStatus::idle;
        message_ = strings_.text("slide");
        expiry_timer_.start_once(std::chrono::seconds(std::max<std::int64_t>(0, challenge_->expires_in)), [this] {
          if (status_ != PuzzleStatus::idle) return;
          show_result("expired");
          notify();
        });
        notify();
      });
}

void TandacheckPuzzle::load_fail(const CaptchaError& error) {
  const std::string kind = error.exception ? error.exception->kind : "network";
  countdown_timer_.cancel();
  status_ = PuzzleStatus::loadfail;
  show_message_ = true;
  offset_ = 0;
  if (kind == "cooldown" || kind == "rate_limited") {
    const std::int64_t retry = error.exception->retry_after;
    countdown_ms_ = retry >= 1 ? retry * 1000 : 5000;
    message_ = strings_.busy(countdown_ms_);
    countdown_timer_.start_repeating(std::chrono::milliseconds(500), [this] {
      if (status_ != PuzzleStatus::loadfail) return countdown_timer_.cancel();
      countdown_ms_ -= 500;
      if (countdown_ms_ > 0) {
        message_ = strings_.busy(countdown_ms_);
      } else {
        countdown_timer_.cancel();
        countdown_ms_ = 0;
        load();
      }
      notify();
    });
    return;
  }
  countdown_ms_ = 0;
  message_ = strings_.text(kind == "network" ? "loadnet" : kind == "server" ? "loadsrv" : "loadfail");
}

std::int64_t TandacheckPuzzle::elapsed_ms() const noexcept {
  const auto since = timers_.clock().boot_now().since_boot - drag_start_time_.since_boot;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void TandacheckPuzzle::drag_start(double x, double y) {
  if (!*alive_ || status_ != PuzzleStatus::idle || !challenge_) return;
  drag_start_x_ = x;
  drag_start_y_ = y;
  drag_start_time_ = timers_.clock().boot_now();
  trail_.start();
  status_ = PuzzleStatus::moving;
  offset_ = 0;
  notify();
}

void TandacheckPuzzle::drag_move(double x, double y) {
  if (status_ != PuzzleStatus::moving) return;
  const auto sizes = layout();
  trail_.sample(elapsed_ms(), x - drag_start_x_, y - drag_start_y_, sizes.scale);
  offset_ = std::clamp(x - drag_start_x_, 0.0, sizes.travel);
  notify();
}

void TandacheckPuzzle::drag_release() {
  if (status_ != PuzzleStatus::moving) return;
  trail_.final_sample(elapsed_ms(), offset_, layout().scale);
  const std::int64_t duration = elapsed_ms();
  if (offset_ >= min_release_travel) {
    submit(duration);
  } else {
    status_ = PuzzleStatus::idle;
    offset_ = 0;
  }
  notify();
}

void TandacheckPuzzle::drag_cancel() {
  if (status_ != PuzzleStatus::moving) return;
  status_ = PuzzleStatus::idle;
  offset_ = 0;
  notify();
}

void TandacheckPuzzle::submit(std::int64_t duration_ms) {
  expiry_timer_.cancel();
  status_ = PuzzleStatus::verifying;
  CheckRequest request;
  request.token = challenge_->token;
  request.distance = offset_ / layout().scale;
  request.trail = trail_.samples();
  request.duration_ms = duration_ms;
  request.env = hooks_.environment();
  service().check(std::move(request)).then(nullptr, [this, alive = alive_](CheckTask::Result checked) {
    if (!*alive) return;
    if (!checked) {
      show_result("network");
    } else if (checked->passed()) {
      failures_in_row_ = 0;
      show_result("success");
      hooks_.passed(TandacheckResult{*checked->validate});
    } else if (checked->retry_after > 0) {
      failures_in_row_ = 0;
      load_fail(CaptchaError::of({"cooldown", 429, "cooldown", checked->retry_after}));
    } else {
      ++failures_in_row_;
      show_result("fail", checked->code);
    }
    if (*alive) notify();
  });
}

void TandacheckPuzzle::show_result(std::string_view kind, std::string_view code) {
  follow_up_timer_.cancel();
  const bool stale = code == "token_expired" || code == "token_mismatch";
  show_message_ = !(kind == "success" || (kind == "fail" && (code == "mismatch" || code.empty())));
  if (kind == "fail")
    message_ = strings_.text(code == "behavior" ? "behavior" : stale ? "expired" : "network");
  else if (kind == "network" || kind == "expired" || kind == "maxerror")
    message_ = strings_.text(kind);
  if (kind == "success")
    status_ = PuzzleStatus::success;
  else if (kind == "maxerror")
    status_ = PuzzleStatus::maxerror;
  else if (kind == "expired" || (kind == "fail" && stale))
    status_ = PuzzleStatus::expired;
  else
    status_ = PuzzleStatus::error;
  if (kind == "maxerror") offset_ = 0;
  if (kind == "success") ++success_count_;
  if (kind != "fail" && kind != "network") return;
  ++failure_count_;
  follow_up_timer_.start_once(std::chrono::milliseconds(kind == "fail" ? 1000 : 1200), [this] {
    if (status_ != PuzzleStatus::error) return;
    if (failures_in_row_ < max_failures_in_row)
      load();
    else
      show_result("maxerror");
    notify();
  });
}

}  // namespace captcha
