/*
 * Holds the non-template half of the codec: the scalar, enum and array-opening steps that the
 * templates call, plus the wording of their errors. The value readers peek at the kind first,
 * report a type error naming what was wanted if it does not fit, and only then consume the token.
 * Range, UUID and variant checks follow on the consumed token. Failures travel back as
 * std::unexpected. No state is kept here between calls: the reading position belongs to the Source
 * passed in, which also builds the errors.
 */
#include "base/json/codec.hpp"

#include <fmt/format.h>

namespace base::json::detail {

namespace {

// The separator is placed before each name but the first, so members a and b give two quoted names
// with one comma, and an empty span gives an empty string.
std::string member_list(std::span<const std::string_view> members) {
  std::string list;
  for (std::size_t i = 0; i < members.size(); ++i) list += fmt::format("{}`{}`", i == 0 ? "" : ", ", members[i]);
  return list;
}

// Says only that a string came in, without quoting it, so input that read_enum holds in a
// SecretString does not reach the error text.
JsonError unknown_variant(const Source& s, std::span<const std::string_view> members) {
  return s.error(ErrorKind::unknown_variant,
                 fmt::format("unknown variant: a string, expected one of {}", member_list(members)));
}

// Reads an integer token; fractions, exponents and integers beyond 64 bits
// are a floating-point number to an integer field.
std::expected<Number, JsonError> read_integer_token(Source& s, std::string_view width) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Checked before read_number, so that a string or null yields a type error naming the width,
  // such as u8, instead of being parsed as a number.
  if (*kind != ValueKind::number) return std::unexpected(s.type_error(*kind, width));
  auto n = s.read_number();
  if (!n) return n;
  if (n->form != Number::Form::integer)
    return std::unexpected(
        s.error(ErrorKind::invalid_type, fmt::format("invalid type: a floating-point number, expected {}", width)));
  return n;
}

JsonError out_of_range(const Source& s, std::string_view width) {
  return s.error(ErrorKind::invalid_value, fmt::format("invalid value: an integer out of range, expected {}", width));
}

std::string_view uuid_reason(UuidParseError e) {
  switch (e) {
    case UuidParseError::invalid_length: return "invalid length";
    case UuidParseError::invalid_character: return "invalid character";
    case UuidParseError::invalid_group: return "invalid group";
  }
  // Reached just for a value outside the listed enumerators. Leaving out a default label lets
  // compilers warn when a new enumerator is not handled above.
  return "malformed";
}

}  // namespace

std::expected<void, JsonError> read_text(Source& s, SecretString& out) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::string) return std::unexpected(s.type_error(*kind, "a string"));
  return s.read_string(out);
}

std::expected<bool, JsonError> read_boolean(Source& s) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::boolean) return std::unexpected(s.type_error(*kind, "a boolean"));
  return s.read_bool();
}

std::expected<std::int64_t, JsonError> read_signed(Source& s, std::int64_t min, std::int64_t max,
                                                   std::string_view width) {
  auto n = read_integer_token(s, width);
  if (!n) return std::unexpected(std::move(n.error()));
  // fits_signed has to pass before as_signed is taken. The caller's limits come second: for i8,
  // 200 fits 64 signed bits but exceeds 127 and is reported as out of range.
  if (!n->fits_signed()) return std::unexpected(out_of_range(s, width));
  const std::int64_t v = n->as_signed();
  if (v < min || v > max) return std::unexpected(out_of_range(s, width));
  return v;
}

std::expected<std::uint64_t, JsonError> read_unsigned(Source& s, std::uint64_t max, std::string_view width) {
  auto n = read_integer_token(s, width);
  if (!n) return std::unexpected(std::move(n.error()));
  // Sign and magnitude are held apart. -1 fails as negative with a non-zero magnitude, a zero
  // marked negative passes as 0, and with max 255 a magnitude of 256 fails.
  if ((n->negative && n->magnitude != 0) || n->magnitude > max) return std::unexpected(out_of_range(s, width));
  return n->magnitude;
}

std::expected<double, JsonError> read_double(Source& s) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::number) return std::unexpected(s.type_error(*kind, "f64"));
  auto n = s.read_number();
  if (!n) return std::unexpected(std::move(n.error()));
  // The form is not looked at, unlike in the integer readers, so 3 and 3.5 are both accepted.
  return n->value;
}

