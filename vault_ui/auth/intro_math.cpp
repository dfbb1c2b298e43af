/*
 * Computes the numbers behind the intro illustrations: slide sizes and loop lengths, easing
 * curves, card positions, the changing password text and the shield's outline. The functions keep
 * nothing between calls; only a SplitMix64 object carries state. On the tidy slide the phase
 * becomes a gather value, from which each card's place and the shield's strength follow. Shield
 * points are given on a grid centred on 16 and turned into pixels by shield_point.
 */
#include "vault_ui/auth/intro_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vault_ui::auth::intro {

namespace {

double clamp01(double v) noexcept { return std::clamp(v, 0.0, 1.0); }

struct CardStart {
  double x, y, rotation;
};
// Offsets from the centre and rotations at the start of the gather; both shrink to zero as a card
// moves in.
constexpr std::array<CardStart, tidy_card_count> card_starts{{
    {-86, -58, -0.28},
    {84, -44, 0.22},
    {-72, 62, 0.18},
    {78, 66, -0.2},
    {0, -96, 0.05},
}};

// The four weights add up to 1; t = 0 gives a and t = 1 gives d.
QPointF cubic(QPointF a, QPointF b, QPointF c, QPointF d, double t) noexcept {
  const double u = 1 - t;
  return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

// A cubic Bézier easing through (x1, y1) and (x2, y2).
double bezier_ease(double x1, double y1, double x2, double y2, double t) noexcept {
  // One coordinate of the curve at parameter m, with the end points fixed at 0 and 1.
  auto at = [](double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  // Halves the interval to find the parameter whose x equals t, then reads y there. This needs x
  // to rise with m, which holds for x1 and x2 within 0..1. Forty halvings leave an interval of
  // 2^-40.
  double low = 0, high = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2;
    (at(x1, x2, mid) < t ? low : high) = mid;
  }
  return at(y1, y2, (low + high) / 2);
}

}  // namespace

SlideLook slide_look(Slide slide) noexcept {
  switch (slide) {
    case Slide::tidy: return {260, 260, 4200};
    case Slide::generate: return {260, 260, 2600};
    case Slide::login: return {280, 280, 3600};
    case Slide::ai: return {280, 260, 3000};
  }
  // Reached only by a value outside the enum.
  return {260, 260, 3000};
}

double ease_in_out_cubic(double t) noexcept {
  t = clamp01(t);
  // The two halves meet at t = 0.5, where both give 0.5.
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}
// Runs past 1 before settling: t = 0.5 gives about 1.088, t = 1 gives exactly 1. Callers must
// accept values above 1.
double ease_out_back(double t) noexcept {
  t = clamp01(t);
  constexpr double c1 = 1.70158, c3 = c1 + 1;
  return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}
double ease_in_cubic(double t) noexcept {
  t = clamp01(t);
  return t * t * t;
}
double ease_out_cubic(double t) noexcept {
  t = clamp01(t);
  return 1 - std::pow(1 - t, 3);
}
double ease_out(double t) noexcept { return bezier_ease(0.0, 0.0, 0.58, 1.0, clamp01(t)); }
double ease_in_out(double t) noexcept { return bezier_ease(0.42, 0.0, 0.58, 1.0, clamp01(t)); }

std::uint64_t SplitMix64::next() noexcept {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is still below
// 1.
double SplitMix64::next_double() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
int SplitMix64::next_int(int bound) noexcept {
  // A bound of zero or less gives 0, which also avoids a modulo by zero.
  return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(bound));
}

// Still until 0.45, then gathering until 0.72: p = 0.585 is halfway and gives 0.5.
double tidy_gather(double p) noexcept {
  if (p < 0.45) return 0;
  if (p >= 0.72) return 1;
  return ease_in_out_cubic((p - 0.45) / 0.27);
}

// Starts at 0.72, just where the gather is complete, and overshoots 1 on the way.
double tidy_lock(double p) noexcept {
  if (p < 0.72) return 0;
  if (p >= 0.85) return 1;
  return ease_out_back((p - 0.72) / 0.13);
}

// Dividing by the time left lets every card arrive together at gather 1. Card 4 waits for 0.24, so
// at gather 0.62 it is at 0.38 / 0.76 = 0.5.
double tidy_card_progress(double gather, int i) noexcept {
  const double delay = 0.06 * i;
  return clamp01((gather - delay) / (1 - delay));
}

TidyCard tidy_card(int i, double gather, double phase, double entry) noexcept {
  const auto& start = card_starts[static_cast<std::size_t>(std::clamp(i, 0, tidy_card_count - 1))];
  const double g = tidy_card_progress(gather, i);
  const double travel = ease_in_cubic(g);
  // A whole turn per loop, so the bob joins up when the phase wraps. The factor 1 - gather stills
  // it as the cards come together.
  const double bob = std::sin(1.2 * i + 2 * std::numbers::pi * phase) * (1 - gather) * 3.5;
  TidyCard card;
  card.position = QPointF(start.x * (1 - travel), start.y * (1 - travel) + bob);
  card.rotation = start.rotation * (1 - g);
  card.scale = 1 - 0.72 * g;
  card.opacity = clamp01((1 - g) * entry);
  card.drawn = card.opacity > card_min_opacity;
  return card;
}

double tidy_shield_strength(double gather, double entry) noexcept { return clamp01(entry * ease_out(gather)); }

int gen_revealed(double p) noexcept {
  if (p < 0.5) return 0;
  if (p >= 0.66) return gen_length;
  // Rounding up shows a character as soon as its share begins: p = 0.55 gives 3.125, so 4
  // characters.
  return std::clamp(static_cast<int>(std::ceil(gen_length * (p - 0.5) / 0.16)), 0, gen_length);
}

double gen_reveal_progress(double p) noexcept {
  if (p < 0.5) return 0;
  if (p >= 0.66) return 1;
  return (p - 0.5) / 0.16;
}

QString gen_text(double p) {
  const int revealed = gen_revealed(p);
  // Leaves out the literal's closing zero.
  constexpr int alphabet_size = static_cast<int>(sizeof(gen_alphabet) - 1);
  QString text;
  text.reserve(gen_length);
  // 130 steps per loop, so the unsettled characters hold for a moment and don't change with every
  // repaint. p = 0.25 gives tick 32.
  const auto tick = static_cast<std::uint64_t>(std::floor(130 * p));
  for (int k = 0; k < gen_length; ++k) {
    if (k < revealed) {
      text.append(QLatin1Char(gen_sample[k]));
      continue;
    }
    SplitMix64 random(31 * tick + 17 * static_cast<std::uint64_t>(k));
    text.append(QLatin1Char(gen_alphabet[random.next_int(alphabet_size)]));
  }
  return text;
}

double shield_scale(double size) noexcept {
  const double width = (28 - 4) * shield_narrowing;
  // The narrowed width is 24 × 0.93 = 22.32, less than the height of 27, so the height decides and
  // fills 76% of the square. Size 100 gives about 2.81 pixels per unit.
  return 0.76 * size / std::max(width, 27.0);
}

QPointF shield_point(double gx, double gy, double size) noexcept {
  const double e = shield_scale(size);
  const double narrowed = 16 + (gx - 16) * shield_narrowing;
  // Centred horizontally on the narrowed outline, vertically on rows 2.5..29.5.
  return {size / 2 + (narrowed - 16) * e, size / 2 + (gy - 16) * e};
}

// Runs from the top centre down the left side to the tip and up the right side. The points where
// the curves begin, (4, 15.7) and (16, 29.5), occur twice, and the first point is not repeated at
// the end.
std::vector<QPointF> shield_outline(double size) {
  std::vector<QPointF> grid{{16, 2.5}, {4, 6.5}, {4, 15.7}};
  constexpr int samples = 23;
  for (int i = 0; i < samples; ++i)
    grid.push_back(cubic({4, 15.7}, {4, 23.1}, {9, 27.6}, {16, 29.5}, static_cast<double>(i) / (samples - 1)));
  for (int i = 0; i < samples; ++i)
    grid.push_back(cubic({16, 29.5}, {23, 27.6}, {28, 23.1}, {28, 15.7}, static_cast<double>(i) / (samples - 1)));
  grid.emplace_back(28, 6.5);
  std::vector<QPointF> points;
  points.reserve(grid.size());
  for (const auto& g : grid) points.push_back(shield_point(g.x(), g.y(), size));
  return points;
}

double login_packet_phase(int device, double phase) noexcept {
  const double v = device / 3.0 + 1.6 * phase;
  // Devices are a third of a turn apart. Device 1 at phase 0.5 gives 0.333 + 0.8 = 1.133, so 0.133
  // after the whole turn is removed.
  return v - std::floor(v);
}

bool login_device_lit(double m) noexcept { return m > 0.72 && m < 0.95; }

}  // namespace vault_ui::auth::intro
