#include "design_system/widgets/zelvi_skeleton.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

SkeletonPulse::SkeletonPulse(QWidget& owner) : owner_(owner) {}

SkeletonPulse::~SkeletonPulse() = default;

void SkeletonPulse::start() {
  timers_ = AnimationScope::timers_for(&owner_);
  if (timers_ == nullptr) return;
  started_ = timers_->clock().boot_now();
  ticker_ = std::make_unique<app_core::time::Timer>(*timers_);
  ticker_->start_repeating(Animation::frame_interval, [this] { owner_.update(); });
}

void SkeletonPulse::stop() noexcept {
  ticker_.reset();
  timers_ = nullptr;
}

bool SkeletonPulse::is_running() const noexcept { return ticker_ && ticker_->is_active(); }

double SkeletonPulse::value() const noexcept {
  if (timers_ == nullptr) return 0.0;
  const auto elapsed = timers_->clock().boot_now().since_boot - started_.since_boot;
  return skeleton_pulse(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
}

Argb SkeletonPulse::color(const ZelviColorScheme& colors) const noexcept {
  return lerp_color(colors.fill, colors.border, value());
}

ZelviSkeleton::ZelviSkeleton(std::optional<double> width, double height, double radius, const Scale& scale,
                             QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius), scale_(scale), pulse_(*this) {
  setSizePolicy(width_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (width_) setFixedWidth(scale_.px(*width_));
  setFixedHeight(scale_.px(height_));
  setObjectName("zelvi_skeleton");
}

QSize ZelviSkeleton::sizeHint() const { return scale_.size(width_.value_or(120), height_); }

void ZelviSkeleton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(radius_), pulse_.color(zelvi(this)));
}

void ZelviSkeleton::showEvent(QShowEvent* event) {
  pulse_.start();
  QWidget::showEvent(event);
}

void ZelviSkeleton::hideEvent(QHideEvent* event) {
  pulse_.stop();
  QWidget::hideEvent(event);
}

SkeletonTileWidths skeleton_tile_widths(base::WallTime now) noexcept {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const auto within = ((micros % 1000) + 1000) % 1000;
  return {140.0 + static_cast<double>(within % 60), 100.0 + static_cast<double>(within % 80)};
}

ZelviSkeletonListTile::ZelviSkeletonListTile(const base::Clock& clock, const Scale& scale, QWidget* parent)
    : QWidget(parent) {
  const SkeletonTileWidths widths = skeleton_tile_widths(clock.wall_now());
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(14, 10, 14, 10));
  row->setSpacing(scale.px(12));
  row->addWidget(new ZelviSkeleton(32, 32, 8, scale, this));
  auto* column = new QVBoxLayout;
  column->setSpacing(scale.px(6));
  first_ = new ZelviSkeleton(widths.first, 13, 6, scale, this);
  second_ = new ZelviSkeleton(widths.second, 11, 6, scale, this);
  column->addWidget(first_, 0, Qt::AlignLeft);
  column->addWidget(second_, 0, Qt::AlignLeft);
  row->addLayout(column, 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

}  // namespace design_system
