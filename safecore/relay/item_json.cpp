/*
 * Walks a JSON value recursively and appends its text to a SecretString. append_item_json chooses
 * by the value's type, sends strings and member names through the shared escaper, and hands
 * floating numbers to append_shortest_double, which takes the digits from std::to_chars but lays
 * them out itself. Output goes after whatever the caller's buffer already holds.
 */
#include "safecore/relay/item_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/json/writer.hpp"

namespace safecore::relay {

namespace {

template <class Integer>
void append_integer(base::SecretString& out, Integer value) {
  // A 64-bit integer needs at most 20 characters, sign included, so to_chars has room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Pads to two digits: 5 gives e+05, -7 gives e-07 and 100 gives e+100.
void append_exponent(base::SecretString& out, int exponent) {
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) out.push_back('0');
  append_integer(out, magnitude);
}

}  // namespace

void append_shortest_double(base::SecretString& out, double value) {
  if (!std::isfinite(value)) {  // JSON text never holds one
    out.append("null");
    return;
  }
  // The shortest round-trip digits and the decimal exponent of the first.
  char text[40];
  // With no precision given, to_chars yields the fewest digits that read back to the same double:
  // 1234.5 gives 1.2345e+03.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  std::string_view scientific(text, static_cast<std::size_t>(end - text));
  // The sign goes out first so the layout below deals with digits alone; negative zero keeps it
  // and becomes -0.0.
  if (scientific.front() == '-') {
    out.push_back('-');
    scientific.remove_prefix(1);
  }
  const std::size_t e_at = scientific.find('e');
  char digits[24];
  std::size_t count = 0;
  for (char c : scientific.substr(0, e_at))
    if (c != '.') digits[count++] = c;
  const std::string_view exponent_text = scientific.substr(e_at + 1);
  int exponent = 0;
  // from_chars does not accept a plus sign, so reading starts after the sign character and a minus
  // is applied afterwards.
  std::from_chars(exponent_text.data() + 1, exponent_text.data() + exponent_text.size(), exponent);
  if (exponent_text.front() == '-') exponent = -exponent;

  const std::string_view shown(digits, count);
  // 1234.5 has digits 12345 and exponent 3, so point is 4 and the split falls after 1234. 0.0001
  // has point -3 and stays plain, while 0.00001 has point -4 and becomes 1e-05. At the other end
  // 1e15 (point 16) is written out with its zeros and 1e16 becomes 1e+16.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= -4 || point > 16) {
    out.push_back(shown.front());
    if (count > 1) {
      out.push_back('.');
      out.append(shown.substr(1));
    }
    append_exponent(out, exponent);
  } else if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(shown);
  } else if (static_cast<std::size_t>(point) >= count) {
    out.append(shown);
    out.append(static_cast<std::size_t>(point) - count, '0');
    out.append(".0");
  } else {
    out.append(shown.substr(0, static_cast<std::size_t>(point)));
    out.push_back('.');
    out.append(shown.substr(static_cast<std::size_t>(point)));
  }
}

void append_item_json(base::SecretString& out, const base::json::Value& value) {
  using base::json::ValueType;
  switch (value.type()) {
    case ValueType::null: out.append("null"); return;
    case ValueType::boolean: out.append(*value.if_bool() ? "true" : "false"); return;
    case ValueType::signed_integer: append_integer(out, *value.if_signed()); return;
    case ValueType::unsigned_integer: append_integer(out, *value.if_unsigned()); return;
    // A floating value stays distinct from an integer: 5 held as a double prints as 5.0.
    case ValueType::floating: append_shortest_double(out, *value.if_double()); return;
    case ValueType::string: base::json::append_escaped(out, value.if_string()->view()); return;
    case ValueType::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : *value.if_array()) {
        if (!first) out.push_back(',');
        first = false;
        append_item_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case ValueType::object: {
      // An Object keeps its members sorted by the bytes of their names.
      out.push_back('{');
      bool first = true;
      for (const auto& member : *value.if_object()) {
        if (!first) out.push_back(',');
        first = false;
        base::json::append_escaped(out, member.key.view());
        out.push_back(':');
        append_item_json(out, member.value);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace safecore::relay
