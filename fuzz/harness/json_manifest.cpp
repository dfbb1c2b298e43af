// Manifest payloads (the decrypted manifest) and their entries.
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/records/manifest_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vault_core::ManifestPayload;
  const std::string_view input = orbalen::fuzz::as_text(data, size);
  auto write = [](const ManifestPayload& m) { return m.serialize(); };
  orbalen::fuzz::check_round_trip(
      input, [](std::string_view text) { return ManifestPayload::deserialize(text); }, write, write);
  if (auto manifest = ManifestPayload::deserialize(input)) {
    for (const auto& entry : manifest->items) ORBALEN_FUZZ_CHECK(manifest->find(entry.id) != nullptr);
  }
  (void)vault_core::ItemMetadata::deserialize(input);
  return 0;
}
