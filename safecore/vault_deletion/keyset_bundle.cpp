/*
 * Parses bundle text through its JSON record description and drops the parse error, so callers see
 * only none.
 */
#include "safecore/vault_deletion/keyset_bundle.hpp"

namespace safecore::vault_deletion {

std::optional<KeysetBundleAccount> read_keyset_bundle_account(std::string_view text) {
  auto bundle = base::json::read<KeysetBundleAccount>(text);
  if (!bundle) return std::nullopt;
  return std::move(*bundle);
}

}  // namespace safecore::vault_deletion
