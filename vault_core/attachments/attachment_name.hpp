// The name under which an attachment may be written to disk. Attachment names
// are stored as given (they may come from another device or an import), so
// whoever saves one uses only its last path component and refuses names that
// could point anywhere but the chosen folder.
#pragma once

#include <string>
#include <string_view>

#include "vault_core/error.hpp"

namespace vault_core {

// The part after the last "/" or "\"; InvalidArgument "attachment name is
// not a file name" when that part is empty, ".", "..", or holds a NUL.
VaultResult<std::string> attachment_file_base_name(std::string_view stored_name);

}  // namespace vault_core
