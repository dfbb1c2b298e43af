/*
 * Reads JSON through one pull interface from two inputs: text, checked strictly as it is consumed,
 * and an in-memory Value, walked in place. The caller opens a container, then asks for the next
 * key or element and reads or skips its value, until the answer is false, which also closes the
 * container. The text side advances pos_ and keeps mark_ on the token that errors refer to; the
 * value side moves current_; both hold one frame per open container. Opening a tagged object
 * resolves its tag first, wherever it stands, and then hands out the other keys.
 */
#include "base/json/source.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/cores.hpp"
#include "base/encoding.hpp"

namespace base::json {

namespace {

bool is_whitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Each byte after the first carries six bits: 0x20AC becomes E2 82 AC. There is no range check, so
// the caller must have joined surrogate pairs and refused lone halves, as scan_escape does.
void append_utf8(SecretString& out, std::uint32_t cp) {
  char buf[4];
  std::size_t n = 0;
  if (cp < 0x80) {
    buf[n++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    buf[n++] = static_cast<char>(0xC0 | (cp >> 6));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = static_cast<char>(0xE0 | (cp >> 12));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = static_cast<char>(0xF0 | (cp >> 18));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.append(std::string_view(buf, n));
  secure_wipe(buf, sizeof buf);
}

// Roughly log10 of a valid JSON number token that is not zero.
long long decimal_order(std::string_view token) noexcept {
  // 1e400 has one whole digit and exponent 400, giving 401, an overflow; 0.001e-400 has two zeros
  // behind the point, giving -402, an underflow. Only the sign of the result matters to
  // scan_number.
  long long exponent = 0;
  const std::size_t e = token.find_first_of("eE");
  if (e != std::string_view::npos) {
    bool negative = false;
    std::size_t i = e + 1;
    if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
    // The cap keeps an exponent of any length from overflowing the sum; one this large is far
    // outside the double range anyway.
    for (; i < token.size(); ++i) exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
    token = token.substr(0, e);
  }
  if (!token.empty() && token[0] == '-') token.remove_prefix(1);
  const std::size_t dot = token.find('.');
  const std::string_view whole = token.substr(0, dot);
  const std::size_t first_nonzero = whole.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos) return exponent + static_cast<long long>(whole.size() - first_nonzero);
  if (dot == std::string_view::npos) return exponent;
  const std::string_view fraction = token.substr(dot + 1);
  const std::size_t lead = fraction.find_first_not_of('0');
  return exponent - static_cast<long long>(lead == std::string_view::npos ? fraction.size() : lead);
}

template <class T>
std::expected<void, JsonError> discard(std::expected<T, JsonError> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

ValueKind kind_of(const Value& v) noexcept {
  switch (v.type()) {
    case ValueType::null: return ValueKind::null;
    case ValueType::boolean: return ValueKind::boolean;
    case ValueType::signed_integer:
    case ValueType::unsigned_integer:
    case ValueType::floating: return ValueKind::number;
    case ValueType::string: return ValueKind::string;
    case ValueType::array: return ValueKind::array;
    case ValueType::object: return ValueKind::object;
  }
  return ValueKind::null;
}

// Levels of arrays and objects in `v` (0 for a scalar); stops counting once
// past `limit`. Iterative, so a hostile value cannot exhaust the stack.
std::size_t nesting(const Value& v, std::size_t limit) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Value*, std::size_t>> pending{{&v, 1}};
  while (!pending.empty()) {
    auto [value, level] = pending.back();
    pending.pop_back();
    if (!value->is_array() && !value->is_object()) continue;
    deepest = std::max(deepest, level);
    // One level past the limit settles the answer, so the caller must compare the result with the
    // limit and not use it as a count.
    if (deepest > limit) break;
    if (const Array* a = value->if_array())
      for (const Value& e : *a) pending.emplace_back(&e, level + 1);
    else
      for (const Member& m : *value->if_object()) pending.emplace_back(&m.value, level + 1);
  }
  return deepest;
}

JsonError depth_error() { return JsonError{ErrorKind::recursion_limit, "recursion limit exceeded", 0, 0}; }

}  // namespace

std::string_view describe(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::null: return "null";
    case ValueKind::boolean: return "a boolean";
    case ValueKind::number: return "a number";
    case ValueKind::string: return "a string";
    case ValueKind::array: return "an array";
    case ValueKind::object: return "an object";
  }
  return "a value";
}

bool Number::fits_signed() const noexcept {
  if (form != Form::integer) return false;
  return negative ? magnitude <= (std::uint64_t{1} << 63) : magnitude <= static_cast<std::uint64_t>(INT64_MAX);
}

// The value must fit, as fits_signed tells; a larger magnitude would wrap.
std::int64_t Number::as_signed() const noexcept {
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // -2^63 has no positive counterpart; negate in unsigned arithmetic.
  return static_cast<std::int64_t>(~magnitude + 1);
}

JsonError Source::type_error(ValueKind found, std::string_view expected) const {
  return error(ErrorKind::invalid_type, fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

namespace {

std::string tag_expected(const TagSpec& tag) {
  if (tag.identifier_errors) return "variant identifier";
  return (tag.accepts_position ? "a variant name or index of " : "a variant name of ") + std::string(tag.union_name);
}

// Turns a number into a member index or picks the error for it. The order of the tests matters: a
// position in range is returned before the fractional and negative cases, and what is left at the
// end is an integer outside the range. With positions accepted and three members, 2 is returned
// and 3 gets the error that names 0 <= i < 3.
std::expected<std::size_t, JsonError> read_tag_position(Source& source, const TagSpec& tag) {
  auto number = source.read_number();
  if (!number) return std::unexpected(std::move(number.error()));
  // Reached only for unions with identifier_errors, since read_tag sends a number here without
  // accepts_position for no other reason.
  if (number->form == Number::Form::integer && !number->negative && !tag.accepts_position)
    return std::unexpected(
        source.error(ErrorKind::invalid_type, "invalid type: an integer, expected variant identifier"));
  if (number->form == Number::Form::integer && !number->negative && number->magnitude < tag.members.size())
    return static_cast<std::size_t>(number->magnitude);
  if (number->form != Number::Form::integer)
    return std::unexpected(source.error(ErrorKind::invalid_type,
                                        fmt::format("invalid type: a floating-point number, expected {}",
                                                    tag.identifier_errors ? "variant identifier" : "variant index")));
  if (number->negative && tag.identifier_errors)
    return std::unexpected(
        source.error(ErrorKind::invalid_type, "invalid type: a negative integer, expected variant identifier"));
  return std::unexpected(source.error(
      ErrorKind::invalid_value,
      fmt::format("invalid value: an integer out of range, expected variant index 0 <= i < {}", tag.members.size())));
}

}  // namespace

// Reads the tag value the source stands on and returns the index of the member it names. Both
// begin_tagged_object methods use it, so text and in-memory values accept the same tags and give
// the same messages.
std::expected<std::size_t, JsonError> read_tag(Source& source, const TagSpec& tag) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == ValueKind::string) {
    SecretString text;
    if (auto r = source.read_string(text); !r) return std::unexpected(std::move(r.error()));
    for (std::size_t i = 0; i < tag.members.size(); ++i)
      if (tag.members[i] == text.view()) return i;
    std::string list;
    for (std::size_t i = 0; i < tag.members.size(); ++i)
      list += fmt::format("{}`{}`", i == 0 ? "" : ", ", tag.members[i]);
    return std::unexpected(
        source.error(ErrorKind::unknown_variant, fmt::format("unknown variant: a string, expected one of {}", list)));
  }
  // A tag that names its variants only by text still tells what kind of
  // number it was given.
  if (*kind == ValueKind::number && (tag.accepts_position || tag.identifier_errors))
    return read_tag_position(source, tag);
  return std::unexpected(source.type_error(*kind, tag_expected(tag)));
}

// ---------------------------------------------------------------------------
// TextSource

TextSource::TextSource(std::string_view text, ReadOptions options) : text_(text), options_(options) {}

TextSource::TextSource(std::string_view text, std::size_t max_depth)
    : TextSource(text, ReadOptions{.max_depth = max_depth}) {}

// Starts over on another text. options_ stays as it was, and clearing started_ makes the first
// peek look for a byte-order mark again.
void TextSource::restart(std::string_view text) noexcept {
  text_ = text;
  skipping_ = false;
  pos_ = 0;
  mark_ = 0;
  depth_ = 0;
  started_ = false;
  frames_.clear();
}

JsonError TextSource::error_at(std::size_t offset, ErrorKind kind, std::string message) const {
  offset = std::min(offset, text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return JsonError{kind, std::move(message), line, offset - line_start + 1};
}

// For callers that judge a value after reading it: the position is mark_, the start of the last
// token looked at, and not pos_, which has moved past it.
JsonError TextSource::error(ErrorKind kind, std::string message) const {
  return error_at(mark_, kind, std::move(message));
}

void TextSource::skip_whitespace() noexcept {
  while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
}

// Tells the kind of the next value from its first character and consumes nothing but whitespace,
// so it may be called repeatedly. The kind is still to be proved: a t means boolean here, and
// expect_literal later refuses txt.
std::expected<ValueKind, JsonError> TextSource::peek() {
  if (!started_) {
    started_ = true;
    // Looked for at the first peek only; take_byte_array depends on started_ to know that this has
    // been done.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
      return std::unexpected(error_at(0, ErrorKind::syntax, "byte-order mark is not allowed"));
  }
  skip_whitespace();
  mark_ = pos_;
  if (pos_ >= text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a value"));
  const char c = text_[pos_];
  switch (c) {
    case '{': return ValueKind::object;
    case '[': return ValueKind::array;
    case '"': return ValueKind::string;
    case 't':
    case 'f': return ValueKind::boolean;
    case 'n': return ValueKind::null;
    default:
      if (c == '-' || is_digit(c)) return ValueKind::number;
      return std::unexpected(error_at(pos_, ErrorKind::syntax, "expected value"));
  }
}

// Goes character by character so that the error falls on the first wrong one: nulx fails at the x.
// What follows the word is not looked at; in nullx the x is left for the next call to refuse.
std::expected<void, JsonError> TextSource::expect_literal(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (pos_ + i >= text_.size())
      return std::unexpected(error_at(pos_ + i, ErrorKind::end_of_input, "EOF while parsing a value"));
    if (text_[pos_ + i] != word[i]) return std::unexpected(error_at(pos_ + i, ErrorKind::syntax, "expected value"));
  }
  pos_ += word.size();
  return {};
}

std::expected<void, JsonError> TextSource::read_null() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::null) return std::unexpected(type_error(*kind, "null"));
  return expect_literal("null");
}

