#include "vault_core/attachments/blob_json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/json/source.hpp"
#include "vault_core/records/key_records.hpp"

namespace vault_core {

namespace {

// A byte's decimal text and the comma after it, stored four characters at
// a time: one load and one store for each byte of a file of up to 50 MiB.
struct alignas(8) BlobElement {
  char text[4];
  std::uint32_t width;  // the digits and the comma
};

constexpr std::array<BlobElement, 256> blob_elements = [] {
  std::array<BlobElement, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    BlobElement& e = table[i];
    if (i >= 100) e.text[e.width++] = static_cast<char>('0' + i / 100);
    if (i >= 10) e.text[e.width++] = static_cast<char>('0' + i / 10 % 10);
    e.text[e.width++] = static_cast<char>('0' + i % 10);
    e.text[e.width++] = ',';
  }
  return table;
}();

// Writes through a raw pointer into storage sized up front: four
// characters for each byte, of which the element's own stay.
void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + 2 + bytes.size() * 4);
  char* p = out.data() + start;
  *p++ = '[';
  for (const std::uint8_t byte : bytes) {
    BlobElement e;
    std::memcpy(&e, &blob_elements[byte], sizeof e);
    std::memcpy(p, e.text, sizeof e.text);
    p += e.width;
  }
  // The last element's comma closes the array.
  if (!bytes.empty()) --p;
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

bool is_blob_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The four characters at `p` as one value, the first in the lowest byte.
std::uint32_t four_chars_at(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  return word;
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
    out.resize(first + base::json::count_commas(p, close) + 1);
    std::uint8_t* o = out.data() + first;
    std::uint8_t* const o_end = out.data() + out.size();
    for (;;) {
      // An element and what follows it read as one value while four
      // characters are left; the rest one at a time.
      if (end - p >= 4) {
        const std::uint32_t word = four_chars_at(p);
        const auto at = [word](int i) { return static_cast<unsigned char>(word >> (8 * i)); };
        if (!is_blob_digit(at(0))) return false;
        unsigned value = at(0) - '0';
        int width = 1;
        if (value != 0)
          while (width < 3 && is_blob_digit(at(width))) value = value * 10 + (at(width++) - '0');
        if (value > 255 || o == o_end) return false;
        *o++ = static_cast<std::uint8_t>(value);
        p += width;
        const unsigned char next = at(width);
        if (next == ']') break;
        if (next != ',') return false;
        ++p;
        continue;
      }
      if (p == end || *p < '0' || *p > '9') return false;
      unsigned value = static_cast<unsigned>(*p++ - '0');
      if (value != 0)
        for (int more = 0; more < 2 && p != end && *p >= '0' && *p <= '9'; ++more)
          value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (value > 255 || p == end || o == o_end) return false;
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
