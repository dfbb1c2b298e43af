// Helpers of the key rotation tests: the keys of an open vault, what a
// vault folder's sealed records open with, byte-exact pictures of a data
// directory, an identity secret and a vault deleted the way deletion leaves it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "crypto_core/identity.hpp"
#include "crypto_core/keys.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/session/state.hpp"

namespace safecore::test {

// A secure note with the title.
api::vault::ItemInput note_input(std::string title);
base::SecretBytes bytes_of(std::string_view text);

// A copy of the keys of the vault's session (the test fails without one).
crypto_core::VaultKeys session_keys(session::CoreState& state, std::string_view vault_id);

// How many of the folder's sealed records (item files anywhere below it,
// attachment blobs, the manifest, the files kept for the next unlock) open
// with the keys, and how many there are.
struct SealedCount {
  std::size_t opened = 0;
  std::size_t total = 0;
};
SealedCount open_sealed_records(const std::filesystem::path& vault_folder, const crypto_core::VaultKeys& keys);
// Each file a lock keeps for the next unlock, sealed under the keys.
void write_kept_files(const std::filesystem::path& vault_folder, const crypto_core::VaultKeys& keys);
// Item and history records and attachment blobs: what the rotation reports.
std::size_t reencrypted_record_count(const std::filesystem::path& vault_folder);

// Every entry below `dir` by relative path: a file's bytes, "<dir>" for a
// folder. The account file lock is left out: it holds nothing.
std::map<std::string, std::string> picture(const std::filesystem::path& dir);

// Seals a new identity into "identity.secret.enc" of the folder; gives its
// X25519 public key.
crypto_core::X25519PublicKey write_identity_secret(const std::filesystem::path& vault_folder,
                                                   const crypto_core::VaultKeys& keys);
// The public key of the identity in the folder, when the keys open it.
std::optional<crypto_core::X25519PublicKey> read_identity_public(const std::filesystem::path& vault_folder,
                                                                 const crypto_core::VaultKeys& keys);

// Deletes a vault as deletion leaves it: its account entry into
// "account.entry.json", the folder renamed to "<id>.deleted.<ms>", the entry
// out of "account.json". Gives the deleted folder's name.
std::string delete_vault_by_hand(const std::filesystem::path& data_dir, std::string_view vault_id);

}  // namespace safecore::test
