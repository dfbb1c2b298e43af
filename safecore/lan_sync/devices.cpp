/*
 * Turns the list of paired devices into JSON text and back, and loads or saves it in a state
 * directory. Loading tries the current file first; when that is missing or does not parse, it
 * turns to the migration, which hashes each token of the older file, saves the result and removes
 * the older file. Once a saved list is in place and parses, later loads stop there.
 */
#include "safecore/lan_sync/devices.hpp"

#include <sodium.h>

#include <array>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/json/codec.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/identity.hpp"

template <>
struct base::json::Record<safecore::lan_sync::DeviceRecord> {
  using T = safecore::lan_sync::DeviceRecord;
  static constexpr std::string_view name = "DeviceRecord";
  // The keys stand in another order than the members: device_id follows last_seen here but
  // precedes paired_at in the struct.
  static constexpr auto fields =
      std::make_tuple(required("id", &T::id), defaulted("name", &T::name), defaulted("paired_at", &T::paired_at),
                      defaulted("last_seen", &T::last_seen), optional("device_id", &T::device_id).omitted_when_empty(),
                      required("token_sha256", &T::token_sha256));
};

namespace safecore::lan_sync {

namespace fs = std::filesystem;

std::string devices_text(const std::vector<DeviceRecord>& devices) {
  return std::string(base::json::to_text(devices).view());
}

std::optional<std::vector<DeviceRecord>> parse_devices(std::string_view text) {
  auto devices = base::json::read<std::vector<DeviceRecord>>(text);
  if (!devices) return std::nullopt;
  return std::move(*devices);
}

std::string random_hex_id() {
  std::array<std::uint8_t, 8> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return base::hex_encode(bytes);
}

namespace devices_detail {

std::vector<DeviceRecord> migrate_tokens(const fs::path& state_dir) {
  const fs::path legacy = state_dir / legacy_tokens_file_name;
  std::vector<DeviceRecord> devices;
  if (auto text = read_file(legacy)) {
    auto tokens = base::json::read<std::vector<base::SecretString>>(*text);
    // This buffer holds raw tokens, so it is overwritten right after the parse, whether or not the
    // parse succeeded.
    base::secure_wipe(text->data(), text->size());
    if (tokens && !tokens->empty()) {
      // The values follow the member order of DeviceRecord: a fresh id, no name, no device_id,
      // both times 0, then the token's hash.
      for (const base::SecretString& token : *tokens)
        devices.push_back(DeviceRecord{random_hex_id(), "", std::nullopt, 0, 0, sha256_hex(token.as_bytes())});
      save_devices(state_dir, devices);
    }
  }
  std::error_code ignored;
  fs::remove(legacy, ignored);
  return devices;
}

}  // namespace devices_detail

std::vector<DeviceRecord> load_devices(const fs::path& state_dir) {
  if (auto text = read_file(state_dir / devices_file_name))
    if (auto devices = parse_devices(*text)) return std::move(*devices);
  return devices_detail::migrate_tokens(state_dir);
}

void save_devices(const fs::path& state_dir, const std::vector<DeviceRecord>& devices) {
  (void)base::write_file_atomic(state_dir / devices_file_name, devices_text(devices));
}

}  // namespace safecore::lan_sync
