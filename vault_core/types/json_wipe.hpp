// Clearing decrypted text out of an in-memory JSON value before it is dropped.
#pragma once

#include "base/json/value.hpp"

namespace vault_core {
inline namespace types {

// Overwrites every string inside the value with zeros, leaving each empty;
// object keys, numbers and booleans stay.
inline void wipe_json_value(base::json::Value& value) noexcept { base::json::wipe_strings(value); }

}  // namespace types
}  // namespace vault_core
