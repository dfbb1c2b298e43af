/*
 * Runs timed widget animations: a repeating timer turns the time gone by into eased progress from
 * 0 to 1 and hands it to a callback that moves, fades or repaints. The Animation from fade() or
 * slide() is the caller's to keep and start, while play_entrance() and play_exit() keep theirs in
 * a child of the widget. Those two and AnimatedValue find their timers through an AnimationScope
 * on the widget or an ancestor, and skip the motion without one. SnapshotTransition needs begin()
 * before the page changes and play() after. The blur functions use no timers.
 */
#include "design_system/animation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

namespace design_system {

namespace {

// The y of a cubic Bezier from (0, 0) to (1, 1) with control points
// (x1, y1) and (x2, y2) at x = t: x(u) is monotonic, so bisection finds u.
double cubic_bezier(double x1, double y1, double x2, double y2, double t) noexcept {
  // One coordinate of the curve at u; the end points 0 and 1 leave only these three terms.
  const auto at = [](double a, double b, double u) {
    return 3 * a * (1 - u) * (1 - u) * u + 3 * b * (1 - u) * u * u + u * u * u;
  };
  double lo = 0;
  double hi = 1;
  // Forty halvings narrow u to about 1e-12.
  for (int step = 0; step < 40; ++step) {
    const double mid = (lo + hi) / 2;
    (at(x1, x2, mid) < t ? lo : hi) = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

}  // namespace

// Maps linear progress to eased progress. At t = 0.5 EaseInCubic gives 0.125 and EaseOutCubic
// 0.875.
double ease(Curve curve, double t) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  // The ends are returned exactly, without the small error of the bisection.
  if (t == 0.0 || t == 1.0) return t;
  switch (curve) {
    case Curve::Linear: return t;
    case Curve::EaseOutCubic: return 1.0 - std::pow(1.0 - t, 3.0);
    case Curve::EaseInCubic: return t * t * t;
    case Curve::EaseOut: return cubic_bezier(0.0, 0.0, 0.58, 1.0, t);
    case Curve::EaseInOut: return cubic_bezier(0.42, 0.0, 0.58, 1.0, t);
  }
  return t;
}

// Lives on the heap because the ticker's callback keeps a plain pointer to it.
struct Animation::Run {
  app_core::time::TimerScheduler& timers;
  std::chrono::milliseconds duration;
  Curve curve;
  std::function<void(double)> on_frame;
  std::function<void()> on_done;
  app_core::time::Timer ticker;
  base::BootTime started{};

  Run(app_core::time::TimerScheduler& t, std::chrono::milliseconds d, Curve c, std::function<void(double)> f,
      std::function<void()> done)
      : timers(t), duration(d), curve(c), on_frame(std::move(f)), on_done(std::move(done)), ticker(t) {}
};

Animation::Animation(app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration, Curve curve,
                     std::function<void(double)> on_frame, std::function<void()> on_done)
    : run_(std::make_unique<Run>(timers, duration, curve, std::move(on_frame), std::move(on_done))) {}

// Defaulted where Run is complete, as unique_ptr needs in order to delete it.
Animation::~Animation() = default;
Animation::Animation(Animation&&) noexcept = default;
Animation& Animation::operator=(Animation&&) noexcept = default;

// Must not be called on a moved-from Animation, whose run_ is null.
void Animation::start() {
  Run* run = run_.get();  // stays put when the Animation is moved
  run->started = run->timers.clock().boot_now();
  run->ticker.start_repeating(frame_interval, [run] { frame(*run); });
  // The first frame is shown at once, not one interval later. It comes after the ticker's start so
  // that a run of zero duration can cancel the ticker here.
  frame(*run);
}

// Leaves the last frame's value in place and does not call on_done.
void Animation::stop() noexcept { run_->ticker.cancel(); }

bool Animation::is_running() const noexcept { return run_->ticker.is_active(); }

// Progress comes from the clock, not from counted frames, so a late tick skips ahead and does not
// lengthen the run. With 50 ms gone of 200, t is 0.25, which EaseOutCubic turns into about 0.578.
// on_frame must be callable; on_done may be empty.
void Animation::frame(Run& run) {
  const auto elapsed = run.timers.clock().boot_now().since_boot - run.started.since_boot;
  // A duration of zero or less ends on its first frame and avoids the division.
  const double t = run.duration.count() <= 0
                       ? 1.0
                       : std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(run.duration);
  const bool last = t >= 1.0;
  run.on_frame(last ? 1.0 : ease(run.curve, t));
  if (!last) return;
  run.ticker.cancel();
  if (run.on_done) run.on_done();
}

// Being a direct child of the container is what lets timers_for find the scope.
AnimationScope::AnimationScope(QWidget& container, app_core::time::TimerScheduler& timers)
    : QObject(&container), timers_(timers) {
  setObjectName("animation_scope");
}

// Looks at the widget itself first and then at each ancestor, so the nearest scope wins.
app_core::time::TimerScheduler* AnimationScope::timers_for(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (auto* scope = widget->findChild<AnimationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return &scope->timers();
    }
  }
  return nullptr;
}

AnimatedValue::AnimatedValue(QWidget& owner, std::chrono::milliseconds duration, Curve curve, double initial)
    : owner_(owner), duration_(duration), curve_(curve), from_(initial), to_(initial), value_(initial) {}

// Compares with the target, not the present value, so asking again for the same target does not
// restart a run.
void AnimatedValue::animate_to(double target) {
  if (target == to_) return;
  app_core::time::TimerScheduler* timers = AnimationScope::timers_for(&owner_);
  if (timers == nullptr) {
    jump_to(target);
    return;
  }
  // A new run starts from the value on show, so turning back does not jump: on the way from 0 to
  // 1, at 0.4, a call with 0 runs from 0.4 to 0.
  from_ = value_;
  to_ = target;
  // The callback holds this, so the object must keep its address while a run is active.
  run_.emplace(*timers, duration_, curve_, [this](double progress) {
    value_ = from_ + (to_ - from_) * progress;
    owner_.update();
  });
  run_->start();
}

void AnimatedValue::jump_to(double target) {
  // The run goes first so that no later frame overwrites the value.
  run_.reset();
  from_ = to_ = value_ = target;
  owner_.update();
}

// A triangle wave, eased: 0 at the start, 1 after one half period and 0 again after two.
double skeleton_pulse(std::chrono::milliseconds elapsed) noexcept {
  const auto half = skeleton_half_period.count();
  // The remainder of a negative time is negative in C++; adding a full period and reducing again
  // brings the phase into range.
  const auto phase = ((elapsed.count() % (2 * half)) + 2 * half) % (2 * half);
  const double t = phase < half ? static_cast<double>(phase) / static_cast<double>(half)
                                : static_cast<double>(2 * half - phase) / static_cast<double>(half);
  return ease(Curve::EaseInOut, t);
}

namespace {

// A widget holds one graphics effect, so installing this one deletes an effect of another kind.
QGraphicsOpacityEffect& opacity_effect(QWidget& widget) {
  if (auto* existing = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect())) return *existing;
  auto* effect = new QGraphicsOpacityEffect(&widget);
  widget.setGraphicsEffect(effect);  // the widget owns it
  return *effect;
}

}  // namespace