std::expected<bool, JsonError> TextSource::read_bool() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::boolean) return std::unexpected(type_error(*kind, "a boolean"));
  const bool value = text_[pos_] == 't';
  if (auto r = expect_literal(value ? "true" : "false"); !r) return std::unexpected(std::move(r.error()));
  return value;
}

// Checks a number against the JSON grammar and converts it, with pos_ on its first character.
// Whole digits are gathered in 64 bits as they are read; a number with a point or exponent, or one
// too large for that, is converted again from its text as a double. So 18446744073709551615 stays
// an exact integer, while 18446744073709551616 becomes a floating value.
std::expected<Number, JsonError> TextSource::scan_number() {
  const std::size_t start = pos_;
  Number n;
  bool overflow = false;
  if (text_[pos_] == '-') {
    n.negative = true;
    ++pos_;
  }
  auto at_end = [&] { return pos_ >= text_.size(); };
  if (at_end()) return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a value"));
  if (text_[pos_] == '0') {
    ++pos_;
    if (!at_end() && is_digit(text_[pos_]))
      return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid number: leading zero"));
  } else if (is_digit(text_[pos_])) {
    while (!at_end() && is_digit(text_[pos_])) {
      const std::uint64_t digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tested before multiplying, so the sum cannot wrap. With 1844674407370955161 gathered, a 5
      // gives exactly UINT64_MAX and passes, while a 6 sets overflow. From then on magnitude
      // stands still and the remaining digits are only passed over.
      if (n.magnitude > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) n.magnitude = n.magnitude * 10 + digit;
      ++pos_;
    }
  } else {
    return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid number"));
  }
  bool fractional = false;
  if (!at_end() && text_[pos_] == '.') {
    fractional = true;
    ++pos_;
    if (at_end()) return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid number"));
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    fractional = true;
    ++pos_;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (at_end()) return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid number"));
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }
  // With the option, -0 is read as a double, which can hold the sign; without it, it is an integer
  // of magnitude 0 with negative set.
  const bool minus_zero = n.negative && n.magnitude == 0 && options_.minus_zero_is_float;
  if (!fractional && !overflow && !minus_zero && (!n.negative || n.magnitude <= (std::uint64_t{1} << 63))) {
    n.form = Number::Form::integer;
    n.value = n.negative ? -static_cast<double>(n.magnitude) : static_cast<double>(n.magnitude);
    return n;
  }
  n.form = Number::Form::floating;
  // The whole digits gathered so far, such as the 1 of 1.5, are not the value, so they are not
  // left behind.
  n.magnitude = 0;
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  auto res = std::from_chars(first, last, n.value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone beyond the double range: tell an
    // overflow from an underflow by the number's decimal order of magnitude.
    // A number beyond it has no value to keep and is refused.
    if (decimal_order(std::string_view(first, static_cast<std::size_t>(last - first))) > 0)
      return std::unexpected(error_at(start, ErrorKind::syntax, "number out of range"));
    // Too small for a double: it becomes zero with its sign kept, so -1e-999 gives -0.0.
    n.value = n.negative ? -0.0 : 0.0;
  }
  return n;
}

