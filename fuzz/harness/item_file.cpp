// Item files (items/<id>.item and its .sig), read the way listing and
// opening an item read them: signature check, record parse, the checks that
// the record belongs to this vault and item, decryption and the payload.
//
// The first byte of an input is its mode, the rest the item file:
//   bit 0 clear  the harness signs the file with the vault's key, so every
//                input reaches the parse (as a file whose signer is fooled
//                or whose key leaked would)
//   bit 0 set    the genuine signature stays: the signature check fails for
//                any change, and the repair that runs on unlock looks at it
//   bit 1 set    runs that repair (repair_item_signatures) and a listing
// Each input starts from the fixture's genuine files again.
#include <optional>

#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/driver/signed_file.hpp"
#include "fuzz/driver/unlocked.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/paths.hpp"

namespace item_file_harness {

namespace fz = orbalen::fuzz;

std::optional<fz::Unlocked> fixture;
base::Uuid id{};
std::string genuine_item, genuine_sig, genuine_manifest, genuine_manifest_sig;

void restore() {
  const auto& root = fixture->vault_folder;
  fz::write_bytes(vault_core::item_path(root, id), genuine_item);
  fz::write_bytes(vault_core::item_sig_path(root, id), genuine_sig);
  fz::write_bytes(vault_core::manifest_path(root), genuine_manifest);
  fz::write_bytes(vault_core::manifest_sig_path(root), genuine_manifest_sig);
}

}  // namespace item_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace item_file_harness;
  fixture.emplace(fz::unlock_fixture("item_file"));
  const auto& root = fixture->vault_folder;
  const auto ids = fz::item_ids(root);
  if (ids.empty()) fz::setup_failed("the fixture's vault has no item");
  id = ids.front();
  genuine_item = fz::read_bytes(vault_core::item_path(root, id));
  genuine_sig = fz::read_bytes(vault_core::item_sig_path(root, id));
  genuine_manifest = fz::read_bytes(vault_core::manifest_path(root));
  genuine_manifest_sig = fz::read_bytes(vault_core::manifest_sig_path(root));
  fz::warm_up_every_mode(genuine_item, &LLVMFuzzerTestOneInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace item_file_harness;
  const auto input = fz::split_mode(data, size);
  if (!input) return 0;
  const auto& root = fixture->vault_folder;
  const auto& keys = fixture->keys;
  auto vault = vault_core::manager::VaultManager::open(root);
  ORBALEN_FUZZ_CHECK(vault.has_value());
  fz::write_moded_file(*vault, keys, *input, vault_core::item_path(root, id), vault_core::item_sig_path(root, id));
  if (auto record = vault->read_item_record(keys, id)) {
    ORBALEN_FUZZ_CHECK(record->id == id);
  }
  (void)vault->get_item(keys, id);
  if (input->repairs()) {
    (void)vault->upkeep().repair_item_signatures(keys);
    (void)vault->listing().list_items(keys, {});
    (void)vault->get_item(keys, id);
  }
  restore();
  return 0;
}