std::expected<Uuid, JsonError> read_uuid(Source& s) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::string) return std::unexpected(s.type_error(*kind, "a UUID string"));
  SecretString text;
  if (auto r = s.read_string(text); !r) return std::unexpected(std::move(r.error()));
  auto id = parse_uuid(text.view());
  if (!id)
    return std::unexpected(
        s.error(ErrorKind::invalid_value,
                fmt::format("invalid value: a string, expected a UUID ({})", uuid_reason(id.error()))));
  return *id;
}

// Accepts two spellings of a variant and returns its position in members. With members a and b,
// both "b" and {"b": null} give 1, and {"b": {}} does too when accepts_empty_object is set.
std::expected<std::size_t, JsonError> read_enum(Source& s, std::string_view name,
                                                std::span<const std::string_view> members, bool accepts_empty_object) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  // members.size() stands for not found, a value no real position can take, so each result is
  // compared with it before use.
  const auto find = [&](std::string_view text) -> std::size_t {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i] == text) return i;
    return members.size();
  };
  if (*kind == ValueKind::string) {
    SecretString text;
    if (auto r = s.read_string(text); !r) return std::unexpected(std::move(r.error()));
    const std::size_t i = find(text.view());
    if (i == members.size()) return std::unexpected(unknown_variant(s, members));
    return i;
  }
  if (*kind != ValueKind::object) return std::unexpected(s.type_error(*kind, enum_expected(name)));
  if (auto r = s.begin_object(); !r) return std::unexpected(std::move(r.error()));
  SecretString key;
  auto more = s.next_key(key);
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more)
    return std::unexpected(s.error(ErrorKind::invalid_value,
                                   fmt::format("invalid value: an empty object, expected {}", enum_expected(name))));
  // The position is settled now because the next_key calls below are handed the same key buffer.
  const std::size_t i = find(key.view());
  if (i == members.size()) return std::unexpected(unknown_variant(s, members));
  // The entry's value: null, or (where allowed) an empty object.
  auto value_kind = s.peek();
  if (!value_kind) return std::unexpected(std::move(value_kind.error()));
  const std::string_view unit = accepts_empty_object ? "null or an empty object" : "null";
  if (*value_kind == ValueKind::null) {
    if (auto r = s.read_null(); !r) return std::unexpected(std::move(r.error()));
  } else if (*value_kind == ValueKind::object && accepts_empty_object) {
    if (auto r = s.begin_object(); !r) return std::unexpected(std::move(r.error()));
    // Has to report no entry. That proves the inner object empty and also steps past its end, so
    // the later next_key speaks for the outer object.
    auto inner = s.next_key(key);
    if (!inner) return std::unexpected(std::move(inner.error()));
    if (*inner)
      return std::unexpected(
          s.error(ErrorKind::invalid_value, fmt::format("invalid value: a non-empty object, expected {}", unit)));
  } else {
    return std::unexpected(s.type_error(*value_kind, unit));
  }
  // The outer object must end after one entry, and this call reads past that end. {"a": null, "b":
  // null} fails here.
  auto second = s.next_key(key);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second)
    return std::unexpected(
        s.error(ErrorKind::invalid_value,
                fmt::format("invalid value: an object with more than one entry, expected {}", enum_expected(name))));
  return i;
}

std::expected<void, JsonError> open_array(Source& s, std::string_view expected) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != ValueKind::array) return std::unexpected(s.type_error(*kind, expected));
  return s.begin_array();
}

JsonError missing_field(const Source& s, std::string_view key) {
  return s.error(ErrorKind::missing_field, fmt::format("missing field `{}`", key));
}

JsonError duplicate_field(const Source& s, std::string_view key) {
  return s.error(ErrorKind::duplicate_field, fmt::format("duplicate field `{}`", key));
}

JsonError invalid_length(const Source& s, std::size_t n, std::string_view name, std::size_t count) {
  return s.error(ErrorKind::invalid_length, fmt::format("invalid length {}, expected struct {} with {} element{}", n,
                                                        name, count, count == 1 ? "" : "s"));
}

// next_element must already have returned true for the first surplus element, which is why the
// loop skips before it asks for another. With three elements left it skips three times and returns
// 3; a successful result is at least 1.
std::expected<std::size_t, JsonError> count_rest(Source& s) {
  // The element at the reader is the first surplus one.
  std::size_t count = 0;
  for (;;) {
    if (auto r = s.skip(); !r) return std::unexpected(std::move(r.error()));
    ++count;
    auto more = s.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return count;
  }
}

std::string struct_expected(std::string_view name) { return fmt::format("struct {}", name); }
std::string enum_expected(std::string_view name) { return fmt::format("enum {}", name); }

}  // namespace base::json::detail