std::expected<Number, JsonError> TextSource::read_number() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::number) return std::unexpected(type_error(*kind, "a number"));
  return scan_number();
}

// Checks one character of two to four bytes at pos_ and steps over it without copying. The lead
// byte gives the length; C0, C1, F5 and above, and a stray continuation byte start no valid
// character.
std::expected<void, JsonError> TextSource::scan_utf8() {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
  const unsigned char lead = byte(pos_);
  std::size_t length;
  std::uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid UTF-8 in string"));
  }
  if (pos_ + length > text_.size())
    return std::unexpected(error_at(text_.size(), ErrorKind::end_of_input, "EOF while parsing a string"));
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(pos_ + i);
    if ((c & 0xC0) != 0x80) return std::unexpected(error_at(pos_ + i, ErrorKind::syntax, "invalid UTF-8 in string"));
    cp = (cp << 6) | (c & 0x3F);
  }
  // A two-byte character cannot be overlong, since leads below C2 are refused. E0 80 80 would
  // spell 0 in three bytes, ED A0 80 the surrogate D800, and F4 90 80 80 the value 0x110000; all
  // three fail here.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid UTF-8 in string"));
  pos_ += length;
  return {};
}

// Decodes one escape and moves pos_ past it; with out null it makes the same checks and stores
// nothing.
std::expected<void, JsonError> TextSource::scan_escape(SecretString* out) {
  // pos_ is at the character after the backslash.
  if (pos_ >= text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a string"));
  const char c = text_[pos_];
  char simple = 0;
  switch (c) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: return std::unexpected(error_at(pos_, ErrorKind::syntax, "invalid escape"));
  }
  // No short escape stands for a zero byte, so 0 here means that a u was seen.
  if (simple != 0) {
    ++pos_;
    if (out != nullptr) out->push_back(simple);
    return {};
  }
  const auto read_hex4 = [&](std::uint32_t& cp) -> std::expected<void, JsonError> {
    // pos_ is at the 'u'.
    cp = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
      if (pos_ + i >= text_.size())
        return std::unexpected(error_at(text_.size(), ErrorKind::end_of_input, "EOF while parsing a string"));
      const int v = base::hex_digit_value(text_[pos_ + i]);
      if (v < 0) return std::unexpected(error_at(pos_ + i, ErrorKind::syntax, "invalid escape"));
      cp = (cp << 4) | static_cast<std::uint32_t>(v);
    }
    pos_ += 5;
    return {};
  };
  const std::size_t escape_start = pos_ - 1;
  std::uint32_t cp = 0;
  if (auto r = read_hex4(cp); !r) return r;
  // A trailing half is valid only right after a leading one, and the branch below consumes it
  // there, so one met here is alone.
  if (cp >= 0xDC00 && cp <= 0xDFFF)
    return std::unexpected(error_at(escape_start, ErrorKind::syntax, "lone trailing surrogate in hex escape"));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
      return std::unexpected(error_at(escape_start, ErrorKind::syntax, "lone leading surrogate in hex escape"));
    ++pos_;
    std::uint32_t low = 0;
    if (auto r = read_hex4(low); !r) return r;
    if (low < 0xDC00 || low > 0xDFFF)
      return std::unexpected(error_at(escape_start, ErrorKind::syntax, "lone leading surrogate in hex escape"));
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
    // 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (out != nullptr) append_utf8(*out, cp);
  return {};
}

