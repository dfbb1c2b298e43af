/*
 * Turns the captcha service's JSON replies and refused HTTP statuses into typed records or errors.
 * The helpers in the inner namespace check one value at a time, and the two reply decoders call
 * them in turn and return the first failure, so a caller gets either a complete record or an error
 * that names what was wrong. Refused calls take another route: the status, body and header become
 * an exception, which is then wrapped with its printable text. Nothing is kept between calls.
 */
#include "captcha/records.hpp"

#include <fmt/format.h>

#include <charconv>

#include "base/encoding.hpp"

namespace captcha {

namespace records {

// Takes a pointer so that the result of find() can go straight in: an absent member and one of
// another type both give nullopt. A JSON number may be held as a double, signed or unsigned value,
// so each form is tried; a width written as 320 comes out as 320.0. Whole numbers beyond 2^53 may
// lose their low digits in the conversion.
std::optional<double> number_of(const base::json::Value* value) noexcept {
  if (value == nullptr) return std::nullopt;
  if (const auto* d = value->if_double()) return *d;
  if (const auto* i = value->if_signed()) return static_cast<double>(*i);
  if (const auto* u = value->if_unsigned()) return static_cast<double>(*u);
  return std::nullopt;
}

std::expected<double, DecodeFailure> required_number(const base::json::Value& object, std::string_view key) {
  if (auto number = number_of(object.find(key))) return *number;
  return std::unexpected(DecodeFailure{fmt::format("puzzle member \"{}\" missing or not a number", key)});
}

std::expected<std::string, DecodeFailure> required_text(const base::json::Value& object, std::string_view key) {
  const auto* value = object.find(key);
  if (value == nullptr || !value->is_string())
    return std::unexpected(DecodeFailure{fmt::format("puzzle member \"{}\" missing or not a text", key)});
  // Copies the text, so the result stays valid after the parsed reply is gone.
  return std::string(value->if_string()->view());
}

// "data:<type>;base64,<content>" to its bytes.
std::expected<std::vector<std::uint8_t>, DecodeFailure> data_uri_bytes(std::string_view uri, std::string_view key) {
  // The first comma ends the header, and ";base64" must stand right before it:
  // "data:image/png;base64,AAAA" goes on to decode "AAAA", while "data:image/png,AAAA" is refused.
  // The media type itself is not checked. The test for a missing comma comes before the header is
  // cut out at that position.
  const auto comma = uri.find(',');
  if (!uri.starts_with("data:") || comma == std::string_view::npos || !uri.substr(0, comma).ends_with(";base64"))
    return std::unexpected(DecodeFailure{fmt::format("puzzle member \"{}\" is not a base64 data URI", key)});
  auto bytes = base::base64_decode(uri.substr(comma + 1), base::Base64Form::standard_padded);
  if (!bytes) return std::unexpected(DecodeFailure{fmt::format("puzzle member \"{}\" has bad base64", key)});
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// An optional member: absent or null is none; present with another type fails.
template <class Check>
std::expected<const base::json::Value*, DecodeFailure> optional_member(const base::json::Value& object,
                                                                       std::string_view key, Check check) {
  // Success carries a pointer into `object`, with nullptr for none, so a caller tests the expected
  // first and the pointer second, and must not use the pointer once `object` is gone. `check` runs
  // only on a member that is present and not null.
  const auto* value = object.find(key);
  if (value == nullptr || value->is_null()) return nullptr;
  if (!check(*value)) return std::unexpected(DecodeFailure{fmt::format("check member \"{}\" has the wrong type", key)});
  return value;
}

}  // namespace records

std::expected<TandacheckChallenge, DecodeFailure> challenge_from_json(const base::json::Value& reply) {
  using records::required_number;
  using records::required_text;
  if (!reply.is_object()) return std::unexpected(DecodeFailure{"the puzzle reply is not an object"});
  TandacheckChallenge challenge;
  // All three texts are looked up before an error is returned; when several are missing, the
  // failure names token before bg and bg before front.
  auto token = required_text(reply, "token");
  auto bg = required_text(reply, "bg");
  auto front = required_text(reply, "front");
  if (!token) return std::unexpected(token.error());
  if (!bg) return std::unexpected(bg.error());
  if (!front) return std::unexpected(front.error());
  challenge.token = std::move(*token);
  auto background = records::data_uri_bytes(*bg, "bg");
  if (!background) return std::unexpected(background.error());
  auto piece = records::data_uri_bytes(*front, "front");
  if (!piece) return std::unexpected(piece.error());
  challenge.background = std::move(*background);
  challenge.piece = std::move(*piece);
  // Pairs each key with the field it fills, so one loop reads them all. The pointers lead into the
  // local record, which is simply dropped when a later member fails.
  const std::pair<std::string_view, double*> numbers[] = {{"width", &challenge.width},
                                                          {"height", &challenge.height},
                                                          {"strip_width", &challenge.strip_width},
                                                          {"slider_width", &challenge.slider_width}};
  for (const auto& [key, target] : numbers) {
    auto number = required_number(reply, key);
    if (!number) return std::unexpected(number.error());
    *target = *number;
  }
  const auto* motion = reply.find("motion");
  if (motion == nullptr || !motion->is_object())
    return std::unexpected(DecodeFailure{"puzzle member \"motion\" missing or not an object"});
  const auto* origin = motion->find("origin");
  const auto* origin_list = origin != nullptr ? origin->if_array() : nullptr;
  // The size test has to come before the indexing, and the number tests are what make the
  // dereferences below valid. An origin of [160, 80] gives origin_x 160 and origin_y 80; a list
  // with a third element fails the decode.
  if (origin_list == nullptr || origin_list->size() != 2 || !records::number_of(&(*origin_list)[0]) ||
      !records::number_of(&(*origin_list)[1]))
    return std::unexpected(DecodeFailure{"puzzle member \"motion\".\"origin\" is not two numbers"});
  challenge.origin_x = *records::number_of(&(*origin_list)[0]);
  challenge.origin_y = *records::number_of(&(*origin_list)[1]);
  auto ratio = required_number(*motion, "ratio");
  auto k = required_number(*motion, "k");
  auto expires = required_number(reply, "expires_in");
  if (!ratio) return std::unexpected(ratio.error());
  if (!k) return std::unexpected(k.error());
  if (!expires) return std::unexpected(expires.error());
  challenge.ratio = *ratio;
  challenge.k = *k;
  // The cast drops a fraction: 120.9 becomes 120.
  challenge.expires_in = static_cast<std::int64_t>(*expires);
  return challenge;
}

std::expected<TandacheckCheckResult, DecodeFailure> check_result_from_json(const base::json::Value& reply) {
  if (!reply.is_object()) return std::unexpected(DecodeFailure{"the check reply is not an object"});
  TandacheckCheckResult result;
  const auto* success = reply.find("success");
  // A "success" that is missing or not a boolean reads as false instead of failing the decode,
  // unlike the three optional members below.
  result.success = success != nullptr && success->if_bool() != nullptr && *success->if_bool();
  const auto is_text = [](const base::json::Value& v) { return v.is_string(); };
  auto code = records::optional_member(reply, "code", is_text);
  auto validate = records::optional_member(reply, "validate", is_text);
  auto retry = records::optional_member(reply, "retry_after", [](const base::json::Value& v) { return v.is_number(); });
  if (!code) return std::unexpected(code.error());
  if (!validate) return std::unexpected(validate.error());
  if (!retry) return std::unexpected(retry.error());
  // A null pointer here leaves the field at its default. A reply with success true but no
  // "validate" therefore decodes without an error, yet passed() is false for it.
  if (*code != nullptr) result.code = std::string((*code)->if_string()->view());
  if (*validate != nullptr) result.validate = std::string((*validate)->if_string()->view());
  if (*retry != nullptr) result.retry_after = static_cast<std::int64_t>(*records::number_of(*retry));
  return result;
}

std::string TandacheckException::text() const {
  return fmt::format("TandacheckException({}/{}): {}", status ? std::to_string(*status) : std::string("null"), kind,
                     detail);
}

CaptchaError CaptchaError::of(TandacheckException exception) {
  CaptchaError error;
  // The text has to be built before the move below, which leaves the strings of `exception`
  // unspecified.
  error.message = exception.text();
  error.exception = std::move(exception);
  return error;
}

CaptchaError CaptchaError::decoding(std::string message) {
  CaptchaError error;
  error.message = "FormatException: " + std::move(message);
  return error;
}

std::int64_t retry_after_seconds(std::optional<std::string_view> header) noexcept {
  if (!header) return 0;
  std::string_view text = *header;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // The whole trimmed text must be one decimal number. " 30 " gives 30, while "30s" stops before
  // its end, an HTTP date does not start with a digit, a huge number reports a range error and
  // "-5" is below 1, so these give 0.
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1) return 0;
  return seconds;
}

TandacheckException refusal(int status, std::string_view body, std::optional<std::string_view> retry_after_header) {
  std::string detail;
  // A body that does not parse, is not an object or has no text "detail" is no failure of its own:
  // `detail` just stays empty and the status decides the rest.
  if (auto parsed = base::json::parse_value(body); parsed && parsed->is_object()) {
    const auto* value = parsed->find("detail");
    if (value != nullptr && value->is_string()) detail = std::string(value->if_string()->view());
  }
  std::string kind;
  // Only a 429 looks at the detail: "cooldown" and "quota_exceeded" become kinds of their own and
  // other details mean "rate_limited". A 403 with the detail "cooldown" is still "http", and a 503
  // is "server".
  if (status == 429)
    kind = detail == "cooldown" ? "cooldown" : detail == "quota_exceeded" ? "quota_exceeded" : "rate_limited";
  else
    kind = status < 500 ? "http" : "server";
  // Filled in after the kind is chosen, so the error has something to show: an empty 502 reads
  // "HTTP 502".
  if (detail.empty()) detail = "HTTP " + std::to_string(status);
  return TandacheckException{std::move(detail), status, std::move(kind), retry_after_seconds(retry_after_header)};
}

}  // namespace captcha
