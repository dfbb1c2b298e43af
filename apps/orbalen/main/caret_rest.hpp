// Stops the text caret's blinking after a while without input, as desktop
// toolkits do, and lets it blink again at the next key or click: a blinking
// caret repaints its field twice a second for as long as the window sits
// idle, and nothing else would wake the program then.
#pragma once

#include <chrono>

#include <QObject>

#include "app_core/time/timers.hpp"

namespace apps::orbalen {

inline constexpr std::chrono::milliseconds caret_rest_after{10'000};

class CaretRest final : public QObject {
 public:
  // Watches the application's input from now on; the caret rests once
  // `rest_after` has passed without any.
  CaretRest(app_core::time::TimerScheduler& timers, std::chrono::milliseconds rest_after = caret_rest_after,
            QObject* parent = nullptr);
  // Gives the caret its blinking back.
  ~CaretRest() override;

  bool resting() const noexcept { return resting_; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void on_input();
  void arm(std::chrono::milliseconds delay);
  void check();
  std::chrono::milliseconds now() const;

  app_core::time::TimerScheduler& timers_;
  const std::chrono::milliseconds rest_after_;
  app_core::time::Timer timer_{timers_};
  std::chrono::milliseconds last_input_{0};
  int flash_time_ = 0;  // the caret's own period, kept while it rests
  bool resting_ = false;
};

}  // namespace apps::orbalen
