// The api::vault ends of item sharing, on the process's core state and the
// system clock.
#include "base/time.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/session/state.hpp"
#include "safecore/sharing/envelope.hpp"

namespace safecore::api::vault {

namespace {

// Whole seconds since the Unix epoch; 0 if the clock reads earlier.
std::uint64_t now_seconds() {
  const std::int64_t ms = ::base::now_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms / 1000);
}

}  // namespace

std::expected<ShareEnvelopeDto, FfiError> create_share_envelope(std::string item_id, std::uint64_t ttl_seconds) {
  return ffi_result(sharing::create_share_envelope(session::core_state(), item_id, ttl_seconds, now_seconds()));
}

std::expected<::base::SecretString, FfiError> open_share_envelope(std::string share_blob,
                                                                  ::base::SecretString share_key) {
  return sharing::open_share_envelope(session::core_state().reply_language(), share_blob, share_key.view(),
                                      now_seconds());
}

std::expected<std::string, FfiError> import_share_envelope_to_vault(std::string share_blob,
                                                                    ::base::SecretString share_key) {
  return ffi_result(sharing::import_share_envelope(session::core_state(), share_blob, share_key.view(), now_seconds()));
}

}  // namespace safecore::api::vault
