/*
 * Computes the certificate's text forms once, at construction, and turns the clock into whole
 * seconds for every time the state keeps.
 */
#include "safecore/lan_sync/server/state.hpp"

#include <chrono>

#include "base/encoding.hpp"
#include "safecore/lan_sync/identity.hpp"

namespace safecore::lan_sync::server {

std::uint64_t unix_seconds(const base::Clock& clock) noexcept {
  const auto since_epoch = clock.wall_now().time_since_epoch();
  // The cast drops fractions: 1.9 s gives 1. A negative count has to become 0, since as an
  // unsigned number it would turn into a huge time.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The pairing window opens here, stamped with the current second, while pending and vault_id start
// empty. The clock is held by reference and must outlive the state.
LanServerState::LanServerState(std::span<const std::uint8_t> cert_der, const std::filesystem::path& share_folder,
                               std::filesystem::path state_directory, std::vector<DeviceRecord> paired,
                               base::SecretString code, const base::Clock& clock_)
    : clock(clock_),
      cert_der_b64(base::base64_encode(cert_der, base::Base64Form::standard_padded)),
      fingerprint(sha256_hex(cert_der)),
      store(share_folder),
      state_dir(std::move(state_directory)),
      devices(std::move(paired)),
      pairing(PairingWindow{std::move(code), unix_seconds(clock_), 0}) {}

bool LanServerState::clock_readable() const noexcept { return clock.wall_now().time_since_epoch().count() >= 0; }

}  // namespace safecore::lan_sync::server
