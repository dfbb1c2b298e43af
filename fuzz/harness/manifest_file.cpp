// The sealed manifest (manifest.enc and its .sig), read the way listing
// reads it: signature check, the sealed record, decryption, the payload,
// and the checks against the item files.
//
// The first byte of an input is its mode, the rest the manifest file:
//   bit 0 clear  the harness signs the file with the vault's key, so every
//                input reaches the parse
//   bit 0 set    the genuine signature stays (the check fails for any change)
//   bit 1 set    also runs the manifest's repairs: the signature repair and
//                the reconciling with the item files that unlock runs
// Each input starts from the fixture's genuine files again.
#include <optional>

#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/driver/signed_file.hpp"
#include "fuzz/driver/unlocked.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/paths.hpp"

namespace manifest_file_harness {

namespace fz = orbalen::fuzz;

std::optional<fz::Unlocked> fixture;
std::string genuine_manifest, genuine_manifest_sig;

}  // namespace manifest_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace manifest_file_harness;
  fixture.emplace(fz::unlock_fixture("manifest_file"));
  const auto& root = fixture->vault_folder;
  genuine_manifest = fz::read_bytes(vault_core::manifest_path(root));
  genuine_manifest_sig = fz::read_bytes(vault_core::manifest_sig_path(root));
  fz::warm_up_every_mode(genuine_manifest, &LLVMFuzzerTestOneInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace manifest_file_harness;
  const auto input = fz::split_mode(data, size);
  if (!input) return 0;
  const auto& root = fixture->vault_folder;
  const auto& keys = fixture->keys;
  auto vault = vault_core::manager::VaultManager::open(root);
  ORBALEN_FUZZ_CHECK(vault.has_value());
  fz::write_moded_file(*vault, keys, *input, vault_core::manifest_path(root), vault_core::manifest_sig_path(root));
  if (auto listed = vault->listing().list_items(keys, {})) {
    for (const auto& entry : *listed) (void)entry;
  }
  (void)vault->manifest_matches_disk(keys);
  if (input->repairs()) {
    (void)vault->upkeep().repair_manifest_signature(keys);
    (void)vault->upkeep().reconcile_manifest(keys);
    (void)vault->listing().list_items(keys, {});
  }
  fz::write_bytes(vault_core::manifest_path(root), genuine_manifest);
  fz::write_bytes(vault_core::manifest_sig_path(root), genuine_manifest_sig);
  return 0;
}
