// File primitives of a vault folder: atomic replacement, whole-file reads,
// signature files, listings of item and version files, moves.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/file_identity.hpp"
#include "base/staged_file.hpp"
#include "base/uuid.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(std::span<const std::uint8_t> bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Creates the missing parent folders, then replaces the file in one step (a
// unique temporary beside it, flushed and renamed over it), so a reader or a
// crash sees the old or the new content, never a part.
VaultResult<void> write_file_atomic(const Path& path, std::span<const std::uint8_t> bytes);
VaultResult<void> write_file_atomic(const Path& path, std::string_view text);
// With the durability given (deferred: the caller syncs the file system).
VaultResult<void> write_file_atomic(const Path& path, std::span<const std::uint8_t> bytes, base::Durability durability);

// Rewrites a file of a staging copy in place, without a temporary or an
// fsync (base::overwrite_staged_file): only for folders nothing reads before
// their owner syncs and commits them, and removes whole on failure.
VaultResult<void> overwrite_staged_file(const Path& path, std::span<const std::uint8_t> bytes);

// As write_file_atomic; gives the identity of the file written.
VaultResult<base::FileIdentity> write_file_atomic_identified(const Path& path, std::span<const std::uint8_t> bytes);

// A replacement of the file written in pieces (base::FileReplacement), its
// missing parent folders created first.
VaultResult<base::FileReplacement> begin_file_replacement(const Path& path);

// The whole file; a missing file is NotFound, any other failure Io.
VaultResult<Bytes> read_file(const Path& path);

// A folder that could not be listed, as the vault's error.
VaultError listing_error(const Path& folder, const std::error_code& ec);

// A file's content with the identity of the very file it was read from.
struct IdentifiedBytes {
  Bytes bytes;
  base::FileIdentity identity;
};
// At most `max_bytes` + 1 bytes are read, so a caller that knows the size
// it wants sees a longer file without reading all of it.
VaultResult<IdentifiedBytes> read_file_identified(const Path& path,
                                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max() - 1);
// The whole file into `out`, whose storage is reused; gives the identity.
VaultResult<base::FileIdentity> read_file_into(const Path& path, std::string& out);

// None when the file does not exist; InvalidData unless it holds exactly 64 bytes.
VaultResult<std::optional<crypto_core::Ed25519Signature>> read_signature_file(const Path& path);

// read_signature_file with the identity of the file read (none when missing).
struct IdentifiedSignature {
  std::optional<crypto_core::Ed25519Signature> signature;
  std::optional<base::FileIdentity> identity;
};
VaultResult<IdentifiedSignature> read_signature_file_identified(const Path& path);

// The id of a name made of a UUID (any standard text form) and ".item".
std::optional<base::Uuid> item_id_from_file_name(std::string_view name);

// Ids of the ".item" files of a folder, in listing order; empty when the
// folder cannot be queried.
VaultResult<std::vector<base::Uuid>> list_item_ids(const Path& folder);
// The ids of a folder's item files, and those of its signature files
// ("<id>.sig") that have no item file beside them; each in the order listed.
struct ItemFileIds {
  std::vector<base::Uuid> items;
  std::vector<base::Uuid> lone_signatures;
};
VaultResult<ItemFileIds> list_item_file_ids(const Path& folder);

// Numbers of the numbered ".item" files of a folder (decimal, an optional
// leading "+", 32 bits), ascending; labelled names are skipped.
VaultResult<std::vector<std::uint32_t>> list_version_numbers(const Path& folder);

// Creates the target's folder, then renames; a missing source is NotFound.
VaultResult<void> move_file(const Path& from, const Path& to);
// As move_file; `renamed` tells whether the file is at `to` now, also when
// a flush after the rename failed (the move then stands, unflushed).
VaultResult<void> move_file(const Path& from, const Path& to, bool& renamed);
// As move_file, but a missing source is success.
VaultResult<void> move_file_if_present(const Path& from, const Path& to);
// Renames within an existing folder without flushing it: for a rename that
// nothing depends on surviving a crash (either name then serves). A missing
// source is NotFound.
VaultResult<void> rename_unflushed(const Path& from, const Path& to);

// Deletes a file; a missing file is NotFound.
VaultResult<void> remove_file(const Path& path);
// Deletes a folder with its contents when it exists.
VaultResult<void> remove_folder_if_present(const Path& folder);

bool vault_exists(const Path& folder);
bool manifest_exists(const Path& folder);
bool path_exists(const Path& path);

// The folder itself, then "items", "trash", "history" and "attachments".
VaultResult<void> create_vault_dirs(const Path& folder);

}  // namespace vault_core
