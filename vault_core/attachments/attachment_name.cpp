#include "vault_core/attachments/attachment_name.hpp"

namespace vault_core {

VaultResult<std::string> attachment_file_base_name(std::string_view stored_name) {
  // Names from Windows peers use "\" as the separator; it is never part of a name on disk here.
  const auto cut = stored_name.find_last_of("/\\");
  const std::string_view base = cut == std::string_view::npos ? stored_name : stored_name.substr(cut + 1);
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string_view::npos)
    return std::unexpected(VaultError::invalid_argument("attachment name is not a file name"));
  return std::string(base);
}

}  // namespace vault_core
