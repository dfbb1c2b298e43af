// JSON text writer: compact or two-space pretty layout, byte-exact escapes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace base::json {

// The bytes as the elements of a compact array, each followed by a comma
// ("7,0,255,"), written at `out`: at most most_byte_element_chars a byte,
// exactly what byte_array puts between its brackets plus the last comma.
// Gives the end of what it wrote.
inline constexpr std::size_t most_byte_element_chars = 4;
char* put_byte_elements(char* out, std::span<const std::uint8_t> bytes) noexcept;

// Where written text goes.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view text) = 0;
};

// Writes one value at a time; containers are opened and closed explicitly.
// Strings escape only \" \\ \b \t \n \f \r and other controls as \u00xx
// (lower-case hex); everything else, "/" and non-ASCII included, is written
// as its bytes.
//
// A string or key that is not well-formed UTF-8 is an error: the reader
// refuses such text, so it is never written. Each byte that begins no
// well-formed sequence is written as U+FFFD instead (so even a caller that
// does not look stays readable) and error() tells from then on; callers
// that store or send the text take the checked forms (try_to_text,
// try_write_value) and write nothing.
class Writer {
 public:
  // Appends to a wiping string directly.
  Writer(SecretString& out, Layout layout);
  // Appends to a plain string: only for text that holds no secret.
  Writer(std::string& out, Layout layout);
  // Writes through a sink (buffered in wiping memory; flushed on flush() and
  // destruction).
  Writer(Sink& sink, Layout layout);
  Writer(std::ostream& out, Layout layout);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void null();
  void boolean(bool b);
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void number(double d);  // non-finite values as null
  void string(std::string_view text);
  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void end_array();
  // An array of the bytes as numbers 0-255, as begin_array, unsigned_integer
  // for each byte and end_array would write it.
  void byte_array(std::span<const std::uint8_t> bytes);
  void value(const Value& value);

  // Records written through the codec then keep the fields marked to be left
  // out (an absent optional as null, a default as itself): their complete
  // form, for echoes and checks rather than for a peer.
  void set_every_field(bool every) noexcept { every_field_ = every; }
  bool every_field() const noexcept { return every_field_; }

  void flush();

  // The first string or key that was not well-formed UTF-8, if any.
  const std::optional<JsonError>& error() const noexcept { return error_; }

 private:
  struct Level {
    bool is_object;
    std::size_t count = 0;
  };
  void before_value();
  void newline_indent(std::size_t depth);
  void raw(std::string_view text);
  void raw(char c);
  void maybe_flush();
  void pretty_plain_byte_array(std::span<const std::uint8_t> bytes);
  void pretty_byte_array_in_chunks(std::span<const std::uint8_t> bytes);

  SecretString* direct_ = nullptr;
  Sink* sink_ = nullptr;
  std::string* plain_ = nullptr;
  std::ostream* stream_ = nullptr;
  SecretString buffer_;
  Layout layout_;
  std::vector<Level> levels_;
  bool after_key_ = false;
  bool every_field_ = false;
  std::optional<JsonError> error_;
  void note_invalid(bool valid, std::string_view what);
};

// Appends a JSON string (quotes and escapes) to `out`. Bytes that begin no
// well-formed UTF-8 sequence are written as U+FFFD; false when there were any.
bool append_escaped(SecretString& out, std::string_view text);

// The error a writer gives for text that is not UTF-8.
JsonError invalid_utf8_error(std::string_view what);

}  // namespace base::json
