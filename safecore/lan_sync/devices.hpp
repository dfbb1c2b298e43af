// The paired devices of a LAN server: one record per device with the
// SHA-256 of its bearer token (never the token), kept in
// "lan-server.devices.json"; the older "lan-server.tokens.json" of raw
// tokens is migrated once and deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace safecore::lan_sync {

inline constexpr std::string_view devices_file_name = "lan-server.devices.json";
inline constexpr std::string_view legacy_tokens_file_name = "lan-server.tokens.json";

struct DeviceRecord {
  std::string id;
  std::string name;
  std::optional<std::string> device_id;
  std::uint64_t paired_at = 0;
  std::uint64_t last_seen = 0;
  std::string token_sha256;

  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// The file's text: compact JSON, keys id, name, paired_at, last_seen,
// device_id (left out when absent), token_sha256.
std::string devices_text(const std::vector<DeviceRecord>& devices);
// None when the text breaks the file's rules (missing "id" or
// "token_sha256", a key twice, a number that is not an unsigned integer,
// trailing text after the array).
std::optional<std::vector<DeviceRecord>> parse_devices(std::string_view text);

// Never fails: an unreadable or rejected file leads to the migration of the
// older tokens file, or to the empty list.
std::vector<DeviceRecord> load_devices(const std::filesystem::path& state_dir);
// Replaces the file atomically; a failure is dropped.
void save_devices(const std::filesystem::path& state_dir, const std::vector<DeviceRecord>& devices);

// 16 lower-case hexadecimal digits of 8 random bytes (record ids, pairing ids).
std::string random_hex_id();

}  // namespace safecore::lan_sync