// Checks the string up to its closing quote and, when out is given, appends the decoded text.
// Plain characters are not copied one by one: run marks where the current stretch began, and
// flush_run appends it whole at an escape or at the end. On failure out may hold part of the
// string, so read_string and read_key_and_colon clear it.
std::expected<void, JsonError> TextSource::scan_string(SecretString* out) {
  // pos_ is at the opening quotation mark.
  ++pos_;
  std::size_t run = pos_;
  const auto flush_run = [&] {
    if (out != nullptr && pos_ > run) out->append(text_.substr(run, pos_ - run));
  };
  while (pos_ < text_.size()) {
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      flush_run();
      ++pos_;
      return {};
    }
    if (c == '\\') {
      flush_run();
      ++pos_;
      if (auto r = scan_escape(out); !r) return r;
      run = pos_;
      continue;
    }
    if (c < 0x20)
      return std::unexpected(
          error_at(pos_, ErrorKind::syntax, "control character (\\u0000-\\u001F) found while parsing a string"));
    if (c < 0x80) {
      ++pos_;
      continue;
    }
    // Moves pos_ but not run, so the checked character stays part of the stretch to copy.
    if (auto r = scan_utf8(); !r) return r;
  }
  return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a string"));
}

std::expected<void, JsonError> TextSource::read_string(SecretString& out) {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::string) return std::unexpected(type_error(*kind, "a string"));
  out.clear();
  auto r = scan_string(&out);
  if (!r) out.clear();
  return r;
}

// Steps over the opening bracket at pos_ and pushes a frame; the caller has already checked the
// kind with peek. depth_ and frames_ must change together, here and where next_key and
// next_element pop. With a limit of 127 the 128th open container is refused.
std::expected<void, JsonError> TextSource::open_container(bool is_object) {
  // The option lifts the limit only while skip runs, which holds its nesting in frames_ and not on
  // the call stack; parse_into recurses and needs the limit.
  const bool limited = !(skipping_ && options_.unlimited_skipped_nesting);
  if (limited && depth_ + 1 > options_.max_depth)
    return std::unexpected(error_at(pos_, ErrorKind::recursion_limit, "recursion limit exceeded"));
  ++depth_;
  ++pos_;
  Frame frame;
  frame.is_object = is_object;
  frames_.push_back(std::move(frame));
  return {};
}

std::expected<void, JsonError> TextSource::begin_object() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::object) return std::unexpected(type_error(*kind, "an object"));
  return open_container(true);
}

std::expected<void, JsonError> TextSource::begin_array() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::array) return std::unexpected(type_error(*kind, "an array"));
  return open_container(false);
}

