// The sealed manifest file.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "base/file_identity.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/signing.hpp"

#include "crypto_core/records.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {

// The text of "manifest.enc", the sealed manifest as compact JSON, in place
// of what `out` held (its storage reused).
void manifest_file_text(const crypto_core::EncryptedItemBlob& sealed, std::string& out);

// What writing the manifest in one pass gave: the identity of the file put
// in place and the signature of its text, for the caller to store beside it.
struct SignedManifestFile {
  base::FileIdentity file;
  crypto_core::Ed25519Signature signature;
};

// A plaintext whose size is known before all of its bytes are: up_to(end)
// gives its first `end` bytes, made that far if need be, and never throws.
struct PlaintextUnderway {
  std::size_t size = 0;
  std::function<std::span<const std::uint8_t>(std::size_t end)> up_to;
};

// Takes the pieces of a text in order, as it is made.
using TextReader = std::function<void(std::span<const std::uint8_t> piece)>;

// Seals `plain` under `seal_id` and puts the sealed record's text (exactly
// manifest_file_text's) in place as "manifest.enc" while signing it. For a
// manifest of megabytes every step is a pass over all its bytes, so they go
// piece by piece side by side: sealing and text here, the signature's hash
// and the file's write on threads of their own. The text is never held
// whole, only its last few pieces; `also_read` (when given) is handed each
// piece beside the hash. `before_commit` (when given) runs beside it all and
// must succeed before the file is put in place; on any failure the file
// stays as it was. The plaintext is taken as it is made, so its making
// overlaps the rest too.
VaultResult<SignedManifestFile> write_manifest_in_one_pass(const Path& folder, const PlaintextUnderway& plain,
                                                           const crypto_core::RawId& seal_id,
                                                           const crypto_core::VaultKeys& keys,
                                                           const crypto_core::SigningKey& signing_key,
                                                           const TextReader* also_read,
                                                           const std::function<VaultResult<void>()>* before_commit);

}  // namespace vault_core
