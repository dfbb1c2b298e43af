/*
 * Prepares sealed vault data for rotation tests and reports afterwards which keys open it.
 * Records, kept files and an identity secret are sealed under keys the caller supplies, so the
 * same folder can be checked with the old and the new keys. Other helpers record a whole folder as
 * a comparable map or move a vault into its deleted state on disk. Setup that fails throws, so a
 * test does not go on with incomplete data.
 */
#include "safecore/tests/rotation_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "crypto_core/item.hpp"
#include "crypto_core/kept_seal.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/json_files.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/rekey.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {

namespace fs = std::filesystem;

namespace rotation_support {

// Throws when the folder cannot be listed; an empty list would make the counts look right with
// nothing checked.
std::vector<fs::path> files_with(const fs::path& folder, std::string_view extension) {
  auto files = vault_core::collect_files_with_extension(folder, extension);
  if (!files) throw std::runtime_error("cannot list " + folder.string());
  return *files;
}

// False for a record that cannot be parsed as well as for one these keys do not open. The id used
// for opening comes from the record itself.
bool item_file_opens(const fs::path& file, const crypto_core::VaultKeys& keys) {
  auto record = vault_core::ItemRecord::deserialize(read_text(file));
  return record && crypto_core::open_item(record->encrypted_blob, record->id.bytes, keys).has_value();
}

// A blob file does not supply its own id here, so the caller must pass the one it was sealed
// under.
bool blob_file_opens(const fs::path& file, const crypto_core::RawId& id, const crypto_core::VaultKeys& keys) {
  auto blob = vault_core::blob_from_json(read_text(file));
  return blob && crypto_core::open_item(*blob, id, keys).has_value();
}

// Ties a file name to the labels it is sealed with, so writing and opening cannot use different
// ones. The labels are held by reference and must outlive the entry.
struct KeptFile {
  std::string_view name;
  const crypto_core::KeptLabels& labels;
};
// Both write_kept_files and open_sealed_records walk this table, so a kind added here is written
// and counted without further changes.
constexpr KeptFile kept_files[] = {{vault_core::manager::kept_index_file_name, crypto_core::kept_index_labels},
                                   {vault_core::manager::kept_scan_file_name, crypto_core::kept_scan_labels},
                                   {vault_core::manager::kept_facts_file_name, crypto_core::kept_facts_labels}};

}  // namespace rotation_support

api::vault::ItemInput note_input(std::string title) {
  api::vault::ItemInput input;
  input.title = std::move(title);
  input.body = api::vault::ItemBodyDto::SecureNote{base::SecretString("body")};
  return input;
}

base::SecretBytes bytes_of(std::string_view text) { return base::SecretBytes(text.begin(), text.end()); }

// Returns a clone, so the caller's keys stay usable whatever later happens to the session.
crypto_core::VaultKeys session_keys(session::CoreState& state, std::string_view vault_id) {
  using Keys = vault_core::VaultResult<crypto_core::VaultKeys>;
  auto keys = state.with_session(vault_id, [](session::Session& session) -> Keys { return session.keys->clone(); });
  if (!keys) throw std::runtime_error("no session for " + std::string(vault_id));
  return std::move(*keys);
}

// The total counts what is there, and opened counts what these keys open. Two items, one
// attachment and a manifest give a total of 4; if one item was sealed under other keys, opened is
// 3. A full rotation should give equal numbers for the new keys.
SealedCount open_sealed_records(const fs::path& vault_folder, const crypto_core::VaultKeys& keys) {
  SealedCount count;
  for (const auto& file : rotation_support::files_with(vault_folder, "item")) {
    ++count.total;
    count.opened += rotation_support::item_file_opens(file, keys);
  }
  for (const auto& file : rotation_support::files_with(vault_core::attachments_dir(vault_folder), "blob")) {
    ++count.total;
    // The attachment's id is its file name without the extension. A name that is not a UUID throws
    // here instead of counting as unopened.
    count.opened += rotation_support::blob_file_opens(file, base::parse_uuid(file.stem().string()).value().bytes, keys);
  }
  const fs::path manifest = vault_core::manifest_path(vault_folder);
  // A vault without a manifest is normal, so the manifest enters the total only when it exists.
  if (fs::exists(manifest)) {
    ++count.total;
    count.opened += rotation_support::blob_file_opens(manifest, vault_core::manager::manifest_seal_id, keys);
  }
  for (const auto& kept : rotation_support::kept_files)
    if (auto sealed = vault_core::manager::read_kept_file(vault_folder, kept.name)) {
      // Reached only when the kept file could be read; one that is absent adds to neither number.
      ++count.total;
      count.opened += crypto_core::open_kept(keys, kept.labels, *sealed).has_value();
    }
  return count;
}

