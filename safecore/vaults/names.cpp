/*
 * Checks vault ids given by callers and makes new ones that pass the same check.
 */
#include "safecore/vaults/names.hpp"

#include "base/encoding.hpp"
#include "base/uuid.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::vaults {

std::expected<void, FfiError> validate_vault_id(std::string_view id) {
  if (vault_core::is_blank(id)) return std::unexpected(FfiError::InvalidInput{"vault id is empty"});
  // Without separators and dots the id stays a single path component: "..", "a/b" and "a.b" are
  // all refused.
  if (id.find_first_of("/\\.") != std::string_view::npos)
    return std::unexpected(FfiError::InvalidInput{"vault id must not contain '/', '\\\\' or '.'"});
  return {};
}

std::expected<std::string, FfiError> make_vault_id() {
  auto uuid = base::generate_uuid_v7();
  if (!uuid) return std::unexpected(FfiError::Internal{"system rng failed"});
  return "v_" + base::hex_encode(uuid->bytes);
}

}  // namespace safecore::vaults
