#include "vault_core/import/one_pif/convert.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/json/writer.hpp"

namespace vault_core::import::one_pif {

namespace json = base::json;

namespace {

template <class I>
void append_integer(base::SecretString& out, I i) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  out.append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  base::secure_wipe(buf, sizeof buf);
}

// Python's repr of a double: the shortest round-trip digits, written in
// fixed notation when the decimal point falls within 16 places of them, else
// as d.ddde±XX. A number may be a secret (a PIN written as a number), so
// every piece of it stays in wiping memory.
void append_python_float(base::SecretString& out, double d) {
  if (d == 0) {
    out.append(std::signbit(d) ? "-0.0" : "0.0");
    return;
  }
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  base::SecretString digits;
  for (const char c : mantissa)
    if (c != '.') digits.push_back(c);
  std::string_view exp_text = text.substr(e + 1);
  const bool exp_negative = exp_text.front() == '-';
  exp_text.remove_prefix(1);  // to_chars always writes the exponent's sign
  int magnitude = 0;
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), magnitude);
  const int exponent = exp_negative ? -magnitude : magnitude;
  const int point = exponent + 1;  // the value is 0.digits × 10^point
  const int count = static_cast<int>(digits.size());
  const std::string_view all = digits.view();
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      out.append("0.");
      for (int i = 0; i < -point; ++i) out.push_back('0');
      out.append(all);
    } else if (point >= count) {
      out.append(all);
      for (int i = count; i < point; ++i) out.push_back('0');
      out.append(".0");
    } else {
      out.append(all.substr(0, static_cast<std::size_t>(point)));
      out.push_back('.');
      out.append(all.substr(static_cast<std::size_t>(point)));
    }
  } else {
    out.append(all.substr(0, 1));
    if (count > 1) {
      out.push_back('.');
      out.append(all.substr(1));
    }
    out.append(exp_negative ? "e-" : "e+");
    if (magnitude < 10) out.push_back('0');
    append_integer(out, magnitude);
  }
  base::secure_wipe(buf, sizeof buf);
}

// Values reach here from parsed text, so their nesting is bounded by the
// parser's limit.
void append_compact(base::SecretString& out, const json::Value& v) {
  switch (v.type()) {
    case json::ValueType::null: out.append("null"); return;
    case json::ValueType::boolean: out.append(*v.if_bool() ? "true" : "false"); return;
    case json::ValueType::signed_integer: append_integer(out, *v.if_signed()); return;
    case json::ValueType::unsigned_integer: append_integer(out, *v.if_unsigned()); return;
    case json::ValueType::floating: append_python_float(out, *v.if_double()); return;
    case json::ValueType::string: json::append_escaped(out, v.if_string()->view()); return;
    case json::ValueType::array: {
      out.push_back('[');
      bool first = true;
      for (const json::Value& e : *v.if_array()) {
        if (!first) out.push_back(',');
        first = false;
        append_compact(out, e);
      }
      out.push_back(']');
      return;
    }
    case json::ValueType::object: {
      // An object keeps its members in ascending byte order of their keys
      // (Python's order of code points, as both are UTF-8); sorted again
      // here so the output does not hang on that invariant.
      std::vector<const json::Member*> members;
      for (const json::Member& m : *v.if_object()) members.push_back(&m);
      std::stable_sort(members.begin(), members.end(),
                       [](const json::Member* a, const json::Member* b) { return a->key.view() < b->key.view(); });
      out.push_back('{');
      bool first = true;
      for (const json::Member* m : members) {
        if (!first) out.push_back(',');
        first = false;
        json::append_escaped(out, m->key.view());
        out.push_back(':');
        append_compact(out, m->value);
      }
      out.push_back('}');
      return;
    }
  }
}

const json::Value null_value;

const json::Value& member_or_null(const json::Value& object, std::string_view key) {
  const json::Value* found = object.find(key);
  return found != nullptr ? *found : null_value;
}

bool is_totp_name(const json::Value& name) {
  const base::SecretString* text = name.if_string();
  return text != nullptr && text->view().starts_with("TOTP_");
}

// The text parts of a 1PIF address, under the names the 1PUX address form
// uses; none when the object has no text part at all.
std::optional<json::Value> address_parts(const json::Value& v) {
  json::Object parts;
  for (const std::string_view key : {"street", "city", "state", "zip", "country"})
    if (const json::Value* part = v.find(key); part != nullptr && part->is_string()) parts.insert_or_assign(key, *part);
  if (parts.empty()) return std::nullopt;
  return json::Value(std::move(parts));
}

json::Value field_value(const json::Value& field, const json::Value& v) {
  json::Object value;
  if (is_totp_name(member_or_null(field, "n")) && v.is_string()) {
    value.insert_or_assign("totp", v);
    return json::Value(std::move(value));
  }
  const base::SecretString* k = member_or_null(field, "k").if_string();
  const std::string_view kind = k != nullptr ? k->view() : std::string_view("string");
  if (kind == "date" || kind == "concealed" || kind == "monthYear") {
    value.insert_or_assign(kind, v);
  } else if (auto parts = kind == "address" ? address_parts(v) : std::nullopt) {
    // Kept as parts, so the item shows the address as one line, not as JSON.
    value.insert_or_assign("address", std::move(*parts));
  } else if (v.is_string()) {
    value.insert_or_assign("string", v);
  } else {
    value.insert_or_assign("string", json::Value(compact_sorted(v)));
  }
  return json::Value(std::move(value));
}

}  // namespace

base::SecretString compact_sorted(const json::Value& value) {
  base::SecretString out;
  append_compact(out, value);
  return out;
}

std::optional<json::Value> convert_section_field(const json::Value& field) {
  const json::Value* v = field.find("v");  // none for a non-object
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (const base::SecretString* text = v->if_string(); text != nullptr && text->empty()) return std::nullopt;
  json::Object out;
  out.insert_or_assign("id", member_or_null(field, "n"));
  out.insert_or_assign("title", member_or_null(field, "t"));
  out.insert_or_assign("value", field_value(field, *v));
  return json::Value(std::move(out));
}

std::optional<json::Value> parse_value(FieldCursor& cursor) {
  while (cursor.next < cursor.fields.size()) {
    if (auto converted = convert_section_field(cursor.fields[cursor.next++])) return converted;
  }
  return std::nullopt;
}

std::optional<json::Value> overview_url(const json::Value& entry) {
  const json::Value* url = entry.find("url");
  if (url == nullptr || !url->is_string()) return std::nullopt;
  json::Object out;
  out.insert_or_assign("u", *url);
  return json::Value(std::move(out));
}

}  // namespace vault_core::import::one_pif
