// One frame of each intro illustration, at device pixel ratio 1 and 2,
// with the glows from the cached blurred sprites, beside the same frames
// with every glow drawn through QGraphicsBlurEffect (Qt's own blur, the
// yardstick). Each run walks the loop's phase once per 240 frames, so the
// figure is an average over the whole animation (the sprites' first loop
// pays for their blurs); the budget of a 60 Hz frame is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include "vault_ui/auth/intro_painters.hpp"

namespace {

namespace intro = vault_ui::auth::intro;

// Every glow as a blurred item of a scene, rendered into the frame.
class BlurEffectGlows final : public intro::GlowDrawer {
 public:
  BlurEffectGlows() {
    item_ = new QGraphicsPathItem;
    effect_ = new QGraphicsBlurEffect;
    effect_->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item_->setGraphicsEffect(effect_);
    scene_.addItem(item_);
  }
  void disc(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color,
            double opacity) override {
    QPainterPath shape;
    shape.addEllipse(centre, radius, radius);
    path(painter, shape, 0, sigma, color, opacity);
  }
  void path(QPainter& painter, const QPainterPath& shape, double width, double sigma, const QColor& color,
            double opacity) override {
    if (opacity <= 0) return;
    item_->setPath(shape);
    if (width > 0) {
      item_->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      item_->setBrush(Qt::NoBrush);
    } else {
      item_->setPen(Qt::NoPen);
      item_->setBrush(color);
    }
    // The effect's radius is about 2.5 sigma.
    effect_->setBlurRadius(2.5 * sigma);
    const double pad = width / 2 + 3 * sigma + 1;
    const QRectF area = shape.boundingRect().adjusted(-pad, -pad, pad, pad);
    scene_.setSceneRect(area);
    painter.save();
    painter.setOpacity(opacity);
    scene_.render(&painter, area, area);
    painter.restore();
  }

 private:
  QGraphicsScene scene_;
  QGraphicsPathItem* item_;
  QGraphicsBlurEffect* effect_;
};

constexpr std::array<intro::Slide, intro::slide_count> slides{intro::Slide::tidy, intro::Slide::generate,
                                                              intro::Slide::login, intro::Slide::ai};

template <class Glows>
void frames(benchmark::State& state) {
  const auto slide = slides[static_cast<std::size_t>(state.range(0))];
  const int ratio = static_cast<int>(state.range(1));
  const auto look = intro::slide_look(slide);
  QImage frame(static_cast<int>(look.box_width * ratio), static_cast<int>(look.box_height * ratio),
               QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(ratio);
  const intro::Palette palette{QColor(0x3B, 0x6E, 0xF5), QColor(Qt::white)};
  Glows glows;
  int n = 0;
  for (auto _ : state) {
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    intro::paint_slide(painter, slide, QSizeF(look.box_width, look.box_height), 1.0, (n++ % 240) / 240.0, palette,
                       glows);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
  // The time column is the milliseconds of one frame.
  state.SetLabel("frame budget 16.7 ms");
}

void sprite_frames(benchmark::State& state) { frames<intro::SpriteGlows>(state); }
void blur_effect_frames(benchmark::State& state) { frames<BlurEffectGlows>(state); }

void slide_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"slide", "dpr"});
  for (int slide = 0; slide < intro::slide_count; ++slide)
    for (int ratio : {1, 2}) b->Args({slide, ratio});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(sprite_frames)->Apply(slide_args);
BENCHMARK(blur_effect_frames)->Apply(slide_args);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
