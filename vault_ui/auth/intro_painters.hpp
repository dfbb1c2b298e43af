// The intro slides' illustrations, drawn in code from intro_math's
// geometry. Glows are blurred sprites kept in a small cache, so a frame
// blurs only what it has not drawn before (Qt's painter has no blur).
#pragma once

#include <cstdint>
#include <unordered_map>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>

#include "design_system/animation.hpp"
#include "vault_ui/auth/intro_math.hpp"

class QPainter;

namespace vault_ui::auth::intro {

struct Palette {
  QColor accent;
  QColor surface;
  // The accent mixed 35 % of the way towards white.
  QColor light() const;
};

// Blurred copies of shapes, by shape, blur, colour and pixel density.
class GlowSprites {
 public:
  // A disc of `radius` centred at `centre`.
  void disc(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color, double opacity);
  // `path` stroked with `width` (round caps and joins), or filled when
  // `width` is 0.
  void path(QPainter& painter, const QPainterPath& path, double width, double sigma, const QColor& color,
            double opacity);
  std::size_t size() const noexcept { return sprites_.size(); }
  int blurs() const noexcept { return blurs_; }

 private:
  struct Sprite {
    QImage image;
    QRectF target;  // in the shape's coordinates
  };
  const Sprite& sprite(const QPainterPath& shape, double width, double sigma, const QColor& color, double density);

  std::unordered_map<std::uint64_t, Sprite> sprites_;
  int blurs_ = 0;
};

// How a glow is drawn: the cached sprites, or (for comparison) another way.
class GlowDrawer {
 public:
  virtual ~GlowDrawer() = default;
  virtual void disc(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color,
                    double opacity) = 0;
  virtual void path(QPainter& painter, const QPainterPath& path, double width, double sigma, const QColor& color,
                    double opacity) = 0;
};

class SpriteGlows final : public GlowDrawer {
 public:
  void disc(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color,
            double opacity) override {
    sprites_.disc(painter, centre, radius, sigma, color, opacity);
  }
  void path(QPainter& painter, const QPainterPath& path, double width, double sigma, const QColor& color,
            double opacity) override {
    sprites_.path(painter, path, width, sigma, color, opacity);
  }
  const GlowSprites& sprites() const noexcept { return sprites_; }

 private:
  GlowSprites sprites_;
};

// One frame of a slide's illustration in a box of `box` logical pixels:
// `entry` is the eased entrance (0..1), `phase` the loop's (0..1).
void paint_slide(QPainter& painter, Slide slide, QSizeF box, double entry, double phase, const Palette& palette,
                 GlowDrawer& glows);

// The shield mark of size s at the painter's origin (its square's top
// left), scaled by `scale` about its centre.
void paint_shield_mark(QPainter& painter, double size, double opacity, double scale, const Palette& palette,
                       GlowDrawer& glows);

}  // namespace vault_ui::auth::intro
