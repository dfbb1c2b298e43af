/*
 * Draws one frame of each intro slide from an entrance value, a loop phase and a palette, and
 * makes the blurred glows behind the shapes. paint_slide guards the painter's state and hands over
 * to one painter per slide, which works out positions from the two values alone, so the same
 * inputs give the same picture. Glows go through the GlowDrawer, whose sprite version ends in
 * GlowSprites: it looks a shape up by a hash of its geometry, colour and density, and blurs it
 * only on a miss. Opacity stays out of that hash, so fading a glow reuses its sprite.
 */
#include "vault_ui/auth/intro_painters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace vault_ui::auth::intro {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The result depends on the order of the calls, so a shape's x and y cannot be swapped without
// changing the key.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
// Rounds to quarter units so that nearly equal values share a sprite: densities 0.9 and 1.0 give
// 3.6 and 4.0, both stored as 4. Negative coordinates wrap to large unsigned values, which is well
// defined and good enough for hashing.
std::uint64_t quantised(double v) noexcept { return static_cast<std::uint64_t>(std::llround(v * 4.0)); }

// Multiplies the colour's own alpha instead of replacing it, so a translucent palette colour stays
// translucent at full opacity.
QColor at_opacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
  return color;
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (const auto& p : points) {
    if (first) {
      path.moveTo(p);
      first = false;
    } else {
      path.lineTo(p);
    }
  }
  return path;
}

// The first `fraction` of a polyline's length.
QPainterPath partial(const std::vector<QPointF>& points, double fraction) {
  // Needs at least one point, since the path starts at the front. For the tick in paint_tidy the
  // segments are about 12.7 and 26.9 long; at fraction 0.5 the budget is 19.8, so the first is
  // drawn whole and the second is cut at 7.1 / 26.9, near (0.7, 5.7).
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) total += QLineF(points[i - 1], points[i]).length();
  double left = total * std::clamp(fraction, 0.0, 1.0);
  QPainterPath path(points.front());
  for (std::size_t i = 1; i < points.size() && left > 0; ++i) {
    const QLineF segment(points[i - 1], points[i]);
    // A segment of zero length always takes this branch, which keeps the division below from
    // seeing a zero.
    if (segment.length() <= left) {
      path.lineTo(points[i]);
      left -= segment.length();
    } else {
      path.lineTo(segment.pointAt(left / segment.length()));
      left = 0;
    }
  }
  return path;
}

// Leaves its pen and an empty brush set on the painter, so a caller that fills afterwards must set
// its brush again.
void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

