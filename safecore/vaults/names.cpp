#include "safecore/vaults/names.hpp"

#include "vault_core/types/text.hpp"

namespace safecore::vaults {

std::expected<void, FfiError> validate_vault_id(std::string_view id) {
  if (vault_core::is_blank(id)) return std::unexpected(FfiError::InvalidInput{"vault id is empty"});
  if (id.find_first_of("/\\.") != std::string_view::npos)
    return std::unexpected(FfiError::InvalidInput{"vault id must not contain '/', '\\\\' or '.'"});
  return {};
}

bool is_live_vault_name(std::string_view name) noexcept {
  if (name.starts_with('.')) return false;
  for (std::string_view marker : set_aside_markers)
    if (name.find(marker) != std::string_view::npos) return false;
  return true;
}

std::expected<void, FfiError> check_vault_folder_name(std::string_view id) {
  if (id.empty()) return std::unexpected(FfiError::InvalidInput{"vault id is empty"});
  const bool separator_or_nul = id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (separator_or_nul || !is_live_vault_name(id))
    return std::unexpected(FfiError::InvalidInput{"vault id is not a plain folder name"});
  return {};
}

}  // namespace safecore::vaults
