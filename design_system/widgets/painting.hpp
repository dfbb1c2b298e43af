// Small painting steps the controls share.
//
// Qt's raster engine hands any one blend of 96 spans or more that is not an
// opaque solid fill to its GUI thread pool, and the window's thread waits
// for the pool; on a machine whose cores are busy that wait is a stall per
// paint. So non-opaque rounded fills are drawn once per look as an opaque
// mask (the engine's inline path) and copied, gradients are drawn in short
// bands, and large pictures are copied from a cache (a one-to-one copy
// without smoothing never goes to the pool).
#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/button_style.hpp"

namespace design_system {

void fill_rounded(QPainter& painter, const QRectF& box, double radius, Argb color);
// Which way a box's linear gradient runs: from the top-left corner to the
// bottom-right one, or from the top edge to the bottom one.
enum class GradientRun { diagonal, downward };
// A rounded box filled with a linear gradient from `from` to `to`.
void fill_rounded_gradient(QPainter& painter, const QRectF& box, double radius, Argb from, Argb to,
                           GradientRun run = GradientRun::diagonal);
// A plain rectangle fill, cut into bands of rows unless the engine blends
// it inline (an opaque solid brush at full opacity).
void fill_rect(QPainter& painter, const QRectF& box, const QBrush& brush);
// A 1-unit (or `width`) outline drawn inside the edge of the rounded box.
void outline_rounded(QPainter& painter, const QRectF& box, double radius, Argb color, double width = 1.0);
// A soft shadow under a rounded box: the blur is approximated by a few
// widening layers whose alphas add up to the shadow's colour.
void paint_shadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow, double scale = 1.0);

// Runs `draw` on `target` once per band of device rows short enough that no
// rectangle fill of `draw` reaches the paint pool (`draw` paints in the
// target's logical coordinates; each band is a clip on it).
void paint_in_bands(QImage& target, const std::function<void(QPainter&)>& draw);

// A widget's whole-box picture (a backdrop of gradients), painted in bands
// when its size, pixel ratio or `look` changed and copied otherwise.
class CachedPicture {
 public:
  // Paints the picture of `size` onto the exposed parts of `painter`'s
  // device; `look` names all that `draw` depends on beside the size.
  void paint(QPainter& painter, const QSize& size, const QByteArray& look, const std::function<void(QPainter&)>& draw);

 private:
  QPixmap picture_;
  QByteArray look_;
};

// What fades in: drawn at full opacity onto a reused layer, then copied at
// the fade's opacity, since a translucent painter would send each of its
// fills and text runs through the pool.
class FadeLayer {
 public:
  // Paints `draw` (in `painter`'s coordinates, within `box`) at `opacity`.
  void paint(QPainter& painter, const QRectF& box, double opacity, const std::function<void(QPainter&)>& draw);

 private:
  QImage layer_;
};

}  // namespace design_system
