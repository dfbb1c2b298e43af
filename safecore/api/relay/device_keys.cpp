// api::relay's device key functions: a new device key pair, and the public
// key of a device secret key.
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/relay/keys.hpp"

namespace safecore::api::relay {

std::expected<RelayKeyPair, FfiError> relay_generate_device_key() {
  auto pair = safecore::relay::generate_device_key();
  if (!pair) return std::unexpected(FfiError::Internal{std::move(pair.error().text)});
  return RelayKeyPair{std::move(pair->secret_hex), std::move(pair->public_hex)};
}

std::expected<std::string, FfiError> relay_device_pubkey(base::SecretString device_secret) {
  auto key = safecore::relay::device_public_key_hex(device_secret.view());
  if (!key) return std::unexpected(FfiError::Internal{std::move(key.error().text)});
  return std::move(*key);
}

}  // namespace safecore::api::relay
