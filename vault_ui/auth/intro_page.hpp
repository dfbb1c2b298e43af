// The intro slides at "/intro": four pages with drawn illustrations, a
// skip link, page dots and the main button; finishing records the intro as
// seen and goes to the welcome page.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include <QWidget>

#include "app_core/services/preferences_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/intro_painters.hpp"

class QLabel;

namespace vault_ui::auth {

// The illustration of one slide: its entrance runs when the slide becomes
// current, its loop while it stays current, resuming where it stopped.
class AnimatedHero final : public QWidget {
 public:
  AnimatedHero(intro::Slide slide, app_core::time::TimerScheduler& timers, const design_system::Scale& scale,
               QWidget* parent = nullptr);
  void set_active(bool active);
  bool active() const noexcept { return active_; }
  // Shows one frame and stops (screenshots and tests).
  void freeze_at(double entry, double phase);
  double entry() const noexcept;
  double phase() const noexcept;
  bool running() const noexcept { return loop_.is_active(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();

  intro::Slide slide_;
  app_core::time::TimerScheduler& timers_;
  design_system::Scale scale_;
  app_core::time::Timer loop_;
  std::optional<design_system::Animation> entry_run_;
  double entry_raw_ = 0;
  double phase_at_start_ = 0;
  base::BootTime loop_started_{};
  double phase_ = 0;
  bool active_ = false;
  std::optional<double> frozen_entry_;
  intro::SpriteGlows glows_;
};

// Takes the preferences service from the scope when made.
class IntroPage final : public QWidget {
 public:
  explicit IntroPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~IntroPage() override;

  int current() const noexcept { return current_; }
  void set_current(int index);
  // The main button: the next slide, or finish on the last.
  void next();
  void finish();
  AnimatedHero* hero(int index) const { return heroes_[static_cast<std::size_t>(index)]; }
  design_system::ZelviButton* main_button() const noexcept { return button_; }
  QWidget* skip_link() const noexcept { return skip_; }
  bool skip_active() const noexcept;
  // Waiting for the preference to be stored.
  bool finishing() const noexcept { return finishing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void lay_out_pages(double offset);
  void animate_to(int index);
  void apply_current();

  AuthPageContext context_;
  std::shared_ptr<app_core::services::PreferencesService> preferences_;
  QWidget* pager_ = nullptr;
  std::array<QWidget*, intro::slide_count> pages_{};
  std::array<AnimatedHero*, intro::slide_count> heroes_{};
  QWidget* dots_ = nullptr;
  QWidget* skip_ = nullptr;
  design_system::ZelviButton* button_ = nullptr;
  std::optional<design_system::Animation> slide_run_;
  std::optional<design_system::Animation> skip_run_;
  double skip_opacity_ = 1;
  int current_ = 0;
  double offset_ = 0;  // in pages, 0 = the first
  std::optional<QPoint> drag_from_;
  double drag_offset_ = 0;
  bool finishing_ = false;
};

}  // namespace vault_ui::auth
