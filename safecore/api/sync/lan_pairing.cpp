/*
 * Implements LAN pairing in two layers: inner functions do the work and return CoreResult, and the
 * bridge functions at the end pass their results through ffi_result. Calls about this computer's
 * server reach it through one shared slot and hold its lock while using it; an empty slot gives a
 * neutral answer such as false or an empty list. Calls to another computer go through the pairing
 * client, whose errors are translated for the UI in one place. Computers are recognised by the
 * SHA-256 fingerprint of their certificate, which ties together the own server, discovered peers
 * and the saved configuration, so a peer can be followed when its address changes.
 */
#include "safecore/api/sync/lan_pairing.hpp"

#include <algorithm>
#include <utility>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/lan_sync/client/pairing_client.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::sync {

using lan_sync::server::LanSyncServer;

namespace lan_pairing_detail {

// The one error used in this code when the slot's lock cannot be taken.
CoreFailure slot_poisoned() { return FfiError::Internal{std::string(lan_sync::server::lan_server_poisoned)}; }

// Runs `use` on the running server under the slot's lock; `none` when no server runs.
template <class T, class Use>
CoreResult<T> with_running_server(T none, Use&& use) {
  // The lock lives until this function returns, so the server pointer is used only while the slot
  // is held. `use` should therefore be short, as other users of the slot wait for it.
  auto slot = lan_sync::server::lan_server_slot().lock();
  if (!slot) return std::unexpected(slot_poisoned());
  LanSyncServer* server = (**slot).get();
  if (server == nullptr) return none;
  auto result = use(*server);
  // `use` reports an FfiError, which is wrapped here into the failure type of CoreResult.
  if (!result) return std::unexpected(CoreFailure(std::move(result.error())));
  if constexpr (std::is_void_v<typename decltype(result)::value_type>)
    return {};
  else
    return std::move(*result);
}

// Text made only of white space counts as empty, so it is refused before a connection is tried.
bool blank(std::string_view text) noexcept { return base::trim_white_space(text).empty(); }

// Meant for hex fingerprints, where "AB12" and "ab12" are the same value. Differing lengths are
// settled first, without building the lowered copies.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && base::ascii_lower(a) == base::ascii_lower(b);
}

// The running server's fingerprint; none when none runs or the slot is poisoned.
std::optional<std::string> own_fingerprint() {
  // Failures end in none, not in an error, because the caller only uses the result to leave this
  // computer out of a list and can do without it.
  auto& slot = lan_sync::server::lan_server_slot();
  if (slot.poisoned()) return std::nullopt;
  auto held = slot.lock();
  // Two different cases share this exit: the lock was not obtained, or the slot holds no server.
  if (!held || !**held) return std::nullopt;
  return lan_sync::sha256_hex((**held)->cert_der());
}

// Hashes the decoded certificate bytes, as own_fingerprint does, so the result can be compared
// with fingerprints peers announce. None covers another provider, no saved certificate and bad
// base64, and callers then leave the configuration as it is.
std::optional<std::string> config_fingerprint(const SyncConfig& config) {
  if (config.provider != "lan" || !config.lan_cert_der_b64) return std::nullopt;
  auto der = base::base64_decode(*config.lan_cert_der_b64, base::Base64Form::standard_padded);
  if (!der) return std::nullopt;
  return lan_sync::sha256_hex(*der);
}

}  // namespace lan_pairing_detail

// Sorts store errors into three kinds for the UI. An unreachable host "pc" on port 5000 gives "lan
// unreachable pc:5000: " followed by the store's own text.
FfiError lan_pair_error(std::string_view host, std::uint16_t port, const sync_core::SyncError& error) {
  if (const auto* unavailable = error.get_if<sync_core::SyncError::Unavailable>())
    // A cause the store's error names already (no Wi-Fi) says more than "unreachable".
    return FfiError(FfiError::Unavailable{"lan unreachable " + std::string(host) + ":" + std::to_string(port) + ": " +
                                          unavailable->text})
        .with_cause(error.cause() != base::ErrorCause::None ? error.cause() : base::ErrorCause::LanUnreachable);
  // A rejected pairing is reported as invalid input with its own cause, which lets the UI tell it
  // from a network failure.
  if (error.is<sync_core::SyncError::AuthFailed>())
    return FfiError(FfiError::InvalidInput{"lan pairing rejected"}).with_cause(base::ErrorCause::LanPairingRejected);
  // Other errors get a localised message and keep the cause they came with.
  return FfiError(FfiError::Internal{l10n::desktop_texts().lan_pairing_failed(error.display())})
      .with_cause(error.cause());
}

// The window is open exactly when the server reports an age for it. The outer result of
// pairing_age carries failures, the inner optional the age, and without a running server the
// answer is false.
CoreResult<bool> lan_pairing_open_now() {
  return lan_pairing_detail::with_running_server(false, [](LanSyncServer& server) -> std::expected<bool, FfiError> {
    auto age = server.pairing_age();
    if (!age) return std::unexpected(std::move(age.error()));
    return age->has_value();
  });
}

