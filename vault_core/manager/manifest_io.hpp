// The manifest pair on disk ("manifest.enc" and its signature "manifest.sig")
// as the vault handle reads and writes it for its index. Both directions run
// the signature step on a second thread beside the rest when the file is
// large, and reuse the index's buffers, so a vault of many items costs no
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
  std::optional<ContentDigest> digest;  // only when asked
};
// The manifest as the disk holds it, signature checked, with the identities
// of the two files read.
VaultResult<ManifestRead> read_manifest_pair(const VaultManager& vault, const VaultKeys& keys, bool with_digest,
                                             ManifestBuffers& buffers);

struct ManifestWritten {
  ManifestStamp stamp;
  std::optional<ContentDigest> digest;  // only when asked
};
// Seals, writes and signs the manifest: the file first, then its signature,
// each replaced atomically and durably. `first`, when given, runs on a
// thread of its own while the manifest is sealed and must succeed before
// either file is written.
VaultResult<ManifestWritten> write_manifest_pair(const VaultManager& vault, const VaultKeys& keys,
                                                 const ManifestPayload& manifest, bool with_digest,
                                                 ManifestBuffers& buffers,
                                                 const std::function<VaultResult<void>()>* first = nullptr);

// The digest of what the two files hold now; none when either cannot be read.
std::optional<ContentDigest> digest_on_disk(const Path& root);

}  // namespace vault_core::manager
