// Bodies of the Wi-Fi, server, SSH key and database kinds.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json/descriptors.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
// Value records for four kinds of connection details, each with a descriptor below that fixes its
// JSON keys and their order. A text or port that may be unknown is optional, which keeps "not
// given" apart from an empty text or a zero. Nothing here checks that fields agree with each other
// or that a port or key is usable.
inline namespace types {

struct WifiBody {
  Text ssid{};
  OptionalText password{};
  OptionalText security{};
  // A plain flag rather than an optional one: a missing key and false read as the same value.
  bool hidden = false;
  OptionalText notes{};
  friend bool operator==(const WifiBody&, const WifiBody&) = default;
};

struct ServerBody {
  Text host{};
  // The type bounds the port to 0 through 65535, and an absent port is not the same as port 0.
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
  // Plain text rather than optional, so a missing key and an empty one cannot be told apart after
  // reading.
  Text private_key{};
  OptionalText passphrase{};
  OptionalText public_key{};
  OptionalText fingerprint{};
  OptionalText key_type{};
  OptionalText notes{};
  friend bool operator==(const SshKeyBody&, const SshKeyBody&) = default;
};

// The host is required even when a connection string is present; the two are stored side by side
// and neither is derived from the other.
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

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Record<vault_core::WifiBody> {
  using T = vault_core::WifiBody;
  static constexpr std::string_view name = "WifiBody";
  static constexpr auto fields = std::make_tuple(required("ssid", &T::ssid), optional("password", &T::password),
                                                 optional("security", &T::security), defaulted("hidden", &T::hidden),
                                                 optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::ServerBody> {
  using T = vault_core::ServerBody;
  static constexpr std::string_view name = "ServerBody";
  // Counting from 0, the port is at position 1 here but at position 2 in the database record, so
  // positional data of the two kinds is not interchangeable.
  static constexpr auto fields = std::make_tuple(required("host", &T::host), optional("port", &T::port),
                                                 optional("username", &T::username), optional("password", &T::password),
                                                 optional("protocol", &T::protocol), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::SshKeyBody> {
  using T = vault_core::SshKeyBody;
  static constexpr std::string_view name = "SshKeyBody";
  static constexpr auto fields =
      std::make_tuple(defaulted("private_key", &T::private_key), optional("passphrase", &T::passphrase),
                      optional("public_key", &T::public_key), optional("fingerprint", &T::fingerprint),
                      optional("key_type", &T::key_type), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::DatabaseBody> {
  using T = vault_core::DatabaseBody;
  static constexpr std::string_view name = "DatabaseBody";
  // The optional type comes before the required host, so positional data has to keep a place for
  // it.
  static constexpr auto fields = std::make_tuple(
      optional("db_type", &T::db_type), required("host", &T::host), optional("port", &T::port),
      optional("database", &T::database), optional("username", &T::username), optional("password", &T::password),
      optional("connection_string", &T::connection_string), optional("notes", &T::notes));
};