Animation fade(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration, double from,
               double to, Curve curve, std::function<void()> on_done) {
  // The guarded pointer turns null if the widget or its effect goes before the animation; later
  // frames then do nothing.
  QPointer<QGraphicsOpacityEffect> effect(&opacity_effect(widget));
  return Animation(
      timers, duration, curve,
      [effect, from, to](double value) {
        if (effect) effect->setOpacity(from + (to - from) * value);
      },
      std::move(on_done));
}

Animation slide(QWidget& widget, app_core::time::TimerScheduler& timers, std::chrono::milliseconds duration,
                QPoint from, QPoint to, Curve curve, std::function<void()> on_done) {
  QPointer<QWidget> target(&widget);
  return Animation(
      timers, duration, curve,
      [target, from, to](double value) {
        if (!target) return;
        const QPointF at = QPointF(from) + (QPointF(to) - QPointF(from)) * value;
        target->move(at.toPoint());
      },
      std::move(on_done));
}

namespace {

// Owns a widget's entrance or exit run, as the widget's child.
class MotionHolder : public QObject {
 public:
  // MotionHolder has no Q_OBJECT, so a search by type would match other QObjects too. The name
  // singles it out and must stay the same as in holder_of.
  explicit MotionHolder(QWidget& widget) : QObject(&widget) { setObjectName("zelvi_motion"); }
  std::optional<Animation> run;
};

// One holder per widget means that a new entrance or exit replaces the one under way.
MotionHolder& holder_of(QWidget& widget) {
  if (auto* holder = widget.findChild<MotionHolder*>("zelvi_motion", Qt::FindDirectChildrenOnly)) return *holder;
  return *new MotionHolder(widget);
}

void drop_effect(QWidget& widget) {
  if (qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect()) != nullptr) widget.setGraphicsEffect(nullptr);
}

}  // namespace

// Fades the widget in while it climbs from `rise` pixels below its place: with a rise of 8, an
// eased value of 0.25 puts it 6 pixels low. Without a scope the widget is left as it is.
void play_entrance(QWidget& widget, std::chrono::milliseconds duration, Curve curve, int rise) {
  app_core::time::TimerScheduler* timers = AnimationScope::timers_for(&widget);
  if (timers == nullptr) return;
  QGraphicsOpacityEffect& effect = opacity_effect(widget);
  effect.setOpacity(0.0);
  QPointer<QGraphicsOpacityEffect> guard(&effect);
  QPointer<QWidget> target(&widget);
  const QPoint place = widget.pos();
  MotionHolder& holder = holder_of(widget);
  holder.run.emplace(
      *timers, duration, curve,
      [guard, target, place, rise](double value) {
        if (guard) guard->setOpacity(value);
        if (target && rise != 0) target->move(place + QPoint(0, static_cast<int>(std::lround(rise * (1 - value)))));
      },
      [target] {
        // Once the effect is gone, shown_opacity reports 1.0.
        if (target) drop_effect(*target);
      });
  holder.run->start();
}

