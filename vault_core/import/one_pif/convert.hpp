// The 1PIF importer turns each 1PIF record into an object in the 1PUX item
// form and reads that as a one_pux::PxItem. These are the two conversions of
// a record's parts: section fields and web address entries. They work on
// values already in memory and never fail; what they produce is checked by
// the later read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace vault_core::import::one_pif {

// The elements of one section's "fields" array, consumed in order.
struct FieldCursor {
  std::span<const base::json::Value> fields;
  std::size_t next = 0;
};

// The next field in the 1PUX section-field form ({"id", "title", "value"}),
// or none at the end of the list. Elements without a usable "v" (absent,
// null, the empty text) and elements that are not objects are passed over.
std::optional<base::json::Value> parse_value(FieldCursor& cursor);

// One field's conversion, or none when the field is passed over.
std::optional<base::json::Value> convert_section_field(const base::json::Value& field);

// A web address entry in the 1PUX form ({"u": text}), or none when the entry
// is not an object whose "url" is a text.
std::optional<base::json::Value> overview_url(const base::json::Value& entry);

// The compact JSON text of a value as Python's json.dumps writes it with
// sort_keys=True, separators=(",", ":") and ensure_ascii=False: members in
// ascending order of their keys' bytes, integers as digits, other numbers in
// the shortest form that reads back to the same double (2.0 stays 2.0).
base::SecretString compact_sorted(const base::json::Value& value);

}  // namespace vault_core::import::one_pif
