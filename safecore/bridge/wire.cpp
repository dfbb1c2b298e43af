/*
 * Converts values to little-endian bytes and back. Reads get their bytes from take, which checks
 * the bounds and advances the position; writes get room from reserve, which also grows the buffer
 * through the resize function. Both report trouble through fail, which ends the process or keeps
 * the first error, depending on the policy. Once an error is kept, take and reserve return null,
 * so later reads give zero or empty values and later writes do nothing.
 */
#include "safecore/bridge/wire.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>

#include "base/utf8.hpp"
#include "safecore/fatal.hpp"

namespace safecore::bridge {

namespace {

// Builds the value by shifts, so neither the host's byte order nor the alignment of the address
// matters: bytes 34 12 read as a u16 give 0x34 | 0x12 << 8 = 0x1234.
template <class T>
T load_le(const std::uint8_t* bytes) noexcept {
  static_assert(std::is_unsigned_v<T>);
  T value = 0;
  // The inner cast widens the byte before the shift; a u64 shifts by up to 56 bits, more than an
  // int can hold.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
  return value;
}

template <class T>
void store_le(std::uint8_t* bytes, T value) noexcept {
  static_assert(std::is_unsigned_v<T>);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
  return base::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- Reader ----

void Reader::fail(WireErrorKind kind, std::string_view message) {
  // Under Fatal an empty message is replaced, so that the process does not end without a text.
  if (policy_ == OnMalformed::Fatal) fatal_error(message.empty() ? std::string_view("not implemented") : message);
  if (!error_) error_ = WireError{kind, std::string(message)};
}

const std::uint8_t* Reader::take(std::size_t n) {
  if (error_) return nullptr;
  // position_ never passes the size, so the subtraction cannot wrap, while position_ + n could.
  // With 10 bytes and position 8, a u32 fails because 4 > 2, and the position stays at 8.
  if (n > bytes_.size() - position_) {
    fail(WireErrorKind::Range,
         fmt::format("read of {} bytes at offset {} passes the end of {} bytes", n, position_, bytes_.size()));
    return nullptr;
  }
  const std::uint8_t* at = bytes_.data() + position_;
  position_ += n;
  return at;
}

template <class T>
T Reader::read_le() {
  const std::uint8_t* at = take(sizeof(T));
  return at ? load_le<T>(at) : T{0};
}

bool Reader::read_bool() { return read_u8() != 0; }
std::uint8_t Reader::read_u8() { return read_le<std::uint8_t>(); }
std::int8_t Reader::read_i8() { return static_cast<std::int8_t>(read_le<std::uint8_t>()); }
std::uint16_t Reader::read_u16() { return read_le<std::uint16_t>(); }
std::int16_t Reader::read_i16() { return static_cast<std::int16_t>(read_le<std::uint16_t>()); }
std::uint32_t Reader::read_u32() { return read_le<std::uint32_t>(); }
std::int32_t Reader::read_i32() { return static_cast<std::int32_t>(read_le<std::uint32_t>()); }
std::uint64_t Reader::read_u64() { return read_le<std::uint64_t>(); }
std::int64_t Reader::read_i64() { return static_cast<std::int64_t>(read_le<std::uint64_t>()); }
double Reader::read_f64() { return std::bit_cast<double>(read_le<std::uint64_t>()); }

std::int32_t Reader::read_count() {
  const std::int32_t count = read_i32();
  if (count < 0) {
    // The prefix is already consumed, so 4 is taken off to name the offset where it starts.
    fail(WireErrorKind::Range, fmt::format("negative count prefix {} at offset {}", count, position_ - 4));
    return 0;
  }
  return count;
}

// Returns a view into the block, valid only as long as the block is; the callers make the copies.
std::span<const std::uint8_t> Reader::read_counted_bytes() {
  const std::int32_t count = read_count();
  if (!ok()) return {};
  const std::uint8_t* at = take(static_cast<std::size_t>(count));
  if (!at) return {};
  return {at, static_cast<std::size_t>(count)};
}

std::string Reader::read_text() {
  const auto bytes = read_counted_bytes();
  if (!is_valid_utf8(bytes)) {
    fail(WireErrorKind::Format, "text is not valid UTF-8");
    return {};
  }
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The check runs on the block itself, so the secret is not first copied into an ordinary string
// that would not be wiped.
base::SecretString Reader::read_secret_text() {
  const auto bytes = read_counted_bytes();
  if (!is_valid_utf8(bytes)) {
    fail(WireErrorKind::Format, "text is not valid UTF-8");
    return {};
  }
  return base::SecretString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Reader::read_bytes() {
  const auto bytes = read_counted_bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

base::SecretBytes Reader::read_secret_bytes() { return base::to_secret_bytes(read_counted_bytes()); }

std::int32_t Reader::read_enum_tag(std::string_view type_name, std::int32_t variant_count) {
  const std::int32_t tag = read_i32();
  if (!ok()) return 0;
  // The count is exclusive: with 3 variants, tags 0, 1 and 2 pass while -1 and 3 fail.
  if (tag < 0 || tag >= variant_count) {
    if (policy_ == OnMalformed::Fatal) {
      fatal_error(fmt::format("internal error: entered unreachable code: Invalid variant for {}: {}", type_name, tag));
    }
    fail(WireErrorKind::Range, fmt::format("invalid variant for {}: {}", type_name, tag));
    return 0;
  }
  return tag;
}

std::int32_t Reader::read_union_tag(std::string_view type_name, std::int32_t variant_count) {
  const std::int32_t tag = read_i32();
  if (!ok()) return 0;
  if (tag < 0 || tag >= variant_count) {
    if (policy_ == OnMalformed::Fatal) fatal_error(fmt::format("not implemented: {} variant {}", type_name, tag));
    // Fatal has already ended the process with the type name and tag, so the empty message is seen
    // only under Error.
    fail(WireErrorKind::Unimplemented, "");
    return 0;
  }
  return tag;
}

// ---- Writer ----

void Writer::fail(WireErrorKind kind, std::string_view message) {
  if (policy_ == OnMalformed::Fatal) fatal_error(message);
  if (!error_) error_ = WireError{kind, std::string(message)};
}

std::uint8_t* Writer::reserve(std::size_t n) {
  if (finished_) {
    fail(WireErrorKind::State, "write to a finished writer");
    return nullptr;
  }
  if (error_) return nullptr;
  const auto position = static_cast<std::size_t>(position_);
  const auto length = static_cast<std::size_t>(length_);
  // position_ stays at or below max_wire_count, so this subtraction cannot wrap and the later
  // casts to int32 fit.
  if (n > static_cast<std::size_t>(max_wire_count) - position) {
    fail(WireErrorKind::Range, "encoded values pass 2147483647 bytes");
    return nullptr;
  }
  // A write of several bytes grows the buffer even when it would fit exactly: length 8, position 4
  // and a u32 give 4 + 4 >= 8, so the length becomes 16. A single byte at position 7 of 8 does not
  // grow it.
  const bool must_grow = n == 1 ? position == length : position + n >= length;
  if (n > 0 && must_grow) {
    // Doubling keeps resizes rare, and a larger write sets its own size: length 64, position 10
    // and 200 bytes give max(128, 210) = 210.
    const std::size_t wanted = std::min(std::max(2 * length, position + n), static_cast<std::size_t>(max_wire_count));
    std::uint8_t* moved = resize_ ? resize_(data_, length_, static_cast<std::int32_t>(wanted)) : nullptr;
    if (!moved) {
      fail(WireErrorKind::State, "the buffer could not grow");
      return nullptr;
    }
    // The block may have moved, so the write address is computed only after data_ is replaced.
    data_ = moved;
    length_ = static_cast<std::int32_t>(wanted);
  }
  std::uint8_t* at = data_ + position_;
  position_ += static_cast<std::int32_t>(n);
  return at;
}

void Writer::write_u8(std::uint8_t value) {
  if (std::uint8_t* at = reserve(1)) *at = value;
}

void Writer::write_u16(std::uint16_t value) {
  if (std::uint8_t* at = reserve(2)) store_le(at, value);
}

void Writer::write_u32(std::uint32_t value) {
  if (std::uint8_t* at = reserve(4)) store_le(at, value);
}

void Writer::write_u64(std::uint64_t value) {
  if (std::uint8_t* at = reserve(8)) store_le(at, value);
}

void Writer::write_f64(double value) { write_u64(std::bit_cast<std::uint64_t>(value)); }

void Writer::write_count(std::size_t count) {
  // Checked before the cast to 32 bits, which would otherwise drop the high bits or produce a
  // prefix that reads back as negative.
  if (count > static_cast<std::size_t>(max_wire_count)) {
    fail(WireErrorKind::Range, fmt::format("count {} does not fit a count prefix", count));
    return;
  }
  write_u32(static_cast<std::uint32_t>(count));
}

void Writer::write_raw(std::span<const std::uint8_t> bytes) {
  // An empty span may have a null address, which must not reach memcpy.
  if (bytes.empty()) return;
  if (std::uint8_t* at = reserve(bytes.size())) std::memcpy(at, bytes.data(), bytes.size());
}

void Writer::write_bytes(std::span<const std::uint8_t> bytes) {
  // If the count is refused, the kept error makes write_raw write nothing. If the bytes are
  // refused instead, their prefix is already in the buffer, so ok() must be checked before the
  // result is used.
  write_count(bytes.size());
  write_raw(bytes);
}

void Writer::write_text(std::string_view text) {
  write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

FinishedBuffer Writer::finish() {
  if (finished_) {
    fail(WireErrorKind::State, "the writer was finished twice");
    return {};
  }
  // data_ keeps its address, and this flag is what stops later writes from reaching a buffer the
  // caller may have freed.
  finished_ = true;
  return {data_, length_, position_};
}

}  // namespace safecore::bridge