std::expected<void, JsonError> TextSource::read_key_and_colon(SecretString& key) {
  skip_whitespace();
  mark_ = pos_;
  if (pos_ >= text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing an object"));
  if (text_[pos_] != '"') return std::unexpected(error_at(pos_, ErrorKind::syntax, "key must be a string"));
  key.clear();
  if (auto r = scan_string(&key); !r) {
    key.clear();
    return r;
  }
  skip_whitespace();
  if (pos_ >= text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(error_at(pos_, ErrorKind::syntax, "expected `:`"));
  ++pos_;
  return {};
}

// Moves to the next key, or closes the object and returns false. The previous key's value must
// have been read or skipped, or the comma test meets it. An object re-opened by
// begin_tagged_object is not scanned forward: pos_ jumps from one kept offset to the next, and at
// the end behind the closing bracket.
std::expected<bool, JsonError> TextSource::next_key(SecretString& key) {
  Frame& frame = frames_.back();
  if (frame.kept) {
    if (frame.next_kept < frame.kept_keys.size()) {
      pos_ = frame.kept_keys[frame.next_kept++];
      if (auto r = read_key_and_colon(key); !r) return std::unexpected(std::move(r.error()));
      mark_ = frame.kept_keys[frame.next_kept - 1];
      return true;
    }
    // close_offset is taken before pop_back, which ends the life of what frame refers to.
    pos_ = frame.close_offset + 1;
    mark_ = frame.close_offset;
    frames_.pop_back();
    --depth_;
    return false;
  }
  skip_whitespace();
  mark_ = pos_;
  if (pos_ >= text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing an object"));
  if (text_[pos_] == '}') {
    ++pos_;
    frames_.pop_back();
    --depth_;
    return false;
  }
  if (!frame.first) {
    if (text_[pos_] != ',') return std::unexpected(error_at(pos_, ErrorKind::syntax, "expected `,` or `}`"));
    ++pos_;
    skip_whitespace();
    if (pos_ < text_.size() && text_[pos_] == '}')
      return std::unexpected(error_at(pos_, ErrorKind::syntax, "trailing comma"));
  }
  frame.first = false;
  const std::size_t key_start = pos_;
  if (auto r = read_key_and_colon(key); !r) return std::unexpected(std::move(r.error()));
  // Errors about the key itself, such as a duplicate, are to point at its opening quote, and a
  // tagged object's kept offsets start there too.
  mark_ = key_start;
  return true;
}

// Takes eight bytes at a time and the last seven or fewer singly. It looks at no context, so a
// comma inside a string counts as well; the byte decoder refuses such an array afterwards.
std::size_t count_commas(const char* p, const char* end) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t count = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // The XOR makes each comma byte zero. Adding 0x7F to the low seven bits of a byte sets its
    // high bit unless they are all zero, and cannot carry into the next byte, since 0x7F + 0x7F is
    // 0xFE. With the byte's own high bit ORed in, only a zero byte is left with that bit clear.
    word ^= ones * ',';
    // The high bit of each byte that is now zero.
    const std::uint64_t zero = ~(((word & low7) + low7) | word | low7);
    // Each such bit moved to the bottom of its byte; the multiply adds the bytes up.
    count += static_cast<std::size_t>(((zero >> 7) * ones) >> 56);
  }
  for (; p < end; ++p) count += *p == ',' ? 1 : 0;
  return count;
}

namespace {

// Has no end test: a character that is not whitespace, here the closing bracket, must lie further
// on.
const char* skip_spaces(const char* p) noexcept {
  while (is_whitespace(*p)) ++p;
  return p;
}

// The same, for the whitespace between two elements of a laid-out array: a
// newline and a run of spaces, taken eight at a time while they lie before
// `close`.
const char* skip_indentation(const char* p, const char* close) noexcept {
  if (*p == '\n') ++p;
  constexpr std::uint64_t eight_spaces = 0x2020202020202020u;
  for (std::uint64_t word = 0; close - p >= 8; p += 8) {
    std::memcpy(&word, p, sizeof word);
    if (word != eight_spaces) break;
  }
  return skip_spaces(p);
}

// Decodes the elements from p, which stands on the first one, up to the
// closing bracket at `close` (a character no loop here passes, so nothing
// beyond it is read), into at most `room` bytes at `out`: how many there
// were, or none on anything the strict element path would read otherwise or
// refuse, or on more than `room`.
std::optional<std::size_t> decode_byte_elements_into(const char* p, const char* close, std::uint8_t* out,
                                                     std::size_t room) noexcept {
  // From 7, 42] it stores 7 and 42 and returns 2. 007, 256, 1000, -1 and 1.5 each give none, so
  // the strict path decides on them.
  std::size_t at = 0;
  for (;;) {
    unsigned value = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (value > 9) return std::nullopt;
    unsigned digit = static_cast<unsigned char>(*++p) - unsigned{'0'};
    if (digit <= 9) {
      if (value == 0) return std::nullopt;  // a leading zero
      value = value * 10 + digit;
      digit = static_cast<unsigned char>(*++p) - unsigned{'0'};
      if (digit <= 9) {
        value = value * 10 + digit;
        ++p;
        // At most three digits are gathered, so value stays below 1000 and cannot overflow; a
        // fourth digit is refused here.
        if (value > 255 || static_cast<unsigned>(static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9)
          return std::nullopt;
      }
    }
    if (at == room) return std::nullopt;
    out[at++] = static_cast<std::uint8_t>(value);
    if (is_whitespace(*p)) p = skip_spaces(p);
    // `close` may be a comma: the end of one part of a longer array.
    if (p == close) return at;
    if (*p == ',') {
      // The closing bracket is no digit, so a comma right before it is refused at the top of the
      // loop.
      p = skip_indentation(p + 1, close);
      continue;
    }
    return std::nullopt;
  }
}

// Exactly `count` elements.
bool decode_byte_elements(const char* p, const char* close, std::uint8_t* out, std::size_t count) noexcept {
  return decode_byte_elements_into(p, close, out, count) == count;
}

// One part of a long byte array: its elements lie in [first, close), where
// close is the comma after the part's last element or the closing bracket.
struct ArrayPart {
  const char* first;
  const char* close;
  std::size_t count = 0;
  std::size_t at = 0;  // index of its first element in the whole array
};

// Above this many characters the parts of a byte array (a sealed manifest of
// thousands of items) are counted and decoded on several threads at once.
constexpr std::size_t parallel_array_chars = std::size_t{1} << 20;
constexpr std::size_t most_array_threads = 8;

// Splits [first, close) at commas into up to `parts` parts of about equal length.
std::vector<ArrayPart> split_at_commas(const char* first, const char* close, std::size_t parts) {
  std::vector<ArrayPart> out;
  const std::size_t length = static_cast<std::size_t>(close - first);
  const char* start = first;
  for (std::size_t i = 1; i < parts; ++i) {
    // Each cut is the first comma at or after an even share of the length; the max keeps it from
    // falling before the part it ends. When no comma is left the rest becomes the last part, so
    // fewer parts may come back.
    const char* target = std::max(first + length * i / parts, start);
    const void* comma = std::memchr(target, ',', static_cast<std::size_t>(close - target));
    if (comma == nullptr) break;
    const char* at = static_cast<const char*>(comma);
    out.push_back({start, at});
    // If only the bracket follows the comma, the last part is empty and its decoding fails, which
    // refuses the trailing comma.
    start = skip_spaces(at + 1);
  }
  out.push_back({start, close});
  return out;
}

// Runs `work(i)` for every part, each on a thread of its own but the first;
// false when no thread could be had.
template <class Work>
bool on_threads(std::size_t parts, Work&& work) {
  // The workers are joined when the vector goes out of scope, at the end of the try block or on
  // the way to the handler. The calls to work that began have thus ended before this returns, and
  // the caller may read what they wrote.
  try {
    std::vector<std::jthread> workers;
    for (std::size_t i = 1; i < parts; ++i) workers.emplace_back(work, i);
    work(0);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The long array's elements, counted and decoded part by part; the same
// result and the same refusals as one pass over it.
bool take_long_byte_array(const char* first, const char* close, Source::ByteRoom& out) {
  // Goes over the parts twice: counting gives each part the index of its first byte, and decoding
  // then writes them into one room without overlap. Parts of 3, 4 and 2 elements start at 0, 3 and
  // 7.
  const std::size_t hardware = usable_cores();
  std::vector<ArrayPart> parts = split_at_commas(first, close, std::min(hardware, most_array_threads));
  if (!on_threads(parts.size(),
                  [&](std::size_t i) { parts[i].count = count_commas(parts[i].first, parts[i].close) + 1; }))
    return false;
  std::size_t total = 0;
  for (ArrayPart& part : parts) {
    part.at = total;
    total += part.count;
  }
  std::uint8_t* room = out.room(total);
  // Not a vector of bool, which packs its elements into shared bits that threads may not write at
  // the same time.
  std::vector<char> decoded(parts.size(), 0);
  if (!on_threads(parts.size(), [&](std::size_t i) {
        decoded[i] = decode_byte_elements(parts[i].first, parts[i].close, room + parts[i].at, parts[i].count);
      }))
    return false;
  return std::all_of(decoded.begin(), decoded.end(), [](char ok) { return ok != 0; });
}

// A short array (a sealed item's bytes) is decoded once into a buffer on
// the stack, which gives its length without counting its commas first, then
// copied; the buffer is wiped, since the bytes may be secret.
bool take_short_byte_array(const char* first, const char* close, Source::ByteRoom& out) {
  // The test below takes the most elements the characters can hold: 8191 characters allow 4096
  // one-digit elements and use the buffer, 8192 go the counting way.
  constexpr std::size_t buffer_bytes = 4096;
  // Each element takes a digit and, but for the last, a comma.
  if (static_cast<std::size_t>(close - first) / 2 + 1 > buffer_bytes) {
    const std::size_t count = count_commas(first, close) + 1;
    return decode_byte_elements(first, close, out.room(count), count);
  }
  std::array<std::uint8_t, buffer_bytes> buffer;
  const auto count = decode_byte_elements_into(first, close, buffer.data(), buffer.size());
  if (count) std::memcpy(out.room(*count), buffer.data(), *count);
  // After a refusal the number of bytes written is not known here, so the whole buffer is wiped.
  sodium_memzero(buffer.data(), count.value_or(buffer.size()));
  return count.has_value();
}

// Room for the bytes of a byte string that is skipped: decoded only to
// know that it is one, and wiped when it goes (a skipped value may be secret).
class SkippedByteString final : public Source::ByteRoom {
 public:
  std::uint8_t* room(std::size_t count) override {
    bytes_.resize(count);
    return bytes_.data();
  }

 private:
  SecretBytes bytes_;
};

}  // namespace

// Tries to read the next value as an array of integers from 0 to 255 in one go. On false neither
// pos_ nor mark_ has moved and no error is given, so the caller can read the array in the ordinary
// way; out may by then have been asked for room and hold bytes to be thrown away.
bool TextSource::take_byte_array(ByteRoom& out) {
  // Before the first peek the byte-order mark has not been checked for. The array counts as a
  // level of nesting even though no frame is pushed for it.
  if (!started_ || depth_ + 1 > options_.max_depth) return false;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + pos_;
  while (p < end && is_whitespace(*p)) ++p;
  if (p >= end || *p != '[') return false;
  const char* const open = p;
  // In a byte string the first closing bracket is its own.
  const void* found = std::memchr(open + 1, ']', static_cast<std::size_t>(end - open - 1));
  if (found == nullptr) return false;
  // This bracket stops the loops over the elements, which therefore need no end test. If it
  // belongs to something nested, as in [[1]], the decoder meets a character that is no digit
  // before reaching it.
  const char* const close = static_cast<const char*>(found);
  const char* const first = skip_spaces(open + 1);
  if (static_cast<std::size_t>(close - first) >= parallel_array_chars) {
    if (!take_long_byte_array(first, close, out)) return false;
  } else if (first == close) {
    (void)out.room(0);
  } else if (!take_short_byte_array(first, close, out)) {
    return false;
  }
  mark_ = static_cast<std::size_t>(close - begin);
  pos_ = mark_ + 1;
  return true;
}

// Steps to the next element, or closes the array and returns false. True does not promise a value:
// when the text ends right after a comma, the peek for the element reports it.
std::expected<bool, JsonError> TextSource::next_element() {
  Frame& frame = frames_.back();
  skip_whitespace();
  mark_ = pos_;
  if (pos_ >= text_.size()) return std::unexpected(error_at(pos_, ErrorKind::end_of_input, "EOF while parsing a list"));
  if (text_[pos_] == ']') {
    ++pos_;
    frames_.pop_back();
    --depth_;
    return false;
  }
  if (!frame.first) {
    if (text_[pos_] != ',') return std::unexpected(error_at(pos_, ErrorKind::syntax, "expected `,` or `]`"));
    ++pos_;
    skip_whitespace();
    if (pos_ < text_.size() && text_[pos_] == ']')
      return std::unexpected(error_at(pos_, ErrorKind::syntax, "trailing comma"));
  }
  frame.first = false;
  skip_whitespace();
  mark_ = pos_;
  return true;
}

// Passes over one value while still checking its syntax, so a bad token under an unknown key is an
// error too. Containers run in a loop until frames_ is back at the size it started from, so deep
// nesting uses no call stack.
std::expected<void, JsonError> TextSource::skip() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case ValueKind::null: return expect_literal("null");
    case ValueKind::boolean: return discard(read_bool());
    case ValueKind::number: return discard(scan_number());
    case ValueKind::string: return scan_string(nullptr);
    case ValueKind::array:
    case ValueKind::object: break;
  }
  // A byte string under a key the record does not know (a sealed blob's
  // bytes in a damaged or newer file) is passed over as the byte path reads
  // it, not an element at a time: seconds at a manifest's megabytes. What
  // that path refuses is skipped as any other array, with the same errors.
  if (*kind == ValueKind::array) {
    SkippedByteString skipped;
    if (take_byte_array(skipped)) return {};
  }
  // Containers: iterate without recursion; the frame stack tracks nesting.
  const std::size_t base_depth = frames_.size();
  SecretString& key = scratch_;
  // Puts the flag back on each way out, errors included, so that a later read does not run as if
  // skipping.
  struct SkipScope {
    bool& flag;
    bool before;
    ~SkipScope() { flag = before; }
  } scope{skipping_, skipping_};
  // Set before the container is opened, so that the option covers the outermost skipped one as
  // well.
  skipping_ = true;
  if (auto r = open_container(*kind == ValueKind::object); !r) return r;
  while (frames_.size() > base_depth) {
    std::expected<bool, JsonError> more = frames_.back().is_object ? next_key(key) : next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) continue;
    auto inner = peek();
    if (!inner) return std::unexpected(std::move(inner.error()));
    std::expected<void, JsonError> r;
    switch (*inner) {
      case ValueKind::null: r = expect_literal("null"); break;
      case ValueKind::boolean: r = discard(read_bool()); break;
      case ValueKind::number: r = discard(scan_number()); break;
      case ValueKind::string: r = scan_string(nullptr); break;
      case ValueKind::array: r = open_container(false); break;
      case ValueKind::object: r = open_container(true); break;
    }
    if (!r) return r;
  }
  key.clear();
  return {};
}

// Builds the value by recursion, one call for each level, which the limit in open_container keeps
// bounded. Containers are gathered in locals and moved into out at the end, so a failure inside
// one leaves out as it was.
std::expected<void, JsonError> TextSource::parse_into(Value& out) {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case ValueKind::null: out = Value(); return expect_literal("null");
    case ValueKind::boolean: {
      auto b = read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      out = Value(*b);
      return {};
    }
    case ValueKind::number: {
      auto n = scan_number();
      if (!n) return std::unexpected(std::move(n.error()));
      // Negative integers are stored signed and the others unsigned, so -5 and
      // 18446744073709551615 both stay exact. scan_number gives no negative integer below -2^63,
      // so as_signed fits.
      if (n->form == Number::Form::floating)
        out = Value(n->value);
      else if (n->negative)
        out = Value(n->as_signed());
      else
        out = Value(n->magnitude);
      return {};
    }
    case ValueKind::string: {
      SecretString text;
      if (auto r = scan_string(&text); !r) return r;
      out = Value(std::move(text));
      return {};
    }
    case ValueKind::array: {
      if (auto r = open_container(false); !r) return r;
      Array elements;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        // The element is made first and filled in place; the reference holds, since elements grows
        // only between the calls.
        elements.emplace_back();
        if (auto r = parse_into(elements.back()); !r) return r;
      }
      out = Value(std::move(elements));
      return {};
    }
    case ValueKind::object: {
      if (auto r = open_container(true); !r) return r;
      std::vector<Member> entries;
      for (;;) {
        SecretString key;
        auto more = next_key(key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        entries.push_back(Member{std::move(key), Value()});
        if (auto r = parse_into(entries.back().value); !r) return r;
      }
      out = Value(Object::from_entries(std::move(entries)));
      return {};
    }
  }
  return {};
}

