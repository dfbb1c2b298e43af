// What a check carries: the pointer trail, the puzzle's laid-out geometry,
// the client environment, and the request bodies of both calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace captcha {

// `value` with `digits` fractional digits, read back as a number (the C
// locale both ways, whatever the UI's locale).
double round_to(double value, int digits) noexcept;

struct TrailSample {
  std::int64_t t = 0;  // whole milliseconds since the drag started
  double dx = 0;
  double dy = 0;
  friend bool operator==(const TrailSample&, const TrailSample&) = default;
};

// The pointer's path during one drag: at most one sample per 8 ms, thinned
// to every other sample once it holds more than 500.
class Trail {
 public:
  static constexpr std::int64_t min_gap_ms = 8;
  static constexpr std::size_t max_samples = 500;

  // Back to the single sample [0, 0, 0] at time 0.
  void start();
  // A pointer move `elapsed_ms` after the start, `dx`/`dy` logical pixels
  // from the start position; false when the 8 ms rule skipped it.
  bool sample(std::int64_t elapsed_ms, double dx, double dy, double scale);
  // The release: always taken, at the clamped travel along the track.
  void final_sample(std::int64_t elapsed_ms, double travel, double scale);

  const std::vector<TrailSample>& samples() const noexcept { return samples_; }
  std::int64_t last_time() const noexcept { return last_time_; }

 private:
  void append(TrailSample sample);

  std::vector<TrailSample> samples_;
  std::int64_t last_time_ = -100;
};

struct Extent {
  double width = 0;
  double height = 0;
};

// [puzzle width, box width, box height, piece width, max width], each to
// one decimal; 0 for what is absent, infinite or not a number.
std::array<double, 5> tandacheck_geo(std::optional<Extent> box, std::optional<Extent> piece, double width,
                                     double max_width) noexcept;

struct TandacheckEnvironment {
  double media_width = 0;  // logical pixels
  double media_height = 0;
  double dpr = 1;
  std::string lang;
  std::string tz;
  std::string platform = "linux";
  std::string end;
  std::array<double, 5> geo{};
};

inline constexpr const char* tandacheck_sdk_version = "0.6.4";

// The environment object's JSON text, its thirteen members in order.
std::string environment_json(const TandacheckEnvironment& env);
// The check payload's JSON text: distance (two decimals), trail, duration,
// pointer and env, in that order.
std::string check_payload_json(double distance, const std::vector<TrailSample>& trail, std::int64_t duration_ms,
                               const TandacheckEnvironment& env);
// 2 when the main view's pixel ratio is 1.5 or more, or there is no view.
int out_spec(std::optional<double> device_pixel_ratio) noexcept;
std::string fetch_body_json(const std::string& site_id, int dpr);
std::string check_body_json(const std::string& token, const std::string& sealed);

}  // namespace captcha
