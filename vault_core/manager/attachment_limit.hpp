// The attachment size refusal, for callers that refuse a file before they
// read it (an importer checking a ZIP entry's stated size).
#pragma once

#include "vault_core/error.hpp"

namespace vault_core::manager {

// What add_attachment answers for content above max_attachment_bytes.
VaultError attachment_too_large();

}  // namespace vault_core::manager
