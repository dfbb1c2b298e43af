// Bodies of the Wi-Fi, server, SSH key and database kinds.
#pragma once

#include <cstdint>
#include <optional>

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

struct WifiBody {
  Text ssid{};
  OptionalText password{};
  OptionalText security{};
  bool hidden = false;
  OptionalText notes{};
  friend bool operator==(const WifiBody&, const WifiBody&) = default;
};

struct ServerBody {
  Text host{};
  std::optional<std::uint16_t> port{};
  OptionalText username{};
  OptionalText password{};
  OptionalText protocol{};
  OptionalText notes{};
  friend bool operator==(const ServerBody&, const ServerBody&) = default;
};

// An empty private key is a value (it asks for a new key pair when the item
// is saved), so the field reads as empty when its key is missing.
struct SshKeyBody {
  Text private_key{};
  OptionalText passphrase{};
  OptionalText public_key{};
  OptionalText fingerprint{};
  OptionalText key_type{};
  OptionalText notes{};
  friend bool operator==(const SshKeyBody&, const SshKeyBody&) = default;
};

struct DatabaseBody {
  OptionalText db_type{};
  Text host{};
  std::optional<std::uint16_t> port{};
  OptionalText database{};
  OptionalText username{};
  OptionalText password{};
  OptionalText connection_string{};
  OptionalText notes{};
  friend bool operator==(const DatabaseBody&, const DatabaseBody&) = default;
};

}  // namespace types
}  // namespace vault_core
