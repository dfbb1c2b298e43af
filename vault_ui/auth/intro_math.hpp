// The geometry and timing of the intro slides' illustrations, apart from
// any painting: every value is a pure function of the eased entry (0..1)
// and the loop phase (0..1), so a phase always draws the same frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QPointF>
#include <QString>

namespace vault_ui::auth::intro {

inline constexpr int slide_count = 4;
enum class Slide { tidy, generate, login, ai };

struct SlideLook {
  double box_width;
  double box_height;
  int loop_ms;
};
SlideLook slide_look(Slide slide) noexcept;

inline constexpr int entry_ms = 900;
inline constexpr double card_min_opacity = 0.01;

// Curves of the illustrations (Robert Penner's forms).
double ease_in_out_cubic(double t) noexcept;
double ease_out_back(double t) noexcept;
double ease_in_cubic(double t) noexcept;
double ease_out_cubic(double t) noexcept;
double ease_out(double t) noexcept;
double ease_in_out(double t) noexcept;

// A small, seedable generator: the same seed gives the same sequence.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) noexcept : state_(seed) {}
  std::uint64_t next() noexcept;
  // In [0, 1).
  double next_double() noexcept;
  // In [0, bound).
  int next_int(int bound) noexcept;

 private:
  std::uint64_t state_;
};

// Notes gathering into a shield.
double tidy_gather(double phase) noexcept;
double tidy_lock(double phase) noexcept;
inline constexpr int tidy_card_count = 5;

struct TidyCard {
  QPointF position;  // relative to the centre
  double rotation = 0;
  double scale = 1;
  double opacity = 0;
  bool drawn = false;  // above the 0.01 cut
};
// Card i's own progress: each sets off 0.06 of the gather later.
double tidy_card_progress(double gather, int i) noexcept;
TidyCard tidy_card(int i, double gather, double phase, double entry) noexcept;
// The shield's strength, entry × ease-out of the gather, held to 0..1.
double tidy_shield_strength(double gather, double entry) noexcept;

// A generated password being typed.
inline constexpr int gen_length = 10;
int gen_revealed(double phase) noexcept;
double gen_reveal_progress(double phase) noexcept;
// What the field shows at the phase: the sample's first characters, then
// characters picked by a generator seeded from the phase and the place.
QString gen_text(double phase);
inline constexpr char gen_sample[] = "Vb4$Lq8zTe";
inline constexpr char gen_alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789#$%&@";

// The shield mark's outline in an s × s square (50 points, the curves
// sampled at 23 parameters each) and its keyhole's scale.
std::vector<QPointF> shield_outline(double size);
inline constexpr double shield_narrowing = 0.93;
// Grid units to pixels at `size`.
double shield_scale(double size) noexcept;
QPointF shield_point(double gx, double gy, double size) noexcept;

// One vault signing in three devices: a packet's phase for device i.
double login_packet_phase(int device, double phase) noexcept;
bool login_device_lit(double packet_phase) noexcept;

}  // namespace vault_ui::auth::intro