std::expected<void, JsonError> TextSource::read_value(Value& out) { return parse_into(out); }

// Finds the tag wherever it stands by going over the object twice. The first pass reads the tag,
// skips the other values and notes where their keys start; the second happens in next_key as the
// caller asks. For {"a":1,"type":"x","b":2} with the tag key type, the caller gets a, then b.
std::expected<std::size_t, JsonError> TextSource::begin_tagged_object(const TagSpec& tag) {
  if (auto r = begin_object(); !r) return std::unexpected(std::move(r.error()));
  std::vector<std::size_t> kept;
  std::optional<std::size_t> index;
  // skip clears this same buffer, so the key must be compared with the tag before skip is called.
  SecretString& key = scratch_;
  for (;;) {
    auto more = next_key(key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    const std::size_t key_start = mark_;  // next_key marks where the key starts
    if (key.view() == tag.key) {
      if (index)
        return std::unexpected(
            error_at(key_start, ErrorKind::duplicate_field, fmt::format("duplicate field `{}`", tag.key)));
      auto found = read_tag(*this, tag);
      if (!found) return std::unexpected(std::move(found.error()));
      index = *found;
      continue;
    }
    kept.push_back(key_start);
    if (auto r = skip(); !r) return std::unexpected(std::move(r.error()));
  }
  key.clear();
  // next_key closed the object: mark_ is at its closing bracket.
  const std::size_t close = mark_;
  if (!index)
    return std::unexpected(error_at(close, ErrorKind::missing_field, fmt::format("missing field `{}`", tag.key)));
  // Re-open the object over the kept entries.
  ++depth_;
  // next_key popped the frame at the closing bracket, so the frame and its level are both
  // restored. No limit test is needed, as begin_object passed it at this same depth.
  Frame frame;
  frame.is_object = true;
  frame.kept = true;
  frame.kept_keys = std::move(kept);
  frame.close_offset = close;
  frames_.push_back(std::move(frame));
  return *index;
}

std::expected<void, JsonError> TextSource::finish() {
  skip_whitespace();
  if (pos_ < text_.size())
    return std::unexpected(error_at(pos_, ErrorKind::trailing_characters, "trailing characters"));
  return {};
}

bool TextSource::at_end() {
  skip_whitespace();
  return pos_ >= text_.size();
}

// ---------------------------------------------------------------------------
// ValueSource

JsonError ValueSource::error(ErrorKind kind, std::string message) const {
  return JsonError{kind, std::move(message), 0, 0};
}

std::expected<ValueKind, JsonError> ValueSource::peek() { return kind_of(*current_); }

std::expected<void, JsonError> ValueSource::expect(ValueType type, std::string_view what) const {
  if (current_->type() == type) return {};
  return std::unexpected(type_error(kind_of(*current_), what));
}

std::expected<void, JsonError> ValueSource::read_null() { return expect(ValueType::null, "null"); }

std::expected<bool, JsonError> ValueSource::read_bool() {
  if (auto r = expect(ValueType::boolean, "a boolean"); !r) return std::unexpected(std::move(r.error()));
  return *current_->if_bool();
}

std::expected<Number, JsonError> ValueSource::read_number() {
  Number n;
  if (auto p = current_->if_unsigned()) {
    n.magnitude = *p;
    n.value = static_cast<double>(*p);
    return n;
  }
  if (auto p = current_->if_signed()) {
    n.negative = *p < 0;
    // Negated in unsigned arithmetic, because negating INT64_MIN would overflow: -5 gives 5, and
    // INT64_MIN gives 2^63.
    n.magnitude = n.negative ? ~static_cast<std::uint64_t>(*p) + 1 : static_cast<std::uint64_t>(*p);
    n.value = static_cast<double>(*p);
    return n;
  }
  if (auto p = current_->if_double()) {
    n.form = Number::Form::floating;
    n.negative = std::signbit(*p);
    n.value = *p;
    return n;
  }
  return std::unexpected(type_error(kind_of(*current_), "a number"));
}

std::expected<void, JsonError> ValueSource::read_string(SecretString& out) {
  if (auto r = expect(ValueType::string, "a string"); !r) return r;
  out = current_->if_string()->view();
  return {};
}

// Tests that the current value fits in the levels still free, for the calls that take it whole and
// open no frame. With a limit of 127 and 3 containers open it may nest 124 deep. The first
// comparison keeps the subtraction from wrapping.
std::expected<void, JsonError> ValueSource::check_depth() const {
  const std::size_t open = frames_.size();
  if (open > max_depth_ || nesting(*current_, max_depth_ - open) > max_depth_ - open)
    return std::unexpected(depth_error());
  return {};
}

std::expected<void, JsonError> ValueSource::open(ValueType type, std::string_view what) {
  if (auto r = expect(type, what); !r) return r;
  if (frames_.size() + 1 > max_depth_) return std::unexpected(depth_error());
  frames_.push_back(Frame{current_, 0, {}, false});
  return {};
}

// Nothing is consumed, since the following next_key or next_element moves current_ itself. The
// depth is still tested, so too deep a value is refused even when it is ignored.
std::expected<void, JsonError> ValueSource::skip() { return check_depth(); }

std::expected<void, JsonError> ValueSource::read_value(Value& out) {
  if (auto r = check_depth(); !r) return r;
  out = *current_;
  return {};
}

std::expected<void, JsonError> ValueSource::begin_object() { return open(ValueType::object, "an object"); }

std::expected<bool, JsonError> ValueSource::next_key(SecretString& key) {
  Frame& frame = frames_.back();
  const Object& object = *frame.container->if_object();
  auto it = object.begin() + static_cast<std::ptrdiff_t>(frame.next);
  // The tag was read when the object was opened, so its entry is passed over. That may lead to the
  // end, which is why the end test comes after.
  if (it != object.end() && frame.skips_key && it->key.view() == frame.skipped_key) {
    ++it;
    ++frame.next;
  }
  if (it == object.end()) {
    current_ = frame.container;
    frames_.pop_back();
    return false;
  }
  ++frame.next;
  key = it->key.view();
  current_ = &it->value;
  return true;
}

std::expected<void, JsonError> ValueSource::begin_array() { return open(ValueType::array, "an array"); }

std::expected<bool, JsonError> ValueSource::next_element() {
  Frame& frame = frames_.back();
  const Array& array = *frame.container->if_array();
  if (frame.next >= array.size()) {
    current_ = frame.container;
    frames_.pop_back();
    return false;
  }
  // The index moves on before the element is read, so one the caller ignores is simply passed
  // over.
  current_ = &array[frame.next++];
  return true;
}

// Looks the tag up directly, so unlike the text form it needs no first pass. read_tag reads
// whatever current_ points at, so current_ is moved to the tag's value and put back before the
// result is looked at, on failure too.
std::expected<std::size_t, JsonError> ValueSource::begin_tagged_object(const TagSpec& tag) {
  if (auto r = expect(ValueType::object, "an object"); !r) return std::unexpected(std::move(r.error()));
  if (frames_.size() + 1 > max_depth_) return std::unexpected(depth_error());
  const Value* object = current_;
  const Value* tag_value = object->find(tag.key);
  if (tag_value == nullptr)
    return std::unexpected(error(ErrorKind::missing_field, fmt::format("missing field `{}`", tag.key)));
  current_ = tag_value;
  auto index = read_tag(*this, tag);
  current_ = object;
  if (!index) return index;
  frames_.push_back(Frame{object, 0, tag.key, true});
  return index;
}

}  // namespace base::json