// The content is the same three bytes in each file, since only the keys and labels matter to the
// checks.
void write_kept_files(const fs::path& vault_folder, const crypto_core::VaultKeys& keys) {
  const std::uint8_t held[] = {1, 2, 3};
  for (const auto& kept : rotation_support::kept_files)
    if (!vault_core::manager::write_kept_file(vault_folder, kept.name,
                                              crypto_core::seal_kept(keys, kept.labels, held).value()))
      throw std::runtime_error("cannot write a kept file");
}

// Counts items and attachments only. The manifest and the kept files are left out, so this can be
// lower than the total from open_sealed_records.
std::size_t reencrypted_record_count(const fs::path& vault_folder) {
  return rotation_support::files_with(vault_folder, "item").size() +
         rotation_support::files_with(vault_core::attachments_dir(vault_folder), "blob").size();
}

// Maps relative paths to file contents. Directories get a marker, so an empty folder that appears
// or vanishes shows up as a difference too.
std::map<std::string, std::string> picture(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(dir).generic_string();
    // The whole relative path is compared, so only the lock file directly inside dir is passed
    // over.
    if (name == account_store::account_lock_file_name) continue;
    out[name] = it->is_directory() ? "<dir>" : read_text(it->path());
  }
  return out;
}

// Returns the public key for a later comparison with read_identity_public; the secret half remains
// only in the sealed file.
crypto_core::X25519PublicKey write_identity_secret(const fs::path& vault_folder, const crypto_core::VaultKeys& keys) {
  auto identity = crypto_core::generate_identity().value();
  auto sealed = crypto_core::seal_identity_secret(identity, keys).value();
  write_text(vault_folder / api::rotation::identity_secret_file_name, json_text(sealed, base::json::Layout::pretty));
  return identity.x25519_public;
}

// A missing or unreadable file and the wrong keys both give nullopt, so a caller cannot tell them
// apart.
std::optional<crypto_core::X25519PublicKey> read_identity_public(const fs::path& vault_folder,
                                                                 const crypto_core::VaultKeys& keys) {
  auto wrapped = read_json_file<crypto_core::WrappedIdentity>(vault_folder / api::rotation::identity_secret_file_name);
  if (!wrapped) return std::nullopt;
  auto identity = crypto_core::open_identity_secret(*wrapped, keys);
  if (!identity) return std::nullopt;
  return identity->x25519_public;
}

// The order matters: the key slot is read while the folder still has its old name, and the account
// entry is copied into the folder before the rename so that it travels along. The entry leaves the
// account file last.
std::string delete_vault_by_hand(const fs::path& data_dir, std::string_view vault_id) {
  const fs::path folder = data_dir / vault_id;
  const auto slot = account_store::load_key_slot(folder).value();
  const auto account = account_store::load_account(data_dir).value();
  // Matches on the id in the key slot, not on the folder name, because the two need not be the
  // same.
  const auto entry = std::find_if(account.vaults.begin(), account.vaults.end(),
                                  [&](const auto& e) { return e.vault_id == slot.vault_id; });
  if (entry == account.vaults.end()) throw std::runtime_error("no entry for " + std::string(vault_id));
  if (!vault_deletion::write_account_entry(folder, *entry)) throw std::runtime_error("cannot write the entry");
  // The fixed number makes the folder name the same on each run.
  const std::string name = vault_deletion::deleted_folder_name(vault_id, 1'700'000'000'000);
  fs::rename(folder, data_dir / name);
  if (!account_store::remove_vault_entry(data_dir, slot.vault_id)) throw std::runtime_error("cannot drop the entry");
  return name;
}

}  // namespace safecore::test
