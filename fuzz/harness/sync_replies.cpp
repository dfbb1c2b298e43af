// What a sync peer or the storage hands back as text: a device's manifest
// (after it is unsealed), the keyset bundle, the health record, and a LAN
// peer's file listing and file record. Each is read or refused; a manifest
// or bundle that reads writes back to one that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "sync_core/health.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/manifest/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  if (auto manifest = sync_core::manifest::decode_sync_manifest(text)) {
    auto again = sync_core::manifest::decode_sync_manifest(sync_core::manifest::encode_manifest_compact(*manifest));
    ORBALEN_FUZZ_CHECK(again.has_value());
    ORBALEN_FUZZ_CHECK(sync_core::manifest::encode_manifest_compact(*again) ==
                       sync_core::manifest::encode_manifest_compact(*manifest));
  }
  if (auto bundle = sync_core::decode_keyset_bundle(text)) {
    if (auto encoded = sync_core::encode_keyset_bundle(*bundle)) {
      auto again = sync_core::decode_keyset_bundle(orbalen::fuzz::as_text(encoded->data(), encoded->size()));
      ORBALEN_FUZZ_CHECK(again.has_value() && *again == *bundle);
    }
  }
  if (auto health = sync_core::decode_sync_health(text)) {
    auto again = sync_core::decode_sync_health(sync_core::encode_sync_health(*health));
    ORBALEN_FUZZ_CHECK(again.has_value() && *again == *health);
  }
  if (auto files = safecore::lan_sync::client::parse_file_list(text))
    for (const auto& file : *files) ORBALEN_FUZZ_CHECK(file.path.size() <= size);
  (void)safecore::lan_sync::client::parse_file_meta(text);
  return 0;
}
