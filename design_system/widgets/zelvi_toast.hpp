// Short feedback as a dark pill near the bottom of a page. One toast at a
// time per page: a new one replaces the old at once, and each hides on its
// own after its duration on the scheduler's clock. Within an AnimationScope
// a toast rises and fades in, and fades out when its time is up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app_core/time/timers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

enum class ToastTone { success, danger, info, warning };

struct ToastOptions {
  ToastTone tone = ToastTone::success;
  ZelviIcons icon = ZelviIcons::check;
  std::chrono::milliseconds duration{2000};
  // Wrapped on as many lines as it takes, never cut: a notice to read, not a blink of feedback.
  bool whole_message = false;
  std::optional<QString> action_label;
  std::function<void()> on_action;
};

Argb toast_disc_color(ToastTone tone, const ZelviColorScheme& colors) noexcept;

class ToastBody;

class ToastManager {
 public:
  // Toasts float over `page` (as its children).
  ToastManager(QWidget& page, app_core::time::TimerScheduler& timers, const Scale& scale = Scale());
  ~ToastManager();
  ToastManager(const ToastManager&) = delete;
  ToastManager& operator=(const ToastManager&) = delete;

  void show(const QString& message, ToastOptions options = {});
  // Tone danger, the alert glyph, 4 s and no action.
  void error(const QString& message);
  void hide();
  // The zoom the next toast is built at (a window whose zoom changed).
  void set_scale(const Scale& scale) { scale_ = scale; }

  // The toast on screen, if any (for tests and screenshots).
  ToastBody* current() const noexcept;

 private:
  void leave();

  QWidget& page_;
  QPointer<QWidget> page_alive_;
  app_core::time::Timer timer_;
  Scale scale_;
  QPointer<ToastBody> current_;
};

class ToastBody : public QWidget {
  // Its own meta-object, so findChild<ToastBody*> finds only these.
  Q_OBJECT

 public:
  ToastBody(QWidget& page, const QString& message, const ToastOptions& options, const Scale& scale,
            std::function<void()> on_action);

  const QString& message() const noexcept { return message_; }
  ToastTone tone() const noexcept { return tone_; }
  ZelviIcons icon() const noexcept { return icon_; }
  bool has_action() const noexcept { return action_.has_value(); }
  // The lines it is drawn on.
  QStringList lines() const;
  // Bottom-centre of the page, inside its margins.
  void place();
  QRectF action_box() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSize content_size(double max_width) const;

  QString message_;
  ToastTone tone_;
  ZelviIcons icon_;
  std::optional<QString> action_;
  std::function<void()> on_action_;
  Scale scale_;
  bool whole_ = false;
};

}  // namespace design_system