void paint_tidy(QPainter& painter, QSizeF box, double entry, double phase, const Palette& pal, GlowDrawer& glows) {
  const double gather = tidy_gather(phase);
  const double lock = tidy_lock(phase);
  // Moves the origin to the middle of the box with no save here; paint_slide's restore undoes it.
  painter.translate(box.width() / 2, box.height() / 2);
  painter.scale(0.9 + 0.1 * entry, 0.9 + 0.1 * entry);
  // The disc's radius grows from 52 to 62 as the cards gather, and it is painted first so that it
  // lies beneath them.
  if (gather > 0) glows.disc(painter, {0, 0}, 52 + 10 * gather, 24, pal.accent, 0.2 * gather);
  for (int i = 0; i < tidy_card_count; ++i) {
    const TidyCard card = tidy_card(i, gather, phase, entry);
    if (!card.drawn) continue;
    painter.save();
    painter.translate(card.position);
    // The card's rotation is in radians, while QPainter wants degrees.
    painter.rotate(card.rotation * 180 / std::numbers::pi);
    painter.scale(card.scale, card.scale);
    const double o = card.opacity;
    painter.setPen(QPen(at_opacity(pal.accent, 0.35 * o), 1.2));
    painter.setBrush(at_opacity(pal.surface, o));
    painter.drawRoundedRect(QRectF(-27, -20, 54, 40), 6, 6);
    // Content repeats every five cards: 0 and 3 are notes, 1 and 4 tables, 2 a picture.
    const int content = i % 5;
    if (content == 0 || content == 3) {  // a note
      const QColor ink = at_opacity(pal.accent, 0.45 * o);
      stroke(painter, polyline({{-18, -9}, {18, -9}}), ink, 2);
      stroke(painter, polyline({{-18, 0}, {18, 0}}), ink, 2);
      stroke(painter, polyline({{-18, 9}, {6, 9}}), ink, 2);
    } else if (content == 1 || content == 4) {  // a table
      painter.setPen(QPen(at_opacity(pal.accent, 0.38 * o), 1.1));
      for (double y : {-12.0, 0.0, 12.0}) painter.drawLine(QPointF(-20, y), QPointF(20, y));
      for (double x : {-20.0, -6.7, 6.6, 19.9}) painter.drawLine(QPointF(x, -12), QPointF(x, 12));
    } else {  // a picture
      painter.setPen(QPen(at_opacity(pal.accent, 0.4 * o), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(-17, -11, 34, 22), 3, 3);
      painter.drawPath(polyline({{-13, 7}, {-3, -4}, {4, 3}, {9, -1}, {13, 7}}));
    }
    painter.restore();
  }
  const double v = tidy_shield_strength(gather, entry);
  // Below this strength neither the shield nor its tick is drawn, and no sprite is made for the
  // glow.
  if (v <= card_min_opacity) return;
  QPainterPath shield(QPointF(0, -46));
  shield.lineTo(34, -30);
  shield.lineTo(34, 4);
  shield.cubicTo(34, 30, 18, 42, 0, 48);
  shield.cubicTo(-18, 42, -34, 30, -34, 4);
  shield.lineTo(-34, -30);
  shield.closeSubpath();
  glows.path(painter, shield, 0, 18, pal.accent, 0.28 * v);
  painter.setPen(Qt::NoPen);
  painter.setBrush(at_opacity(pal.accent, 0.92 * v));
  painter.drawPath(shield);
  // The tick is drawn over the filled shield and grows along its length as lock rises.
  if (lock > 0) stroke(painter, partial({{-13, 2}, {-4, 11}, {14, -9}}, lock), at_opacity(Qt::white, v), 4);
}

void paint_gen(QPainter& painter, QSizeF box, double entry, double phase, const Palette& pal, GlowDrawer& glows) {
  const QPointF centre(box.width() / 2, box.height() / 2);
  const int revealed = gen_revealed(phase);
  const double r = gen_reveal_progress(phase);
  painter.save();
  painter.translate(centre);
  painter.scale(0.9 + 0.1 * entry, 0.9 + 0.1 * entry);
  const QRectF field(-108, -28, 216, 56);
  QPainterPath grown;
  grown.addRoundedRect(field.adjusted(-6, -6, 6, 6), 20, 20);
  // The glow starts at half strength and reaches full strength when the reveal progress is 1.
  glows.path(painter, grown, 0, 16, pal.accent, 0.22 * entry * (0.5 + 0.5 * r));
  painter.setPen(QPen(at_opacity(pal.accent, entry), 1.4));
  painter.setBrush(at_opacity(pal.surface, entry));
  painter.drawRoundedRect(field, 14, 14);
  QFont font = painter.font();
  font.setPixelSize(20);
  font.setWeight(QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
  font.setStyleHint(QFont::Monospace);
  painter.setFont(font);
  // The text stays dimmed at 72 % until the last character is revealed.
  painter.setPen(at_opacity(pal.accent, revealed < gen_length ? 0.72 * entry : entry));
  painter.drawText(field, Qt::AlignCenter, gen_text(phase));
  // A glowing bar marks the reveal front in this part of the loop. It runs from x = -100 to 100
  // with the revealed count, so half the characters put it at 0.
  if (phase >= 0.5 && phase < 0.66) {
    const double x = -100 + 200.0 * revealed / gen_length;
    glows.path(painter, polyline({{x, -20}, {x, 20}}), 3, 5, pal.accent, 0.9 * entry);
  }
  // Drops the entrance scale and the font, so the sparks and orbiting dots below are placed in
  // unscaled pixels around the centre.
  painter.restore();
  painter.save();
  painter.translate(centre);
  // A burst of sparks flying outwards. At phase 0.74, t is 0.5: each spark is 65 from the centre,
  // with radius 1.1 and half its opacity.
  if (phase >= 0.66 && phase < 0.82) {
    const double t = (phase - 0.66) / 0.16;
    // The fixed seed gives each spark the same angle in every frame; a changing seed would make
    // the sparks jump about instead of flying straight.
    SplitMix64 random(3);
    for (int i = 0; i < 12; ++i) {
      const double angle = random.next_double() * two_pi;
      const double distance = 30 + 70 * t;
      glows.disc(painter, {std::cos(angle) * distance, std::sin(angle) * distance}, 2.2 * (1 - t), 3, pal.accent,
                 (1 - t) * entry);
    }
  }
  // Seeded afresh per frame for the same reason. Each dot takes two numbers, distance and then
  // start angle, so adding or reordering draws moves the dots.
  SplitMix64 orbit(11);
  for (int i = 0; i < 8; ++i) {
    const double distance = 96 + 26 * orbit.next_double();
    const double start = orbit.next_double() * two_pi;
    const double angle = start + (i % 2 == 0 ? 1 : -1) * 0.6 * phase;
    glows.disc(painter, {std::cos(angle) * distance, std::sin(angle) * distance}, 1.6, 2, pal.accent, 0.3 * entry);
  }
  painter.restore();
}

void paint_login(QPainter& painter, QSizeF box, double entry, double phase, const Palette& pal, GlowDrawer& glows) {
  const QPointF centre(box.width() / 2, box.height() / 2);
  struct Device {
    double w, h, angle;
  };
  // Size and direction of each device. With y pointing down, the angles place them above, at the
  // lower left and at the lower right.
  const std::array<Device, 3> devices{
      {{26, 40, -std::numbers::pi / 2}, {46, 30, 0.72 * std::numbers::pi}, {34, 34, 0.28 * std::numbers::pi}}};
  for (int i = 0; i < 3; ++i) {
    const auto& d = devices[static_cast<std::size_t>(i)];
    // The devices slide out from the centre to a distance of 96 as the entrance runs.
    const QPointF at = centre + QPointF(std::cos(d.angle), std::sin(d.angle)) * (96 * entry);
    glows.path(painter, polyline({centre, at}), 1.4, 2, pal.accent, 0.2 * entry);
    const double m = login_packet_phase(i, phase);
    // The packet is hidden for the last 15 % of its phase; the same m decides below whether the
    // device is lit.
    if (m < 0.85) {
      const double travel = ease_in_out(m);
      glows.disc(painter, centre + (at - centre) * travel, 3, 5, pal.accent, 0.95 * entry);
    }
    const bool lit = login_device_lit(m);
    const QRectF body(at.x() - d.w / 2, at.y() - d.h / 2, d.w, d.h);
    if (lit) {
      QPainterPath halo;
      halo.addRoundedRect(body.adjusted(-4, -4, 4, 4), 10, 10);
      glows.path(painter, halo, 0, 10, pal.accent, 0.4 * entry);
    }
    painter.setPen(QPen(at_opacity(pal.accent, lit ? entry : 0.5 * entry), 2));
    painter.setBrush(at_opacity(pal.surface, entry));
    painter.drawRoundedRect(body, 6, 6);
    stroke(painter, polyline({at + QPointF(-5, 0), at + QPointF(-1.5, 4), at + QPointF(5, -4)}),
           at_opacity(pal.accent, lit ? entry : 0.3 * entry), 2);
  }
  // Drawn last so that the mark covers the inner ends of the links. Its origin is its top left,
  // hence the shift by half of 62.
  painter.save();
  painter.translate(centre - QPointF(31, 31));
  paint_shield_mark(painter, 62, entry, 0.85 + 0.15 * entry, pal, glows);
  painter.restore();
}

void paint_ai(QPainter& painter, QSizeF box, double entry, double phase, const Palette& pal, GlowDrawer& glows) {
  const QPointF centre(box.width() / 2, box.height() / 2);
  const QPointF s = centre - QPointF(66 * entry, 0);
  const QPointF a = centre + QPointF(66 * entry, 0);
  glows.path(painter, polyline({s, a}), 1.6, 2, pal.accent, 0.22 * entry);
  for (int i = 0; i < 6; ++i) {
    // Spreads six packets evenly and wraps them into 0..1 before easing: i = 3 at phase 0.5 gives
    // 0.5 + 0.7 = 1.2, so 0.2. Even ones travel from s to a, odd ones back.
    double c = i / 6.0 + 1.4 * phase;
    c = ease_in_out(c - std::floor(c));
    const bool forward = i % 2 == 0;
    const QPointF at = forward ? s + (a - s) * c : a + (s - a) * c;
    glows.disc(painter, at, 2.4, 4, forward ? pal.accent : pal.light(), 0.9 * entry);
  }
  painter.save();
  painter.translate(s - QPointF(28, 28));
  paint_shield_mark(painter, 56, entry, 0.85 + 0.15 * entry, pal, glows);
  painter.restore();
  // Two rings half a loop apart widen from radius 22 towards 48 while fading out, so a ring has
  // vanished by the time it starts again. At phase 0.25 their radii are 28.5 and 41.5.
  for (int j = 0; j < 2; ++j) {
    double m = 0.5 * j + phase;
    m -= std::floor(m);
    QPainterPath ring;
    ring.addEllipse(a, 22 + 26 * m, 22 + 26 * m);
    glows.path(painter, ring, 1.6, 3, pal.accent, (1 - m) * 0.35 * entry);
  }
  glows.disc(painter, a, 26, 16, pal.accent, 0.35 * entry);
  QLinearGradient ring_colour(a - QPointF(22, 0), a + QPointF(22, 0));
  ring_colour.setColorAt(0, at_opacity(pal.light(), entry));
  ring_colour.setColorAt(1, at_opacity(pal.accent, entry));
  painter.setPen(QPen(QBrush(ring_colour), 2));
  painter.setBrush(at_opacity(pal.surface, entry));
  painter.drawEllipse(a, 22, 22);
  // Three dots a third of a turn apart make one full turn per loop, so the end of the loop meets
  // its start.
  for (int k = 0; k < 3; ++k) {
    const double angle = two_pi * k / 3 + two_pi * phase;
    glows.disc(painter, a + QPointF(std::cos(angle), std::sin(angle)) * 22, 2.6, 3, pal.accent, entry);
  }
  // The arm length pulses between 1.6 and 8, and never reaches zero.
  const double half = 8 * (0.6 + 0.4 * std::sin(two_pi * phase));
  QPainterPath sparkle = polyline({a - QPointF(half, 0), a + QPointF(half, 0)});
  sparkle.moveTo(a - QPointF(0, half));
  sparkle.lineTo(a + QPointF(0, half));
  glows.path(painter, sparkle, 2, 2, pal.accent, entry);
}

}  // namespace

// Each channel covers 35 % of its distance to 1, so 0.2 becomes 0.48; alpha is kept.
QColor Palette::light() const {
  return QColor::fromRgbF(static_cast<float>(accent.redF() + (1 - accent.redF()) * 0.35),
                          static_cast<float>(accent.greenF() + (1 - accent.greenF()) * 0.35),
                          static_cast<float>(accent.blueF() + (1 - accent.blueF()) * 0.35), accent.alphaF());
}

// The returned reference lives in the map and is valid until the cache is next cleared, so use it
// before asking for another sprite.
const GlowSprites::Sprite& GlowSprites::sprite(const QPainterPath& shape, double width, double sigma,
                                               const QColor& color, double density) {
  std::uint64_t key = mix(quantised(width), quantised(sigma));
  key = mix(key, quantised(density));
  key = mix(key, color.rgba());
  for (int i = 0; i < shape.elementCount(); ++i) {
    const auto e = shape.elementAt(i);
    key = mix(mix(key, quantised(e.x)), quantised(e.y));
  }
  if (auto found = sprites_.find(key); found != sprites_.end()) return found->second;
  // A small cache: entrances make shapes that are never drawn again.
  if (sprites_.size() > 256) sprites_.clear();
  // Leaves room for half the stroke, three sigmas of blur and one spare unit, so the glow is not
  // cut off at the edge: width 3 and sigma 5 give 17.5.
  const double pad = width / 2 + 3 * sigma + 1;
  const QRectF target = shape.boundingRect().adjusted(-pad, -pad, pad, pad);
  QImage image(std::max(1, static_cast<int>(std::ceil(target.width() * density))),
               std::max(1, static_cast<int>(std::ceil(target.height() * density))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block destroys this painter before the image is handed to the blur.
    QPainter draw(&image);
    draw.setRenderHint(QPainter::Antialiasing);
    draw.scale(density, density);
    // Follows the scale, so the offset is in the shape's units and the padded corner lands on
    // pixel (0, 0).
    draw.translate(-target.topLeft());
    if (width > 0) {
      draw.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      draw.setBrush(Qt::NoBrush);
    } else {
      draw.setPen(Qt::NoPen);
      draw.setBrush(color);
    }
    draw.drawPath(shape);
  }
  ++blurs_;
  // Sigma is turned into image pixels, with a minimum of 1 so that a tiny glow is still blurred.
  Sprite made{design_system::box_blur(image, std::max(1, static_cast<int>(std::lround(sigma * density)))), target};
  return sprites_.emplace(key, std::move(made)).first->second;
}

void GlowSprites::disc(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color,
                       double opacity) {
  if (opacity <= 0 || radius <= 0) return;
  // Built around the origin and shifted only when drawn, so a moving disc keeps the same key and
  // reuses one sprite.
  QPainterPath shape;
  shape.addEllipse(QPointF(0, 0), radius, radius);
  // Device pixels per unit, read from the horizontal scale alone; this suits evenly scaled,
  // unrotated painters, so draw glows outside a rotated state.
  const double density = painter.device()->devicePixelRatioF() * std::abs(painter.worldTransform().m11());
  const Sprite& made = sprite(shape, 0, sigma, color, density);
  painter.save();
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  painter.drawImage(made.target.translated(centre), made.image);
  painter.restore();
}

void GlowSprites::path(QPainter& painter, const QPainterPath& shape, double width, double sigma, const QColor& color,
                       double opacity) {
  if (opacity <= 0) return;
  const double density = painter.device()->devicePixelRatioF() * std::abs(painter.worldTransform().m11());
  const Sprite& made = sprite(shape, width, sigma, color, density);
  painter.save();
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  // Drawn where the shape itself lies. Its coordinates are part of the key, so moving a path by
  // changing its points makes new sprites, while translating the painter does not.
  painter.drawImage(made.target, made.image);
  painter.restore();
}

void paint_shield_mark(QPainter& painter, double size, double opacity, double scale, const Palette& palette,
                       GlowDrawer& glows) {
  const auto points = shield_outline(size);
  QPainterPath outline(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) outline.lineTo(points[i]);
  outline.closeSubpath();
  const double e = shield_scale(size);
  QPainterPath keyhole;
  keyhole.addEllipse(shield_point(16, 13.6, size), 2.79 * e, 2.79 * e);
  keyhole.moveTo(shield_point(14.85, 13.6, size));
  keyhole.lineTo(shield_point(17.15, 13.6, size));
  keyhole.lineTo(shield_point(18.2, 21.6, size));
  keyhole.lineTo(shield_point(13.8, 21.6, size));
  keyhole.closeSubpath();
  painter.save();
  // Scales about the middle of the square: at size 56 and scale 0.85 the top left corner moves to
  // (4.2, 4.2).
  painter.translate(size / 2, size / 2);
  painter.scale(scale, scale);
  painter.translate(-size / 2, -size / 2);
  glows.path(painter, outline, 0, 12, palette.accent, 0.35 * opacity);
  // The gradient spans the outline's own height, not the whole square, so both end colours show.
  QLinearGradient fill(0, outline.boundingRect().top(), 0, outline.boundingRect().bottom());
  fill.setColorAt(0, at_opacity(palette.light(), opacity));
  fill.setColorAt(1, at_opacity(palette.accent, opacity));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawPath(outline);
  painter.setBrush(at_opacity(Qt::white, opacity));
  painter.drawPath(keyhole);
  painter.restore();
}

void paint_slide(QPainter& painter, Slide slide, QSizeF box, double entry, double phase, const Palette& palette,
                 GlowDrawer& glows) {
  // The slide painters leave transforms, pens and brushes changed; this pair of save and restore
  // keeps that from reaching the caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (slide) {
    case Slide::tidy: paint_tidy(painter, box, entry, phase, palette, glows); break;
    case Slide::generate: paint_gen(painter, box, entry, phase, palette, glows); break;
    case Slide::login: paint_login(painter, box, entry, phase, palette, glows); break;
    case Slide::ai: paint_ai(painter, box, entry, phase, palette, glows); break;
  }
  painter.restore();
}

}  // namespace vault_ui::auth::intro
