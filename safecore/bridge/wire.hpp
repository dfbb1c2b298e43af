// The wire codec: the one byte form in which every call's arguments and every
// reply cross between the UI and the core.
//
// The form carries no type information, no field names and no overall length;
// a value is readable only by a reader that expects the same sequence of
// types. Everything is little-endian, with no alignment and no padding:
//
//   flag (bool)          1 byte; writes 0 or 1, reads any non-zero byte as true
//   u8 / i8              1 byte
//   u16 / i16            2 bytes
//   u32 / i32            4 bytes, two's complement for signed
//   u64 / i64            8 bytes, two's complement for signed
//   f64                  8 bytes, IEEE 754 binary64, read at any offset
//   count prefix         i32: number of bytes or elements that follow; negative is malformed
//   byte string          count prefix, then the bytes
//   text                 count prefix (UTF-8 byte length), then the UTF-8 bytes; no terminator;
//                        invalid UTF-8 is malformed
//   optional value       presence flag (1 present, 0 absent; any non-zero reads as present),
//                        then the value only when present
//   list                 count prefix, then the elements one after the other
//   pair / tuple         the members one after the other
//   record               its fields in declaration order, inline, no framing
//   enumeration          variant tag: i32 position in declaration order, from 0
//   tagged union         variant tag, then the variant's fields in declaration order
//   unit                 no bytes at all
//
// One codec serves both sides. What happens on malformed input is the
// policy of the reader or writer:
//   - OnMalformed::Fatal (the core, decoding arguments and writing replies):
//     the message goes to standard error and the process ends at once. Nothing
//     is unwound and no partial value is ever used.
//   - OnMalformed::Error (the UI, decoding replies and writing arguments): the
//     first failure is kept as a WireError; every later read returns a zero
//     value (0, false, empty) and every later write is ignored, so decoders
//     can be written straight through and check ok() once at the end.
//
// Decoders for composite types call the member decoders in declaration order:
//
//   Foo decode_foo(Reader& r) {
//     Foo foo;
//     foo.name = r.read_text();
//     foo.port = read_optional(r, [](Reader& in) { return in.read_u16(); });
//     foo.tags = read_list(r, [](Reader& in) { return in.read_text(); });
//     foo.mode = static_cast<Mode>(r.read_enum_tag("Mode", 3));
//     return foo;
//   }
//   void encode_foo(Writer& w, const Foo& foo) {
//     w.write_text(foo.name);
//     write_optional(w, foo.port, [](Writer& out, std::uint16_t p) { out.write_u16(p); });
//     write_list(w, foo.tags, [](Writer& out, const std::string& t) { out.write_text(t); });
//     w.write_tag(static_cast<std::int32_t>(foo.mode));
//   }
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/secret.hpp"

namespace safecore::bridge {

enum class OnMalformed {
  Fatal,  // end the process (core side)
  Error,  // keep the first error as a value (UI side)
};

enum class WireErrorKind {
  Range,          // a read past the end, a negative count, a tag outside an enumeration, a length above i32
  Format,         // a text that is not valid UTF-8
  Unimplemented,  // a tag outside a tagged union (ItemBodyDto, FfiError); the message is empty
  State,          // a writer finished twice, or a buffer that could not grow
};

struct WireError {
  WireErrorKind kind;
  std::string message;
  friend bool operator==(const WireError&, const WireError&) = default;
};

// Largest count a prefix can carry, and the largest buffer the bridge can describe.
inline constexpr std::int32_t max_wire_count = 0x7fffffff;

// Reads values from a byte block. Every read checks its bytes against the end
// of the block first. The reader never owns or copies the block: decoded
// texts and byte strings are fresh copies.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, OnMalformed policy) noexcept : bytes_(bytes), policy_(policy) {}

  bool read_bool();
  bool read_presence() { return read_bool(); }
  std::uint8_t read_u8();
  std::int8_t read_i8();
  std::uint16_t read_u16();
  std::int16_t read_i16();
  std::uint32_t read_u32();
  std::int32_t read_i32();
  std::uint64_t read_u64();
  std::int64_t read_i64();
  double read_f64();

  // A count prefix (byte or element count); a negative count is malformed (Range).
  std::int32_t read_count();

  // Text: count prefix and UTF-8 bytes, checked strictly (Format on failure).
  std::string read_text();
  // The same, into a wiping string, for passwords and other secrets.
  base::SecretString read_secret_text();

  // Byte string: count prefix and the bytes.
  std::vector<std::uint8_t> read_bytes();
  base::SecretBytes read_secret_bytes();

  // Variant tag of an enumeration without data, checked against 0..variant_count-1.
  // Fatal: "internal error: entered unreachable code: Invalid variant for <type_name>: <tag>".
  // Error: Range.
  std::int32_t read_enum_tag(std::string_view type_name, std::int32_t variant_count);

  // Variant tag of a tagged union (ItemBodyDto, FfiError), checked the same way.
  // Fatal: "not implemented: <type_name> variant <tag>". Error: Unimplemented with an empty message.
  std::int32_t read_union_tag(std::string_view type_name, std::int32_t variant_count);

  // Marks the input malformed from a decoder's own check (same policy).
  void fail(WireErrorKind kind, std::string_view message);

  bool ok() const noexcept { return !error_.has_value(); }
  const std::optional<WireError>& error() const noexcept { return error_; }
  OnMalformed policy() const noexcept { return policy_; }

