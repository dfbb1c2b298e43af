#include "base/uuid.hpp"

#include <mutex>

#include "base/encoding.hpp"
#include "base/time.hpp"

namespace base {

bool Uuid::is_nil() const noexcept {
  for (auto b : bytes)
    if (b != 0) return false;
  return true;
}

std::string Uuid::to_string() const {
  // Straight into the one string: listings turn thousands of ids into text.
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out(36, '-');
  std::size_t at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
    out[at++] = digits[bytes[i] >> 4];
    out[at++] = digits[bytes[i] & 0x0F];
  }
  return out;
}

namespace {

bool iequals_prefix(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// `text` holds 32 digits, with hyphens between the groups when `hyphenated`.
std::expected<Uuid, UuidParseError> parse_digits(std::string_view text, bool hyphenated) noexcept {
  Uuid out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.bytes.size(); ++i) {
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10) && text[at++] != '-')
      return std::unexpected(UuidParseError::invalid_group);
    const int high = hex_digit_value(text[at]);
    const int low = hex_digit_value(text[at + 1]);
    if (high < 0 || low < 0) return std::unexpected(UuidParseError::invalid_character);
    out.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    at += 2;
  }
  return out;
}

}  // namespace

std::expected<Uuid, UuidParseError> parse_uuid(std::string_view text) noexcept {
  if (iequals_prefix(text, "urn:uuid:")) {
    text.remove_prefix(9);
    if (text.size() != 36) return std::unexpected(UuidParseError::invalid_length);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  if (text.size() == 36) return parse_digits(text, true);
  if (text.size() == 32) return parse_digits(text, false);
  return std::unexpected(UuidParseError::invalid_length);
}

std::expected<Uuid, RandomError> generate_uuid_v4() noexcept {
  Uuid out;
  if (auto r = fill_random(out.bytes); !r) return std::unexpected(r.error());
  out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0f) | 0x40);
  out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3f) | 0x80);
  return out;
}

namespace {

// The 74 bits after the timestamp: 12 of rand_a and 62 of rand_b.
struct V7Tail {
  std::uint16_t high = 0;  // 12 bits
  std::uint64_t low = 0;   // 62 bits
};

struct V7State {
  std::mutex mutex;
  std::int64_t last_ms = -1;
  V7Tail last_tail;
};

V7State& v7_state() {
  static V7State state;
  return state;
}

// Advances the tail by one; false when it wraps and the millisecond must move on.
bool increment(V7Tail& tail) noexcept {
  constexpr std::uint64_t low_max = (std::uint64_t{1} << 62) - 1;
  if (tail.low < low_max) {
    ++tail.low;
    return true;
  }
  tail.low = 0;
  if (tail.high < 0x0fff) {
    ++tail.high;
    return true;
  }
  tail.high = 0;
  return false;
}

}  // namespace

std::expected<Uuid, RandomError> generate_uuid_v7() noexcept {
  std::array<std::uint8_t, 10> random{};
  if (auto r = fill_random(random); !r) return std::unexpected(r.error());
  V7Tail tail;
  tail.high = static_cast<std::uint16_t>(((random[0] << 8) | random[1]) & 0x0fff);
  for (int i = 2; i < 10; ++i) tail.low = (tail.low << 8) | random[i];
  tail.low &= (std::uint64_t{1} << 62) - 1;

  std::int64_t ms = now_ms();
  {
    auto& state = v7_state();
    std::lock_guard lock(state.mutex);
    if (ms <= state.last_ms) {
      ms = state.last_ms;
      tail = state.last_tail;
      if (!increment(tail)) ++ms;
    }
    state.last_ms = ms;
    state.last_tail = tail;
  }

  Uuid out;
  const auto ums = static_cast<std::uint64_t>(ms);
  for (int i = 0; i < 6; ++i) out.bytes[i] = static_cast<std::uint8_t>(ums >> (40 - 8 * i));
  out.bytes[6] = static_cast<std::uint8_t>(0x70 | (tail.high >> 8));
  out.bytes[7] = static_cast<std::uint8_t>(tail.high & 0xff);
  out.bytes[8] = static_cast<std::uint8_t>(0x80 | ((tail.low >> 56) & 0x3f));
  for (int i = 9; i < 16; ++i) out.bytes[i] = static_cast<std::uint8_t>(tail.low >> (8 * (15 - i)));
  return out;
}

}  // namespace base
