#include "captcha/payload.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "base/json/writer.hpp"

namespace captcha {

double round_to(double value, int digits) noexcept {
  if (!std::isfinite(value)) return value;
  const std::string text = fmt::format("{:.{}f}", value, digits);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back;
}

void Trail::start() {
  samples_.assign(1, TrailSample{});
  last_time_ = 0;
}

bool Trail::sample(std::int64_t elapsed_ms, double dx, double dy, double scale) {
  if (elapsed_ms - last_time_ < min_gap_ms) return false;
  last_time_ = elapsed_ms;
  append({elapsed_ms, round_to(dx / scale, 1), round_to(dy / scale, 1)});
  return true;
}

void Trail::final_sample(std::int64_t elapsed_ms, double travel, double scale) {
  last_time_ = elapsed_ms;
  append({elapsed_ms, round_to(travel / scale, 1), 0});
}

void Trail::append(TrailSample sample) {
  samples_.push_back(sample);
  if (samples_.size() <= max_samples) return;
  std::vector<TrailSample> kept;
  kept.reserve(samples_.size() / 2 + 1);
  for (std::size_t index = 0; index < samples_.size(); index += 2) kept.push_back(samples_[index]);
  samples_ = std::move(kept);
}

std::array<double, 5> tandacheck_geo(std::optional<Extent> box, std::optional<Extent> piece, double width,
                                     double max_width) noexcept {
  const auto clean = [](double value) { return std::isfinite(value) ? round_to(value, 1) : 0.0; };
  return {clean(width), box ? clean(box->width) : 0.0, box ? clean(box->height) : 0.0,
          piece ? clean(piece->width) : 0.0, clean(max_width)};
}

namespace payload {

std::int64_t round_half_away(double value) noexcept { return static_cast<std::int64_t>(std::llround(value)); }

void write_environment(base::json::Writer& out, const TandacheckEnvironment& env) {
  out.begin_object();
  out.key("webdriver");
  out.boolean(false);
  out.key("untrusted");
  out.integer(0);
  out.key("touch");
  out.boolean(true);
  out.key("screen");
  out.begin_array();
  out.integer(round_half_away(env.media_width * env.dpr));
  out.integer(round_half_away(env.media_height * env.dpr));
  out.end_array();
  out.key("viewport");
  out.begin_array();
  out.integer(round_half_away(env.media_width));
  out.integer(round_half_away(env.media_height));
  out.end_array();
  out.key("dpr");
  out.number(env.dpr);
  out.key("lang");
  out.string(env.lang);
  out.key("tz");
  out.string(env.tz);
  out.key("platform");
  out.string(env.platform);
  out.key("hidden");
  out.boolean(false);
  out.key("end");
  out.string(env.end);
  out.key("sdk");
  out.string(tandacheck_sdk_version);
  out.key("geo");
  out.begin_array();
  for (double value : env.geo) out.number(value);
  out.end_array();
  out.end_object();
}

}  // namespace payload

std::string environment_json(const TandacheckEnvironment& env) {
  std::string text;
  {
    base::json::Writer out(text, base::json::Layout::compact);
    payload::write_environment(out, env);
  }
  return text;
}

std::string check_payload_json(double distance, const std::vector<TrailSample>& trail, std::int64_t duration_ms,
                               const TandacheckEnvironment& env) {
  std::string text;
  {
    base::json::Writer out(text, base::json::Layout::compact);
    out.begin_object();
    out.key("distance");
    out.number(round_to(distance, 2));
    out.key("trail");
    out.begin_array();
    for (const auto& sample : trail) {
      out.begin_array();
      out.integer(sample.t);
      out.number(sample.dx);
      out.number(sample.dy);
      out.end_array();
    }
    out.end_array();
    out.key("duration");
    out.integer(duration_ms);
    out.key("pointer");
    out.string("touch");
    out.key("env");
    payload::write_environment(out, env);
    out.end_object();
  }
  return text;
}

int out_spec(std::optional<double> device_pixel_ratio) noexcept {
  return !device_pixel_ratio || *device_pixel_ratio >= 1.5 ? 2 : 1;
}

std::string fetch_body_json(const std::string& site_id, int dpr) {
  std::string text;
  {
    base::json::Writer out(text, base::json::Layout::compact);
    out.begin_object();
    out.key("captcha_id");
    out.string(site_id);
    out.key("dpr");
    out.integer(dpr);
    out.key("fmt");
    out.string("webp");
    out.end_object();
  }
  return text;
}

std::string check_body_json(const std::string& token, const std::string& sealed) {
  std::string text;
  {
    base::json::Writer out(text, base::json::Layout::compact);
    out.begin_object();
    out.key("token");
    out.string(token);
    out.key("data");
    out.string(sealed);
    out.end_object();
  }
  return text;
}

}  // namespace captcha
