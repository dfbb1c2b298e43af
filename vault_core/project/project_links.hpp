// Turning a project's references to other items' fields into the values
// those fields hold now, when the project is saved.
#pragma once

#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/types/item_body.hpp"

namespace vault_core::manager {
class VaultManager;
}

namespace vault_core::project {

// For a project body, replaces every variable value that refers to a field
// of another item by a literal holding that field's current text; a value
// whose item is not listed, is trashed, is gone or lacks the field is
// dropped. Other bodies are left alone. Gives whether the body held any
// reference; a manifest or item read failure (other than a missing item) is
// returned and the body is then partly resolved.
VaultResult<bool> project_links(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys, ItemBody& body);

}  // namespace vault_core::project
