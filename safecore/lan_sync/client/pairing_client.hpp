// The client end of pairing: the two-step SPAKE2 exchange with a LAN server,
// the older single-step "/pair" for servers that lack it, and the LAN client
// id this installation sends so a server can replace its earlier records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secret.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/error.hpp"

namespace safecore::lan_sync::client {

inline constexpr std::string_view lan_client_id_file_name = "lan-client-id";

struct PairingResult {
  base::SecretString token;
  std::vector<std::uint8_t> certificate_der;
};
// The server answered 404 to "/pair2/start": it predates the two-step exchange.
struct PairingNotOffered {};
using Pair2Outcome = std::variant<PairingResult, PairingNotOffered>;

struct Pair2Request {
  std::string_view base_url;
  std::string_view fingerprint;  // lower case
  std::string_view code;
  std::optional<std::string> device_id;
  std::string device_name;
};
sync_core::SyncResult<Pair2Outcome> run_pair2(const net::HttpAgent& agent, const Pair2Request& request);

// A server found on the network: known by its fingerprint (any letter case).
sync_core::SyncResult<PairingResult> pair_by_code(std::string_view host, std::uint16_t port,
                                                  std::string_view fingerprint, std::string_view code);
// A server whose certificate is known; falls back to "/pair" for old servers.
sync_core::SyncResult<base::SecretString> pair_with_code(std::string_view host, std::uint16_t port,
                                                         std::span<const std::uint8_t> certificate_der,
                                                         std::string_view code);

// The id kept in the data directory's "lan-client-id", created when missing
// or unusable; none when the folder is unknown or the file cannot be written.
std::optional<std::string> lan_client_id();
std::optional<std::string> lan_client_id_in(const std::filesystem::path& data_folder);

// The message for a server too old for the two-step exchange.
std::string old_server_message();

}  // namespace safecore::lan_sync::client