CoreResult<void> close_lan_pairing_now() {
  auto slot = lan_sync::server::lan_server_slot().lock();
  if (!slot) return std::unexpected(lan_pairing_detail::slot_poisoned());
  // Without a server there is no window to close, which counts as success, so the call can be
  // repeated freely.
  if (!**slot) return {};
  if (auto closed = (**slot)->close_pairing(); !closed) return std::unexpected(std::move(closed.error()));
  return {};
}

CoreResult<std::vector<LanDeviceDto>> lan_paired_devices_now() {
  return lan_pairing_detail::with_running_server(
      std::vector<LanDeviceDto>{}, [](LanSyncServer& server) -> std::expected<std::vector<LanDeviceDto>, FfiError> {
        auto devices = server.paired_devices();
        if (!devices) return std::unexpected(std::move(devices.error()));
        // Most recently seen first, and for equal times the most recently paired first. The stable
        // sort keeps the server's order when both times are equal.
        std::ranges::stable_sort(*devices, [](const auto& a, const auto& b) {
          return a.last_seen != b.last_seen ? a.last_seen > b.last_seen : a.paired_at > b.paired_at;
        });
        std::vector<LanDeviceDto> listed;
        // The times are widened to 64 bits before being multiplied by 1000: 1700000000 becomes
        // 1700000000000, which would not fit in 32 bits.
        listed.reserve(devices->size());
        for (const auto& device : *devices)
          listed.push_back(LanDeviceDto{device.id, device.name, static_cast<std::int64_t>(device.paired_at) * 1000,
                                        static_cast<std::int64_t>(device.last_seen) * 1000});
        return listed;
      });
}

// False also stands for "no server is running"; otherwise the answer is the server's own.
CoreResult<bool> lan_revoke_device_now(std::string_view id) {
  return lan_pairing_detail::with_running_server(
      false, [&](LanSyncServer& server) -> std::expected<bool, FfiError> { return server.revoke_device(id); });
}

// Pairs when only the peer's fingerprint is known. The certificate obtained on the way is returned
// with the token, so the caller can keep it for later connections.
CoreResult<LanPairedDto> lan_pair_by_code_now(std::string_view host, std::uint16_t port, std::string_view fingerprint,
                                              std::string_view code) {
  if (lan_pairing_detail::blank(host) || lan_pairing_detail::blank(fingerprint))
    return std::unexpected(FfiError::InvalidInput{"host / fingerprint is empty"});
  auto paired = lan_sync::client::pair_by_code(host, port, fingerprint, base::trim_white_space(code));
  if (!paired) return std::unexpected(lan_pair_error(host, port, paired.error()));
  // Standard padded base64 is the form lan_pair_now and config_fingerprint decode, so the three
  // must change together.
  return LanPairedDto{std::move(paired->token),
                      base::base64_encode(paired->certificate_der, base::Base64Form::standard_padded)};
}

// Pairs when the peer's certificate is already at hand and returns just the token. The certificate
// is decoded first, so malformed base64 is reported as invalid input before any connection.
CoreResult<base::SecretString> lan_pair_now(std::string_view host, std::uint16_t port, std::string_view cert_der_b64,
                                            std::string_view code) {
  if (lan_pairing_detail::blank(host)) return std::unexpected(FfiError::InvalidInput{"host is empty"});
  auto certificate = base::base64_decode(cert_der_b64, base::Base64Form::standard_padded);
  if (!certificate) return std::unexpected(FfiError::InvalidInput{"cert_der_b64 not base64"});
  auto token = lan_sync::client::pair_with_code(host, port, *certificate, code);
  if (!token) return std::unexpected(lan_pair_error(host, port, token.error()));
  return std::move(*token);
}

// A request of 0 becomes 500 and one of 20000 becomes 15000, so the caller can neither skip the
// browse nor stretch it without limit.
std::chrono::milliseconds lan_discover_duration(std::uint32_t timeout_ms) noexcept {
  return std::chrono::milliseconds(std::clamp<std::uint32_t>(timeout_ms, 500, 15000));
}

// The browse is passed in as a function, which keeps the filtering independent of the network. A
// failure becomes Unavailable, with the LanNoWifi cause only when the browse itself reported that.
CoreResult<std::vector<LanPeerDto>> lan_discover_with(const lan_sync::mdns::PeerDiscovery& discover,
                                                      std::uint32_t timeout_ms) {
  auto peers = discover(lan_discover_duration(timeout_ms));
  if (!peers)
    return std::unexpected(
        FfiError(FfiError::Unavailable{"lan discover: " + peers.error().text})
            .with_cause(peers.error().no_wifi ? base::ErrorCause::LanNoWifi : base::ErrorCause::None));
  const auto own = lan_pairing_detail::own_fingerprint();
  std::vector<LanPeerDto> listed;
  for (auto& peer : *peers) {
    // Skips this computer's own server, which can turn up in its own browse. When its fingerprint
    // is unknown, nothing is left out.
    if (own && lan_pairing_detail::equal_ignoring_ascii_case(peer.fingerprint, *own)) continue;
    listed.push_back({std::move(peer.name), std::move(peer.host), peer.port, std::move(peer.fingerprint)});
  }
  return listed;
}

