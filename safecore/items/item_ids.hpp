// Item and attachment ids as the API receives them: any standard UUID text
// form, parsed before anything else is looked at.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::items {

// What is wrong with a text that is no UUID; never quotes the text.
std::string describe_uuid_error(base::UuidParseError error);

// The UUID, or InvalidInput "invalid uuid: " and the fault.
std::expected<base::Uuid, FfiError> parse_item_id(std::string_view text);

}  // namespace safecore::items
