/*
 * Paints rounded fills, gradients, outlines, shadows and whole pictures, either straight onto the
 * painter or by copying a picture made beforehand. The fill and outline functions first ask
 * fills_inline and copies_cleanly which way to take. For a copy, place_mask turns the box into
 * device pixels, mask_key names the result, cached_mask finds or makes it in QPixmapCache, and
 * copy_mask puts it on the device. CachedPicture and FadeLayer hold their own picture between
 * paints instead of using that shared cache. QPixmapCache belongs to the GUI thread, so this
 * painting does too.
 */
#include "design_system/widgets/painting.hpp"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPixmapCache>
#include <QRegion>

#include "design_system/tokens/color_math.hpp"

namespace design_system {

namespace {

// Device rows per band: a rectangle fill is one span a row, so a band stays
// under the 96 spans at which the engine splits a blend across its pool.
constexpr int band_rows = 64;

void draw_rounded(QPainter& painter, const QRectF& box, double radius, const QBrush& brush) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawRoundedRect(box, radius, radius);
  painter.restore();
}

// A radius above half the shorter side would make corners overlap: a 40 by 10 box asked for radius
// 8 gets 5. Callers rule out empty boxes first, since a negative side would give a negative
// radius.
double clamped_radius(const QRectF& box, double radius) {
  return std::min({radius, box.width() / 2, box.height() / 2});
}

// An opaque solid fill over the source: the engine blends it inline.
bool fills_inline(const QPainter& painter, bool opaque_solid) {
  return opaque_solid && painter.opacity() >= 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Whether a copied mask can stand for the path: the raster engine, plain
// source-over, no rotation or shear and the same scale on both axes.
bool copies_cleanly(const QPainter& painter) {
  const QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const QTransform device = painter.deviceTransform();
  // Transform types are ordered from none through translate and scale to rotate, so this lets in
  // the first three. One scale for both axes is needed because place_mask scales the radius by m11
  // alone; a mirrored painter fails the test above zero.
  return device.type() <= QTransform::TxScale && device.m11() > 0 && device.m11() == device.m22();
}

// Where a rounded box lands on the device: the whole pixel at its corner,
// and the shape in the mask, offset by the rest in quarter pixels (finer
// steps would not show and would only multiply the masks).
struct MaskPlacement {
  QPoint corner;
  // In mask pixels: x and y are the quarter-pixel offset, from 0 up to and including 1.
  QRectF shape;
  double radius = 0;
  QSize size;
};

MaskPlacement place_mask(const QPainter& painter, const QRectF& box, double radius) {
  const QTransform device = painter.deviceTransform();
  const QRectF mapped = device.mapRect(box);
  // Floor, not a plain cast, so that positions left of or above the device also go down: -0.3
  // gives corner -1 and offset 0.75. An offset of 0.9 rounds to 1.0, which moves the shape one
  // whole pixel into the mask.
  const QPoint corner(static_cast<int>(std::floor(mapped.left())), static_cast<int>(std::floor(mapped.top())));
  const QPointF offset(std::round((mapped.left() - corner.x()) * 4) / 4,
                       std::round((mapped.top() - corner.y()) * 4) / 4);
  const QRectF shape(offset, mapped.size());
  // The size is taken from the shape's far edges, not its width: a shape 20 wide at offset 0.25
  // ends at 20.25 and needs 21 pixels.
  return {corner, shape, radius * device.m11(),
          QSize(static_cast<int>(std::ceil(shape.right())), static_cast<int>(std::ceil(shape.bottom())))};
}

QString mask_key(QLatin1StringView kind, const MaskPlacement& at, Argb first, Argb second) {
  // All that changes the mask's pixels has to be in the key, or one look would be copied for
  // another. The corner is left out, so equal boxes at different places share one mask.
  return QStringLiteral("design_system.%1:%2,%3,%4,%5,%6:%7,%8")
      .arg(kind)
      .arg(at.shape.x())
      .arg(at.shape.y())
      .arg(at.shape.width(), 0, 'f', 3)
      .arg(at.shape.height(), 0, 'f', 3)
      .arg(at.radius, 0, 'f', 3)
      .arg(first, 8, 16, QLatin1Char('0'))
      .arg(second, 8, 16, QLatin1Char('0'));
}

// The rounded shape in device pixels, opaque `color` in it, clear around it.
QImage opaque_mask(const MaskPlacement& at, Argb color) {
  QImage image(at.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The alpha byte is forced to full, so 0x80112233 is drawn as 0xFF112233; a caller with a
  // translucent colour applies its alpha when copying.
  draw_rounded(painter, at.shape, at.radius, to_qcolor(color | 0xFF000000u));
  return image;
}

// The mask of `key`, made by `make` the first time.
QPixmap cached_mask(const QString& key, const std::function<QImage()>& make) {
  QPixmap mask;
  if (QPixmapCache::find(key, &mask)) return mask;
  // The cache may drop an entry or refuse one that is too large, so the pixmap just made is what
  // gets returned; a later miss only means making it again.
  mask = QPixmap::fromImage(make());
  QPixmapCache::insert(key, mask);
  return mask;
}

// Runs `copy` (of a picture over `device_area`) once per rectangle of the
// exposed region there, under that rectangle's clip: under a clip of many
// rectangles a copy goes span by span, under one it is a straight blit.
void copy_per_exposed_rect(QPainter& painter, const QRect& device_area, const std::function<void()>& copy) {
  const QPaintEngine* engine = painter.paintEngine();
  const QRegion exposed = engine != nullptr ? engine->systemClip() & device_area : QRegion();
  // Without a system clip, as on an image, the region is empty, and the copy still has to run
  // once. A painter with a clip of its own also gets a single copy, because setClipRect below
  // replaces that clip and would let the copy paint outside it.
  if (painter.hasClipping() || exposed.rectCount() <= 1) {
    copy();
    return;
  }
  const QTransform to_logical = painter.deviceTransform().inverted();
  // The rectangles of a region do not overlap, so a translucent copy blends once on each pixel.
  // `copy` can run several times and has to paint the same thing each time.
  for (const QRect& part : exposed) {
    painter.save();
    painter.setClipRect(to_logical.mapRect(QRectF(part)));
    copy();
    painter.restore();
  }
}

// Copies `mask` to its device corner, at the painter's opacity times `opacity`.
void copy_mask(QPainter& painter, QPixmap mask, QPoint corner, double opacity) {
  painter.save();
  painter.resetTransform();
  // Smoothing sends even a one-to-one copy span by span.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // With the painter's own transform reset, what remains is the device's part, such as its pixel
  // ratio. Giving the mask that ratio makes its pixels land one to one, and the corner is mapped
  // back to logical units for drawPixmap: at ratio 2, device corner (30, 40) becomes (15, 20).
  const QTransform base = painter.deviceTransform();
  // The mask is taken by value, so the ratio set here does not reach the cached pixmap.
  mask.setDevicePixelRatio(base.m11());
  painter.setOpacity(painter.opacity() * opacity);
  const QPointF at = base.inverted().map(QPointF(corner));
  copy_per_exposed_rect(painter, QRect(corner, mask.size()), [&painter, &at, &mask] { painter.drawPixmap(at, mask); });
  painter.restore();
}

}  // namespace

void fill_rounded(QPainter& painter, const QRectF& box, double radius, Argb color) {
  if (alpha_of(color) == 0 || box.isEmpty()) return;
  const double r = clamped_radius(box, radius);
  // Direct drawing serves two cases: a colour the engine blends inline, which gains nothing from a
  // mask, and a painter on which a copied mask would not match the shape.
  if (fills_inline(painter, alpha_of(color) == 255) || !copies_cleanly(painter)) {
    draw_rounded(painter, box, r, to_qcolor(color));
    return;
  }
  const MaskPlacement at = place_mask(painter, box, r);
  if (at.size.isEmpty()) return;
  // Key and mask both use the colour without its alpha, so 0x80112233 and 0x40112233 share one
  // mask and differ only in the opacity of the copy.
  const QPixmap mask = cached_mask(mask_key(QLatin1StringView("solid"), at, color | 0xFF000000u, 0),
                                   [&at, color] { return opaque_mask(at, color); });
  copy_mask(painter, mask, at.corner, opacity_of(color));
}

void fill_rounded_gradient(QPainter& painter, const QRectF& box, double radius, Argb from, Argb to, GradientRun run) {
  if (box.isEmpty()) return;
  const double r = clamped_radius(box, radius);
  // Takes the area as an argument because the gradient runs over the logical box when drawn
  // directly, but over the shape in mask pixels when cached.
  const auto gradient_over = [from, to, run](const QRectF& area) {
    QLinearGradient gradient(area.topLeft(), run == GradientRun::diagonal ? area.bottomRight() : area.bottomLeft());
    gradient.setColorAt(0, to_qcolor(from));
    gradient.setColorAt(1, to_qcolor(to));
    return gradient;
  };
  if (!copies_cleanly(painter)) {
    draw_rounded(painter, box, r, gradient_over(box));
    return;
  }
  const MaskPlacement at = place_mask(painter, box, r);
  if (at.size.isEmpty()) return;
  const QLatin1StringView kind(run == GradientRun::diagonal ? "diagonal" : "downward");
  // The two ends can differ in alpha, so no single opacity could stand for both: the alphas go
  // into the key and the picture, and the copy is made at 1.0.
  const QPixmap mask = cached_mask(mask_key(kind, at, from, to), [&at, &gradient_over] {
    QImage image = opaque_mask(at, 0xFFFFFFFFu);
    const QLinearGradient gradient = gradient_over(at.shape);
    paint_in_bands(image, [&gradient, &image](QPainter& band) {
      // SourceIn replaces the white with the gradient times the mask's own alpha, which keeps the
      // smooth edge and leaves the outside clear. The bands must not overlap, as a second pass
      // would thin the edge again.
      band.setCompositionMode(QPainter::CompositionMode_SourceIn);
      band.fillRect(QRect(QPoint(0, 0), image.size()), gradient);
    });
    return image;
  });
  copy_mask(painter, mask, at.corner, 1.0);
}

void fill_rect(QPainter& painter, const QRectF& box, const QBrush& brush) {
  const bool opaque = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
  if (box.isEmpty() || fills_inline(painter, opaque) || !copies_cleanly(painter)) {
    painter.fillRect(box, brush);
    return;
  }
  const QTransform to_device = painter.deviceTransform();
  // Aligning outwards brings pixels that the box covers only in part into the bands.
  const QRect device_box = to_device.mapRect(box).toAlignedRect();
  copy_per_exposed_rect(painter, device_box, [&painter, &box, &brush, &to_device, &device_box] {
    const QTransform to_logical = to_device.inverted();
    for (int top = device_box.top(); top <= device_box.bottom(); top += band_rows) {
      // QRect's bottom() is the last row inside, hence the + 1: a box of 150 rows from row 0 is
      // cut into 64, 64 and 22.
      const QRect band(device_box.left(), top, device_box.width(), std::min(band_rows, device_box.bottom() + 1 - top));
      painter.save();
      // Intersecting keeps the clip already set, be it the caller's or the exposed rectangle's;
      // replacing it would paint beyond that.
      painter.setClipRect(to_logical.mapRect(QRectF(band)), Qt::IntersectClip);
      painter.fillRect(box, brush);
      painter.restore();
    }
  });
}

void outline_rounded(QPainter& painter, const QRectF& box, double radius, Argb color, double width) {
  if (alpha_of(color) == 0) return;
  const auto stroke = [](QPainter& canvas, const QRectF& area, double round, const QColor& ink, double thick) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(QPen(ink, thick));
    canvas.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by half the thickness to keep the line
    // inside the box. Width 1 and radius 8 give an inset of 0.5 and a radius of 7.5; the lower
    // bound of zero catches radii smaller than half the pen.
    const QRectF inside = area.adjusted(thick / 2, thick / 2, -thick / 2, -thick / 2);
    const double r = std::max(0.0, std::min({round - thick / 2, inside.width() / 2, inside.height() / 2}));
    canvas.drawRoundedRect(inside, r, r);
    canvas.restore();
  };
  if (fills_inline(painter, alpha_of(color) == 255) || !copies_cleanly(painter) || box.isEmpty()) {
    stroke(painter, box, radius, to_qcolor(color), width);
    return;
  }
  const MaskPlacement at = place_mask(painter, box, radius);
  if (at.size.isEmpty()) return;
  const double scale = painter.deviceTransform().m11();
  // The thickness joins the key in device pixels, since shape and colour alone would not tell a
  // thin outline from a thick one.
  const QString key = mask_key(QLatin1StringView("outline"), at, color | 0xFF000000u, 0) +
                      QStringLiteral(":%1").arg(width * scale, 0, 'f', 3);
  const QPixmap mask = cached_mask(key, [&at, &stroke, color, width, scale] {
    QImage image(at.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    stroke(canvas, at.shape, at.radius, to_qcolor(color | 0xFF000000u), width * scale);
    return image;
  });
  copy_mask(painter, mask, at.corner, opacity_of(color));
}

void paint_shadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow, double scale) {
  const QRectF base =
      box.translated(0, shadow.offset_y * scale)
          .adjusted(-shadow.spread * scale, -shadow.spread * scale, shadow.spread * scale, shadow.spread * scale);
  const int layers = shadow.blur > 0 ? 4 : 1;
  const double alpha = opacity_of(shadow.color) / layers;
  for (int i = 0; i < layers; ++i) {
    // With blur 8 and scale 1 the four layers grow by 1, 2, 3 and 4. All of them cover the middle
    // and only the widest reaches the rim, so the shadow fades outwards; adding the growth to the
    // radius keeps the corners concentric.
    const double grow = layers == 1 ? 0.0 : shadow.blur * scale * (i + 1) / (2.0 * layers);
    fill_rounded(painter, base.adjusted(-grow, -grow, grow, grow), radius + grow, with_opacity(shadow.color, alpha));
  }
}

void paint_in_bands(QImage& target, const std::function<void(QPainter&)>& draw) {
  QPainter painter(&target);
  const double ratio = target.devicePixelRatio();
  const double width = target.width() / ratio;
  for (int top = 0; top < target.height(); top += band_rows) {
    const int rows = std::min(band_rows, target.height() - top);
    painter.save();
    // Bands are counted in device rows but clipped in logical units: 150 rows at ratio 2 give tops
    // 0, 32 and 64, the last band 11 high. `draw` runs once for each, so it must paint the same
    // every time.
    painter.setClipRect(QRectF(0, top / ratio, width, rows / ratio));
    draw(painter);
    painter.restore();
  }
}

void CachedPicture::paint(QPainter& painter, const QSize& size, const QByteArray& look,
                          const std::function<void(QPainter&)>& draw) {
  const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
  const QSize device_size = (QSizeF(size) * ratio).toSize();
  if (device_size.isEmpty()) return;
  // A new object holds a null pixmap whose size never equals a non-empty one, so the first paint
  // always makes the picture. fromImage carries the pixel ratio over, which this comparison relies
  // on.
  if (picture_.size() != device_size || picture_.devicePixelRatio() != ratio || look_ != look) {
    QImage image(device_size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    paint_in_bands(image, draw);
    picture_ = QPixmap::fromImage(std::move(image));
    look_ = look;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  copy_per_exposed_rect(painter, painter.deviceTransform().mapRect(QRectF(QPointF(0, 0), QSizeF(size))).toAlignedRect(),
                        [&painter, this] { painter.drawPixmap(QPointF(0, 0), picture_); });
  painter.restore();
}

void FadeLayer::paint(QPainter& painter, const QRectF& box, double opacity,
                      const std::function<void(QPainter&)>& draw) {
  // Drawn even when still clear: what `draw` prepares (a row's texts) stays as before.
  if (box.isEmpty()) return;
  // The layer is sized from the box and the device's ratio alone, so a painter that also scales
  // would stretch it; such painters are drawn on directly with the opacity set.
  if (!copies_cleanly(painter) || painter.worldTransform().type() > QTransform::TxTranslate) {
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    draw(painter);
    painter.restore();
    return;
  }
  const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
  const QRect area = box.toAlignedRect();
  const QSize device_size = (QSizeF(area.size()) * ratio).toSize();
  if (layer_.size() != device_size || layer_.devicePixelRatio() != ratio) {
    layer_ = QImage(device_size, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(ratio);
  }
  // A new QImage starts with undefined pixels and a reused one holds the last frame, so both are
  // cleared.
  layer_.fill(Qt::transparent);
  {
    QPainter canvas(&layer_);
    // A new painter starts from defaults, so hints and font are handed over. Pen and brush are
    // not, and `draw` has to set those it uses.
    canvas.setRenderHints(painter.renderHints());
    canvas.setFont(painter.font());
    // Moves the area's corner to the layer's origin, so `draw` can go on using the outer painter's
    // coordinates.
    canvas.translate(-QPointF(area.topLeft()));
    draw(canvas);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setOpacity(painter.opacity() * opacity);
  const QPointF at(area.topLeft());
  copy_per_exposed_rect(painter, painter.deviceTransform().mapRect(QRectF(area)).toAlignedRect(),
                        [&painter, &at, this] { painter.drawImage(at, layer_); });
  painter.restore();
}

}  // namespace design_system
