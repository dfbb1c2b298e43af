#include "safecore/vaults/names.hpp"

#include "vault_core/types/text.hpp"

namespace safecore::vaults {

std::expected<void, FfiError> validate_vault_id(std::string_view id) {
  if (vault_core::is_blank(id)) return std::unexpected(FfiError::InvalidInput{"vault id is empty"});
  if (id.find_first_of("/\\.") != std::string_view::npos)
    return std::unexpected(FfiError::InvalidInput{"vault id must not contain '/', '\\\\' or '.'"});
  return {};
}

}  // namespace safecore::vaults
