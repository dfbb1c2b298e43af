// Pull readers over JSON text and over in-memory values. The record codec
// reads through the Source interface, so one descriptor serves both forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace base::json {

// How deep arrays and objects may nest unless a reader is given its own
// limit: opening the 128th level is refused.
inline constexpr std::size_t default_max_depth = 127;

// The JSON type of the next value, as far as the first byte (or the held
// value) tells.
enum class ValueKind { null, boolean, number, string, array, object };

// How an input value is named in error messages: "null", "a boolean",
// "a number", "a string", "an array", "an object".
std::string_view describe(ValueKind kind) noexcept;

struct Number {
  enum class Form {
    integer,   // an integer token that fits in 64 bits (signed or unsigned)
    floating,  // a fraction or exponent, or an integer beyond 64 bits
  };
  Form form = Form::integer;
  bool negative = false;
  std::uint64_t magnitude = 0;  // for integer: the absolute value
  double value = 0;             // always set

  bool fits_signed() const noexcept;
  std::int64_t as_signed() const noexcept;  // when fits_signed()
};

// What a tagged union needs of a reader: the tag's key ("type", "kind"), the
// member texts in position order, and whether a position integer may stand
// for a member (only for unions nested in records).
struct TagSpec {
  std::string_view union_name;
  std::string_view key;
  std::span<const std::string_view> members;
  bool accepts_position = false;
  // Every tag that is neither a member text nor a position in range (null, a
  // boolean, a negative or fractional number, a container) fails alike, as
  // "invalid type: …, expected variant identifier".
  bool identifier_errors = false;
};

// A reader positioned at one value. Containers are read with begin_object /
// next_key and begin_array / next_element; every value announced by next_key
// or next_element must then be read or skipped exactly once.
class Source {
 public:
  virtual ~Source() = default;

  virtual std::expected<ValueKind, JsonError> peek() = 0;
  virtual std::expected<void, JsonError> read_null() = 0;
  virtual std::expected<bool, JsonError> read_bool() = 0;
  virtual std::expected<Number, JsonError> read_number() = 0;
  // Replaces `out` with the string's text.
  virtual std::expected<void, JsonError> read_string(SecretString& out) = 0;
  virtual std::expected<void, JsonError> skip() = 0;
  // Any value into the value form (duplicate keys: the last wins).
  virtual std::expected<void, JsonError> read_value(Value& out) = 0;

  virtual std::expected<void, JsonError> begin_object() = 0;
  // The next key of the innermost open object, or false once it has ended.
  virtual std::expected<bool, JsonError> next_key(SecretString& key) = 0;
  virtual std::expected<void, JsonError> begin_array() = 0;
  // Whether another element follows in the innermost open array.
  virtual std::expected<bool, JsonError> next_element() = 0;

  // Opens the object at the reader as a tagged union: finds the tag entry
  // wherever it stands, reads it, and returns the member's position. The
  // other entries are then handed out by next_key in their input order, with
  // their values untouched (their own duplicate keys still fail).
  virtual std::expected<std::size_t, JsonError> begin_tagged_object(const TagSpec& tag) = 0;

  // An error located at the value or token last looked at.
  virtual JsonError error(ErrorKind kind, std::string message) const = 0;
  // Byte strings in one step: a whole array of plain integers 0-255 (no
  // sign, fraction, exponent or leading zero) is consumed and decoded into
  // the room `out` gives for exactly its element count. Anything else gives
  // false and consumes nothing (what the room holds then is undefined), so
  // the element-by-element path reads it and reports its faults exactly as
  // for any array.
  class ByteRoom {
   public:
    virtual std::uint8_t* room(std::size_t count) = 0;

   protected:
    ~ByteRoom() = default;
  };
  virtual bool take_byte_array(ByteRoom&) { return false; }

  // "invalid type: <found>, expected <expected>" at the current value.
  JsonError type_error(ValueKind found, std::string_view expected) const;

  // Room for the keys of the objects read through this reader, so that a
  // record of many objects takes no block for each one's keys. A key is
  // matched before the value under it is read, so one room serves every
  // level of nesting.
  SecretString& key_room() noexcept { return key_room_; }

 private:
  SecretString key_room_;
};

// Reads a union tag at the reader: a member text, or a position integer when
// the tag's descriptor allows it. Shared by both readers.
std::expected<std::size_t, JsonError> read_tag(Source& source, const TagSpec& tag);

// Rules some peers' texts need and stored files never get: both off unless
// asked for, so a file reads the same whoever reads it.
struct ReadOptions {
  // "-0" is a floating-point number (integer fields then refuse it).
  bool minus_zero_is_float = false;
  // Values skipped for unknown keys may nest without limit (the limit still
  // holds for every value that is read into something).
  bool unlimited_skipped_nesting = false;
  // Opening a level of arrays and objects beyond this is refused.
  std::size_t max_depth = default_max_depth;
};

