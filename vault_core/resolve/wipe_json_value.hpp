// The field lookup's temporary JSON form of a body is cleared with the same
// wiping as every other decrypted value.
#pragma once

#include "vault_core/types/json_wipe.hpp"

namespace vault_core::resolve {

using vault_core::types::wipe_json_value;

}  // namespace vault_core::resolve