void play_exit(QWidget& widget, std::chrono::milliseconds duration, Curve curve, std::function<void()> on_done) {
  app_core::time::TimerScheduler* timers = AnimationScope::timers_for(&widget);
  if (timers == nullptr) {
    // Here on_done runs before play_exit returns, so callers must be ready for that.
    if (on_done) on_done();
    return;
  }
  QGraphicsOpacityEffect& effect = opacity_effect(widget);
  // Starts from the present opacity, so an exit that cuts into an entrance does not flash to full.
  const double from = effect.opacity();
  QPointer<QGraphicsOpacityEffect> guard(&effect);
  MotionHolder& holder = holder_of(widget);
  // Replacing an entrance also drops its end callback, which would have removed the effect this
  // fade uses. The effect stays after the exit, keeping the widget transparent.
  holder.run.emplace(
      *timers, duration, curve,
      [guard, from](double value) {
        if (guard) guard->setOpacity(from * (1 - value));
      },
      std::move(on_done));
  holder.run->start();
}

double shown_opacity(const QWidget& widget) {
  const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
  return effect != nullptr ? effect->opacity() : 1.0;
}

SnapshotTransition::SnapshotTransition(QWidget& page, app_core::time::TimerScheduler& timers,
                                       std::chrono::milliseconds duration)
    : page_(page), timers_(timers), duration_(duration) {}

SnapshotTransition::~SnapshotTransition() {
  fade_.reset();
  delete cover_.data();
}

void SnapshotTransition::begin() {
  // The earlier cover must go before the grab, which would otherwise paint it into the new
  // snapshot.
  fade_.reset();
  delete cover_.data();
  const QPixmap snapshot = page_.grab();
  cover_ = new QLabel(&page_);
  cover_->setPixmap(snapshot);
  cover_->setGeometry(page_.rect());
  // Clicks reach the page under the cover.
  cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
  cover_->show();
  cover_->raise();
}

void SnapshotTransition::play() {
  if (!cover_) return;
  // Widgets added to the page since begin() may lie above the cover.
  cover_->raise();
  QPointer<QLabel> cover = cover_;
  fade_.emplace(fade(*cover_, timers_, duration_, 1.0, 0.0, Curve::EaseInCubic, [cover] {
    if (cover) cover->deleteLater();
  }));
  fade_->start();
}

namespace {

// One horizontal box pass over premultiplied ARGB; transposed by the caller
// for the vertical one.
QImage box_pass(const QImage& source, int radius) {
  QImage out(source.size(), source.format());
  const int width = source.width();
  // The pixel itself and `radius` neighbours on each side.
  const int window = 2 * radius + 1;
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // The window's sums slide along the line, a pixel in and a pixel out,
    // rather than being summed again for each pixel: the same sums.
    int sums[4] = {0, 0, 0, 0};
    // Adds or removes pixel k. Positions past an edge repeat the edge pixel, so borders do not
    // darken.
    auto take = [&](int k, int sign) {
      const QRgb pixel = in[std::clamp(k, 0, width - 1)];
      sums[0] += sign * qAlpha(pixel);
      sums[1] += sign * qRed(pixel);
      sums[2] += sign * qGreen(pixel);
      sums[3] += sign * qBlue(pixel);
    };
    // Fills the window for x = 0. With radius 1 over 10, 20, 30 the sum is 10 + 10 + 20 = 40,
    // giving 13; the next steps give 60 / 3 = 20 and 80 / 3 = 26.
    for (int k = -radius; k <= radius; ++k) take(k, 1);
    for (int x = 0; x < width; ++x) {
      line[x] = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
      take(x - radius, -1);
      take(x + radius + 1, 1);
    }
  }
  return out;
}

QImage transposed(const QImage& image) { return image.transformed(QTransform(0, 1, 1, 0, 0, 0)); }

}  // namespace

QImage box_blur(const QImage& source, int radius) {
  // box_pass reads 32-bit pixels, and premultiplied colours keep transparent pixels from tinting
  // their neighbours.
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (radius <= 0 || image.isNull()) return image;
  // Three box passes in a row come close to a Gaussian, and their reaches add up: radius 12
  // becomes three passes of 4.
  const int pass_radius = std::max(1, radius / 3);
  for (int pass = 0; pass < 3; ++pass) image = box_pass(image, pass_radius);
  image = transposed(image);
  for (int pass = 0; pass < 3; ++pass) image = box_pass(image, pass_radius);
  return transposed(image);
}

// QImage's cache key changes when the image is modified, so an edited source is blurred afresh.
// The reference returned shows the new result after a later call that recomputes.
const QImage& CachedBlur::blurred(const QImage& source, int radius) {
  if (source.cacheKey() == source_key_ && radius == radius_ && !result_.isNull()) return result_;
  result_ = box_blur(source, radius);
  source_key_ = source.cacheKey();
  radius_ = radius;
  ++computations_;
  return result_;
}

}  // namespace design_system
