// The vault document (vault.json) as opening a vault reads it: the record,
// its schema, the wrapped signing seed unwrapped with the vault's keys, and
// the signature checks of the listing that then rest on it (a document that
// lost its seed must not switch signing off). Each input starts from the
// fixture's genuine manifest again.
#include <optional>

#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/driver/unlocked.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_doc_file_harness {

namespace fz = orbalen::fuzz;

std::optional<fz::Unlocked> fixture;
base::Uuid id{};
std::string genuine_manifest, genuine_manifest_sig;

}  // namespace vault_doc_file_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace vault_doc_file_harness;
  fixture.emplace(fz::unlock_fixture("vault_doc_file"));
  const auto ids = fz::item_ids(fixture->vault_folder);
  if (ids.empty()) fz::setup_failed("the fixture's vault has no item");
  id = ids.front();
  genuine_manifest = fz::read_bytes(vault_core::manifest_path(fixture->vault_folder));
  genuine_manifest_sig = fz::read_bytes(vault_core::manifest_sig_path(fixture->vault_folder));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vault_doc_file_harness;
  const auto& root = fixture->vault_folder;
  const auto& keys = fixture->keys;
  fz::write_bytes(vault_core::vault_doc_path(root), std::span<const std::uint8_t>(data, size));
  if (auto vault = vault_core::manager::VaultManager::open(root)) {
    (void)vault->signing_key(keys);
    (void)vault->listing().list_items(keys, {});
    (void)vault->get_item(keys, id);
  }
  // What a listing may have rewritten under the input's document.
  fz::write_bytes(vault_core::manifest_path(root), genuine_manifest);
  fz::write_bytes(vault_core::manifest_sig_path(root), genuine_manifest_sig);
  return 0;
}