  // Bytes consumed so far (the read position) and bytes left before the end.
  std::uint64_t position() const noexcept { return position_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  std::size_t remaining() const noexcept { return bytes_.size() - position_; }

 private:
  // Returns the next n bytes and advances, or nullptr after recording a Range failure.
  const std::uint8_t* take(std::size_t n);
  template <class T>
  T read_le();
  std::span<const std::uint8_t> read_counted_bytes();

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  OnMalformed policy_;
  std::optional<WireError> error_;
};

// Reads an optional value: presence flag, then read_value(reader) when present.
template <class ReadValue>
auto read_optional(Reader& reader, ReadValue&& read_value) -> std::optional<std::invoke_result_t<ReadValue&, Reader&>> {
  if (!reader.read_presence()) return std::nullopt;
  auto value = read_value(reader);
  if (!reader.ok()) return std::nullopt;
  return value;
}

// Reads a list: count prefix, then read_element(reader) that many times. Stops
// at the first failure, and never reserves more than the bytes left can hold,
// so a hostile count cannot make it allocate.
template <class ReadElement>
auto read_list(Reader& reader, ReadElement&& read_element) -> std::vector<std::invoke_result_t<ReadElement&, Reader&>> {
  std::vector<std::invoke_result_t<ReadElement&, Reader&>> list;
  const std::int32_t count = reader.read_count();
  if (count <= 0) return list;
  list.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), reader.remaining()));
  for (std::int32_t i = 0; i < count && reader.ok(); ++i) list.push_back(read_element(reader));
  if (!reader.ok()) list.clear();
  return list;
}

// Grows or shrinks a buffer from old_length to new_length bytes (added bytes
// zero) and returns its address, which may have moved; nullptr when it cannot.
// The core's buffer-resize entry has exactly this shape, so a writer over an
// argument buffer grows it through that entry, and the core's reply writer
// through the same function inside the core.
using ResizeFn = std::uint8_t* (*)(std::uint8_t* data, std::int32_t old_length, std::int32_t new_length);

// A buffer a writer has given up: its address, allocated length and how many
// bytes from the start hold the encoded values.
struct FinishedBuffer {
  std::uint8_t* data = nullptr;
  std::int32_t buffer_length = 0;
  std::int32_t used_length = 0;
};

// Appends values to a buffer it does not own. Before appending n bytes at
// position p it grows the buffer when p + n reaches or passes its length (for
// a single byte: when p equals the length), to max(2 x length, p + n). So a
// buffer of 8 grows 8, 16, 32, ... unless one write needs more.
class Writer {
 public:
  Writer(std::uint8_t* data, std::int32_t length, ResizeFn resize, OnMalformed policy) noexcept
      : data_(data), length_(length), resize_(resize), policy_(policy) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void write_bool(bool value) { write_u8(value ? 1 : 0); }
  void write_presence(bool present) { write_bool(present); }
  void write_u8(std::uint8_t value);
  void write_i8(std::int8_t value) { write_u8(static_cast<std::uint8_t>(value)); }
  void write_u16(std::uint16_t value);
  void write_i16(std::int16_t value) { write_u16(static_cast<std::uint16_t>(value)); }
  void write_u32(std::uint32_t value);
  void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
  void write_u64(std::uint64_t value);
  void write_i64(std::int64_t value) { write_u64(static_cast<std::uint64_t>(value)); }
  void write_f64(double value);

  // A count prefix; above max_wire_count is malformed (Range).
  void write_count(std::size_t count);
  // Variant tag of an enumeration or tagged union.
  void write_tag(std::int32_t tag) { write_i32(tag); }
  // Text: count prefix of the UTF-8 byte length, then the bytes.
  void write_text(std::string_view text);
  // Byte string: count prefix, then the bytes.
  void write_bytes(std::span<const std::uint8_t> bytes);
  // Bytes as they are, without a prefix.
  void write_raw(std::span<const std::uint8_t> bytes);

  // Gives up the buffer. After a failure the buffer is still handed back (the
  // caller frees it); check ok() too. A second call is a State failure and
  // returns an empty buffer.
  FinishedBuffer finish();

  bool ok() const noexcept { return !error_.has_value(); }
  const std::optional<WireError>& error() const noexcept { return error_; }
  std::int32_t position() const noexcept { return position_; }
  std::int32_t buffer_length() const noexcept { return length_; }

 private:
  // Returns room for n more bytes at the write position, growing the buffer
  // if needed, or nullptr after recording a failure.
  std::uint8_t* reserve(std::size_t n);
  void fail(WireErrorKind kind, std::string_view message);

  std::uint8_t* data_;
  std::int32_t length_;
  std::int32_t position_ = 0;
  ResizeFn resize_;
  OnMalformed policy_;
  bool finished_ = false;
  std::optional<WireError> error_;
};

// Writes an optional value: presence flag, then write_value(writer, value) when present.
template <class T, class WriteValue>
void write_optional(Writer& writer, const std::optional<T>& value, WriteValue&& write_value) {
  writer.write_presence(value.has_value());
  if (value) write_value(writer, *value);
}

// Writes a list: count prefix from its size, then each element.
template <class Range, class WriteElement>
void write_list(Writer& writer, const Range& list, WriteElement&& write_element) {
  writer.write_count(std::size(list));
  for (const auto& element : list) write_element(writer, element);
}

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace safecore::bridge
