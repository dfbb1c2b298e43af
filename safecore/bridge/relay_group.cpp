// api::relay::relay_group_id: the bridge's own body. The group id names the
// account's devices at the relay service without revealing the auth key.
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/relay/keys.hpp"

namespace safecore::api::relay {

std::expected<std::string, FfiError> relay_group_id(base::SecretString auth_key) {
  auto key = safecore::relay::parse_auth_key(auth_key.view());
  if (!key) return std::unexpected(FfiError::Internal{std::move(key.error().text)});
  return safecore::relay::group_id(*key);
}

}  // namespace safecore::api::relay
