// The manifest pair on disk ("manifest.enc" and its signature "manifest.sig")
// as the vault handle reads and writes it for its index. A large file's
// signature is checked beside the rest of a read, and made while it is
// written; both reuse the index's buffers, so a vault of many items costs no
// fresh memory per read or write.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "vault_core/manager/session_index.hpp"

namespace vault_core::manager {

struct ManifestRead {
  ManifestPayload manifest;
  ManifestStamp stamp;
  std::optional<ContentDigest> digest;         // only when asked
  std::optional<std::int64_t> read_before_ns;  // from a preread: the file clock before it
  std::optional<ManifestLogEnd> log_end{};     // none: the manifest has no signature to extend
  ContentDigest log_digest{};                  // only when the digest was asked
};
// The manifest as the disk holds it, signature checked, its change log
// applied, with the identities of the files read. A preread is taken instead when it still holds.
VaultResult<ManifestRead> read_manifest_pair(const VaultManager& vault, const VaultKeys& keys, bool with_digest,
                                             ManifestBuffers& buffers, std::optional<ManifestPreread> preread = {});

// The pair read and checked ahead of the keys; none when anything is amiss
// (the load then reads the pair itself, and says what).
std::optional<ManifestPreread> preread_manifest(const Path& root);
// Gives a preread room for its plaintext and its entries, touched now: done
// once the password is in and the keys are being derived, not while locked,
// where it would hold more again than the preread itself.
void make_read_room(ManifestPreread& preread);

struct ManifestWritten {
  ManifestStamp stamp;
  std::optional<ContentDigest> digest;  // only when asked
  ManifestLogEnd log_end;               // a log the new manifest has none of yet
  ContentDigest log_digest{};           // only when the digest was asked
};
// Seals, writes and signs the manifest: the file first, then its signature,
// each replaced atomically and durably. `first`, when given, runs on a
// thread of its own while the manifest is sealed and written, and must
// succeed before the new file is put in place.
VaultResult<ManifestWritten> write_manifest_pair(const VaultManager& vault, const VaultKeys& keys,
                                                 const ManifestPayload& manifest, bool with_digest,
                                                 ManifestBuffers& buffers,
                                                 const std::function<VaultResult<void>()>* first = nullptr);

// The digest of what the two files hold now; none when either cannot be read.
std::optional<ContentDigest> digest_on_disk(const Path& root);
// The digest of the change log as it is now (all zero: none).
ContentDigest log_digest_on_disk(const Path& root);

}  // namespace vault_core::manager
