#include "safecore/items/item_ids.hpp"

namespace safecore::items {

std::string describe_uuid_error(base::UuidParseError error) {
  switch (error) {
    case base::UuidParseError::invalid_length:
      return "invalid length: expected 32 hexadecimal digits, 36 hyphenated, 38 braced or 45 as a urn";
    case base::UuidParseError::invalid_character: return "invalid character: expected a hexadecimal digit";
    case base::UuidParseError::invalid_group: return "invalid group: hyphens must separate 8-4-4-4-12 digits";
  }
  return "unrecognised form";
}

std::expected<base::Uuid, FfiError> parse_item_id(std::string_view text) {
  auto id = base::parse_uuid(text);
  if (!id) return std::unexpected(FfiError::InvalidInput{"invalid uuid: " + describe_uuid_error(id.error())});
  return *id;
}

}  // namespace safecore::items