// Reads JSON text. The text must stay alive while the reader is used. Several
// top-level values may be read one after another (message streams); call
// finish() where the value must be the whole text.
class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text, ReadOptions options = {});
  // Opening a level of arrays and objects beyond `max_depth` is refused.
  TextSource(std::string_view text, std::size_t max_depth);

  std::expected<ValueKind, JsonError> peek() override;
  std::expected<void, JsonError> read_null() override;
  std::expected<bool, JsonError> read_bool() override;
  std::expected<Number, JsonError> read_number() override;
  std::expected<void, JsonError> read_string(SecretString& out) override;
  std::expected<void, JsonError> skip() override;
  std::expected<void, JsonError> read_value(Value& out) override;
  std::expected<void, JsonError> begin_object() override;
  std::expected<bool, JsonError> next_key(SecretString& key) override;
  std::expected<void, JsonError> begin_array() override;
  std::expected<bool, JsonError> next_element() override;
  std::expected<std::size_t, JsonError> begin_tagged_object(const TagSpec& tag) override;
  JsonError error(ErrorKind kind, std::string message) const override;
  bool take_byte_array(ByteRoom& out) override;

  // Reads `text` from its start next, keeping the room this reader has
  // taken: one reader serves many small texts read one after another.
  void restart(std::string_view text) noexcept;
  // Only whitespace may remain ("trailing characters" otherwise).
  std::expected<void, JsonError> finish();
  // Whether only whitespace remains.
  bool at_end();
  // Byte offset of the next unread character.
  std::size_t offset() const noexcept { return pos_; }
  // An error located at byte `offset` of the text.
  JsonError error_at(std::size_t offset, ErrorKind kind, std::string message) const;

 private:
  struct Frame {
    bool is_object = false;
    bool first = true;
    // A tagged object whose entries were scanned ahead: the key offsets of
    // the entries other than the tag, the next one to hand out, and where
    // the object closed.
    bool kept = false;
    std::vector<std::size_t> kept_keys;
    std::size_t next_kept = 0;
    std::size_t close_offset = 0;
  };

  void skip_whitespace() noexcept;
  std::expected<void, JsonError> open_container(bool is_object);
  std::expected<void, JsonError> scan_string(SecretString* out);
  std::expected<void, JsonError> scan_escape(SecretString* out);
  std::expected<void, JsonError> scan_utf8();
  std::expected<Number, JsonError> scan_number();
  std::expected<void, JsonError> expect_literal(std::string_view word);
  std::expected<void, JsonError> read_key_and_colon(SecretString& key);
  std::expected<void, JsonError> parse_into(Value& out);

  std::string_view text_;
  ReadOptions options_;
  bool skipping_ = false;  // inside skip(): the nesting limit may not apply
  std::size_t pos_ = 0;
  std::size_t mark_ = 0;
  std::size_t depth_ = 0;
  bool started_ = false;
  std::vector<Frame> frames_;
  SecretString scratch_;
};

// Reads an in-memory value; errors carry no position. Nesting beyond
// `max_depth` is refused as on the text path, also inside values that are
// skipped or taken whole.
class ValueSource final : public Source {
 public:
  explicit ValueSource(const Value& root, std::size_t max_depth = default_max_depth)
      : current_(&root), max_depth_(max_depth) {}

  std::expected<ValueKind, JsonError> peek() override;
  std::expected<void, JsonError> read_null() override;
  std::expected<bool, JsonError> read_bool() override;
  std::expected<Number, JsonError> read_number() override;
  std::expected<void, JsonError> read_string(SecretString& out) override;
  std::expected<void, JsonError> skip() override;
  std::expected<void, JsonError> read_value(Value& out) override;
  std::expected<void, JsonError> begin_object() override;
  std::expected<bool, JsonError> next_key(SecretString& key) override;
  std::expected<void, JsonError> begin_array() override;
  std::expected<bool, JsonError> next_element() override;
  std::expected<std::size_t, JsonError> begin_tagged_object(const TagSpec& tag) override;
  JsonError error(ErrorKind kind, std::string message) const override;

 private:
  struct Frame {
    const Value* container = nullptr;
    std::size_t next = 0;
    std::string_view skipped_key;  // a union's tag, already read
    bool skips_key = false;
  };
  std::expected<void, JsonError> expect(ValueType type, std::string_view what) const;
  std::expected<void, JsonError> check_depth() const;
  std::expected<void, JsonError> open(ValueType type, std::string_view what);

  const Value* current_;
  std::size_t max_depth_;
  std::vector<Frame> frames_;
};

// The commas in [p, end), eight bytes at a time: how many elements a byte
// array's text holds, less one.
std::size_t count_commas(const char* p, const char* end) noexcept;

}  // namespace base::json
