#include "vault_core/attachments/blob_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "vault_core/records/key_records.hpp"

namespace vault_core {

namespace {

struct Decimal {
  char digits[3];
  std::uint8_t width;
  std::string_view view() const { return {digits, width}; }
};

constexpr std::array<Decimal, 256> decimal = [] {
  std::array<Decimal, 256> texts{};
  for (unsigned i = 0; i < 256; ++i) {
    Decimal& d = texts[i];
    if (i >= 100) d.digits[d.width++] = static_cast<char>('0' + i / 100);
    if (i >= 10) d.digits[d.width++] = static_cast<char>('0' + i / 10 % 10);
    d.digits[d.width++] = static_cast<char>('0' + i % 10);
  }
  return texts;
}();

// Writes through a raw pointer into storage sized up front: this runs once
// per byte of a file of up to 50 MiB.
void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + 2 + bytes.size() * 4);
  char* p = out.data() + start;
  *p++ = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *p++ = ',';
    const Decimal& d = decimal[bytes[i]];
    p[0] = d.digits[0];
    p[1] = d.digits[1];
    p[2] = d.digits[2];
    p += d.width;
  }
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// A cursor over the exact compact layout; any surprise gives up.
class CompactReader {
 public:
  explicit CompactReader(std::string_view text) : text_(text) {}

  bool literal(std::string_view expected) {
    if (!text_.substr(at_).starts_with(expected)) return false;
    at_ += expected.size();
    return true;
  }
  bool at_end() const { return at_ == text_.size(); }

  // A JSON integer 0..max without sign, fraction or leading zero.
  std::optional<std::uint32_t> number(std::uint32_t max) {
    const std::size_t start = at_;
    while (at_ < text_.size() && at_ - start < 6 && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t width = at_ - start;
    if (width == 0 || (width > 1 && text_[start] == '0')) return std::nullopt;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (ec != std::errc() || value > max) return std::nullopt;
    return value;
  }

  // A byte array: every element 0..255 without sign or leading zero.
  bool bytes(std::vector<std::uint8_t>& out) {
    if (!literal("[")) return false;
    if (literal("]")) return true;
    const char* p = text_.data() + at_;
    const char* const end = text_.data() + text_.size();
    // Sized exactly from the array's extent, so a 50 MiB blob is not held twice.
    const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
    if (close == nullptr) return false;
    const std::size_t first = out.size();
    out.resize(first + static_cast<std::size_t>(std::count(p, close, ',')) + 1);
    std::uint8_t* o = out.data() + first;
    for (;;) {
      if (p == end || *p < '0' || *p > '9') return false;
      unsigned value = static_cast<unsigned>(*p++ - '0');
      if (value != 0)
        for (int more = 0; more < 2 && p != end && *p >= '0' && *p <= '9'; ++more)
          value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (value > 255 || p == end || o == out.data() + out.size()) return false;
      *o++ = static_cast<std::uint8_t>(value);
      if (*p == ']') break;
      if (*p != ',') return false;
      ++p;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    at_ = static_cast<std::size_t>(p + 1 - text_.data());
    return true;
  }

  template <std::size_t N>
  bool fixed_bytes(std::array<std::uint8_t, N>& out) {
    std::vector<std::uint8_t> read;
    if (!bytes(read) || read.size() != N) return false;
    std::copy(read.begin(), read.end(), out.begin());
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<crypto_core::EncryptedItemBlob> read_compact(std::string_view text) {
  CompactReader in(text);
  crypto_core::EncryptedItemBlob blob;
  if (!in.literal("{\"version\":")) return std::nullopt;
  auto version = in.number(65535);
  if (!version) return std::nullopt;
  blob.version = static_cast<std::uint16_t>(*version);
  const bool read = in.literal(",\"wrapped_item_key\":{\"nonce\":") && in.fixed_bytes(blob.wrapped_item_key.nonce) &&
                    in.literal(",\"ciphertext\":") && in.bytes(blob.wrapped_item_key.ciphertext) &&
                    in.literal("},\"blob\":{\"nonce\":") && in.fixed_bytes(blob.blob.nonce) &&
                    in.literal(",\"ciphertext\":") && in.bytes(blob.blob.ciphertext) && in.literal("}}") && in.at_end();
  if (!read) return std::nullopt;
  return blob;
}

}  // namespace

std::string blob_to_compact_json(const crypto_core::EncryptedItemBlob& blob) {
  std::string out;
  out.reserve(blob.blob.ciphertext.size() * 4 + blob.wrapped_item_key.ciphertext.size() * 4 + 256);
  out += "{\"version\":";
  out += std::to_string(blob.version);
  out += ",\"wrapped_item_key\":{\"nonce\":";
  append_bytes(out, blob.wrapped_item_key.nonce);
  out += ",\"ciphertext\":";
  append_bytes(out, blob.wrapped_item_key.ciphertext);
  out += "},\"blob\":{\"nonce\":";
  append_bytes(out, blob.blob.nonce);
  out += ",\"ciphertext\":";
  append_bytes(out, blob.blob.ciphertext);
  out += "}}";
  return out;
}

std::expected<crypto_core::EncryptedItemBlob, base::json::JsonError> blob_from_json(std::string_view text) {
  if (auto fast = read_compact(text)) return std::move(*fast);
  return read_record<crypto_core::EncryptedItemBlob>(text);
}

}  // namespace vault_core