// Only the given text is trimmed, since it may come from outside; the computed one must already be
// a bare hex digest.
bool fingerprint_differs(std::string_view given, std::string_view computed) {
  return !lan_pairing_detail::equal_ignoring_ascii_case(base::trim_white_space(given), computed);
}

// Returns a copy of the first match, so the result stays valid after the list is gone.
std::optional<lan_sync::mdns::DiscoveredPeer> find_peer_by_fingerprint(
    const std::vector<lan_sync::mdns::DiscoveredPeer>& peers, std::string_view fingerprint) {
  for (const auto& peer : peers)
    if (lan_pairing_detail::equal_ignoring_ascii_case(peer.fingerprint, fingerprint)) return peer;
  return std::nullopt;
}

// True means a new address was written. False covers the cases where the configuration stays
// untouched: none saved, another provider, a blank host, a different computer or the same address.
// Failures to read or write are errors instead.
CoreResult<bool> lan_update_peer_address(session::CoreState& state, const std::string& host, std::uint16_t port,
                                         std::string_view fingerprint, const std::optional<std::string>& vault_id) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto path = target->folder / sync_config_file_name;
  auto config = read_sync_config(path);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config || (*config)->provider != "lan" || lan_pairing_detail::blank(host)) return false;
  const auto computed = lan_pairing_detail::config_fingerprint(**config);
  // The given fingerprint must match the certificate saved in the configuration. Without this test
  // a vault could be pointed at a different computer than the one it was paired with.
  if (!computed || fingerprint_differs(fingerprint, *computed)) return false;
  SyncConfig& updated = **config;
  // An unchanged address ends here, which spares a write and tells the caller that nothing moved.
  if (updated.lan_host == host && updated.lan_port == port) return false;
  // Only host and port change; the rest of the configuration is written back as it was read.
  updated.lan_host = host;
  updated.lan_port = port;
  if (auto written = write_sync_config(path, updated); !written) return std::unexpected(std::move(written.error()));
  return true;
}

// Only reports the new address and leaves saving it to the caller. Its failures give none, so a
// caller cannot tell a failed browse from a peer that has not moved.
std::optional<MovedPeer> moved_lan_peer(const std::filesystem::path& vault_folder,
                                        const lan_sync::mdns::PeerDiscovery& discover) {
  auto config = read_sync_config(vault_folder / sync_config_file_name);
  if (!config || !*config) return std::nullopt;
  // Worked out before the browse, so a vault without a usable LAN configuration does not wait the
  // three seconds.
  const auto fingerprint = lan_pairing_detail::config_fingerprint(**config);
  if (!fingerprint) return std::nullopt;
  auto peers = discover(std::chrono::seconds(3));
  if (!peers) return std::nullopt;
  auto found = find_peer_by_fingerprint(*peers, *fingerprint);
  if (!found) return std::nullopt;
  // Either part differing counts as a move, so a server that returns on the same host with another
  // port is reported too.
  if ((*config)->lan_host == found->host && (*config)->lan_port == found->port) return std::nullopt;
  return MovedPeer{found->host, found->port};
}

// ---- Bridge functions 19, 79-84 and 86.

std::expected<void, FfiError> close_lan_pairing() { return ffi_result(close_lan_pairing_now()); }

// Supplies the real mDNS browse to lan_discover_with, which clamps the requested timeout.
std::expected<std::vector<LanPeerDto>, FfiError> lan_discover(std::uint32_t timeout_ms) {
  return ffi_result(lan_discover_with(&lan_sync::mdns::discover_peers, timeout_ms));
}

std::expected<base::SecretString, FfiError> lan_pair(std::string host, std::uint16_t port, std::string cert_der_b64,
                                                     base::SecretString pairing_code) {
  return ffi_result(lan_pair_now(host, port, cert_der_b64, pairing_code));
}

std::expected<LanPairedDto, FfiError> lan_pair_by_code(std::string host, std::uint16_t port, std::string fingerprint,
                                                       base::SecretString pairing_code) {
  return ffi_result(lan_pair_by_code_now(host, port, fingerprint, pairing_code));
}

std::expected<std::vector<LanDeviceDto>, FfiError> lan_paired_devices() { return ffi_result(lan_paired_devices_now()); }

std::expected<bool, FfiError> lan_pairing_open() { return ffi_result(lan_pairing_open_now()); }

std::expected<bool, FfiError> lan_revoke_device(std::string device_id) {
  return ffi_result(lan_revoke_device_now(device_id));
}

// Calls the overload above, chosen by the additional first argument, with the session's shared
// core state.
std::expected<bool, FfiError> lan_update_peer_address(std::string host, std::uint16_t port, std::string fingerprint,
                                                      std::optional<std::string> vault_id) {
  return ffi_result(lan_update_peer_address(session::core_state(), host, port, fingerprint, vault_id));
}

}  // namespace safecore::api::sync
