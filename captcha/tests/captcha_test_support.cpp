/*
 * Builds the pictures, replies, errors and settings that the captcha tests feed to the client and
 * the puzzle. The JSON reply embeds the generated pictures, and the parsed challenge is made from
 * that same text, so network tests and puzzle tests see one puzzle. The scripted service keeps a
 * promise for each waiting call and hands out its future; a test later completes the oldest one,
 * which lets it decide when and in what order replies arrive.
 */
#include "captcha/tests/captcha_test_support.hpp"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <fmt/format.h>

#include "base/encoding.hpp"

namespace captcha_test_support {

namespace images {

// Encodes in memory through a QBuffer over the byte array. If Qt has no working WebP writer, the
// result is the bare prefix with no image data.
std::string webp_uri(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "WEBP")) return "data:image/webp;base64,";
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size()));
  return "data:image/webp;base64," + base::base64_encode(view, base::Base64Form::standard_padded);
}

}  // namespace images

std::string background_uri() {
  QImage image(320, 160, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 320, 160);
  sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
  sky.setColorAt(1, QColor(0xf5, 0xa6, 0x23));
  painter.fillRect(image.rect(), sky);
  painter.setBrush(QColor(0x2e, 0x7d, 0x32));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(80, 170), 120, 60);
  painter.drawEllipse(QPointF(260, 180), 110, 70);
  painter.setBrush(QColor(0, 0, 0, 110));
  // The gap is 50×50 at x 200, y 55. The piece is drawn at the same size and height at x 5, so it
  // fits after moving 195 pixels.
  painter.drawRoundedRect(QRectF(200, 55, 50, 50), 6, 6);
  painter.end();
  return images::webp_uri(image);
}

std::string piece_uri() {
  QImage image(60, 160, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so the strip is cleared first; what lies around the piece
  // must stay see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setBrush(QColor(0xf0, 0xc0, 0x60));
  painter.setPen(QPen(Qt::white, 2));
  painter.drawRoundedRect(QRectF(5, 55, 50, 50), 6, 6);
  painter.end();
  return images::webp_uri(image);
}

std::string challenge_json(const std::string& token, double k, int expires_in) {
  // The pictures are drawn and encoded once per process and reused by later replies.
  static const std::string bg = background_uri();
  static const std::string front = piece_uri();
  return fmt::format(
      R"({{"token": "{}", "bg": "{}", "front": "{}", "width": 320, "height": 160, "strip_width": 60,)"
      R"( "slider_width": 40, "motion": {{"origin": [30, 80], "ratio": 1.0, "k": {}}}, "expires_in": {}}})",
      token, bg, front, k, expires_in);
}

captcha::TandacheckChallenge challenge(const std::string& token, double k, int expires_in) {
  auto parsed = base::json::parse_value(challenge_json(token, k, expires_in));
  // Both results are dereferenced directly, so the arguments must give a reply that parses.
  return *captcha::challenge_from_json(*parsed);
}

captcha::ChallengeTask ScriptedService::fetch_challenge(std::optional<double>) {
  ++fetch_count;
  fetches.emplace_back();
  return fetches.back().future();
}

captcha::CheckTask ScriptedService::check(captcha::CheckRequest request) {
  check_requests.push_back(std::move(request));
  checks.emplace_back();
  return checks.back().future();
}

void ScriptedService::answer_fetch(std::expected<captcha::TandacheckChallenge, captcha::CaptchaError> result) {
  // The promise is taken out of the queue before it completes, because completing it can run code
  // that asks for another puzzle and appends to the same queue. A call must be waiting, or front()
  // has nothing to return.
  auto promise = fetches.front();
  fetches.pop_front();
  promise.complete(std::move(result));
}

void ScriptedService::answer_check(std::expected<captcha::TandacheckCheckResult, captcha::CaptchaError> result) {
  auto promise = checks.front();
  checks.pop_front();
  promise.complete(std::move(result));
}

captcha::TandacheckCheckResult check_reply(bool success, std::string code, std::optional<std::string> validate,
                                           std::int64_t retry_after) {
  return {success, std::move(code), std::move(validate), retry_after};
}

captcha::CaptchaError exception(std::string kind, std::optional<int> status, std::int64_t retry_after) {
  return captcha::CaptchaError::of({"test", status, std::move(kind), retry_after});
}

captcha::TandacheckSettings settings_for(const test_support::HttpsStandIn& stand_in) {
  captcha::TandacheckSettings settings;
  settings.base_url = stand_in.origin();
  settings.extra_ca_files = {stand_in.ca_file().string()};
  return settings;
}

}  // namespace captcha_test_support
