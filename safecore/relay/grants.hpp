// Phone-given AI access grants: the phone's answer carries the account root
// key, which opens this desktop for one AI client for some minutes (or one
// request); the relay thread that installed the grant watches it until it
// expires, is revoked at the phone, or is ended here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/relay/client.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/registry.hpp"

namespace safecore::relay {

inline constexpr std::chrono::seconds once_grant_duration{120};

// Unlocks this desktop for the request's client with the phone's key. The
// key is wiped on every path.
std::expected<void, std::string> grant_from_phone(const RelayServices& services, const RelayPending& request,
                                                  std::uint32_t minutes, base::SecretKey32 key);
// The same from the key's hexadecimal text ("relay: bad key" unless 32 bytes).
std::expected<void, std::string> grant_from_phone(const RelayServices& services, const RelayPending& request,
                                                  std::uint32_t minutes, std::string_view key_text);

// Blocks until the grant of `request_id` ended; the ended grant when one
// was recorded (its line is written to standard error).
std::optional<EndedGrant> watch_grant(const RelayServices& services, RelayClient& client, std::string_view request_id);

}  // namespace safecore::relay
