#include "vault_core/manager/manifest_io.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "base/io_fault.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/manifest_file.hpp"

namespace vault_core::manager {

namespace {

// Above this size a second thread takes the signature step (the check of a
// read, the signing of a write) beside the rest: both go over every byte.
constexpr std::size_t parallel_bytes = 256 * 1024;

// Runs `side` and `main` and gives the outcome of `side`: with many bytes
// both at once, else `main` only after `side` succeeded. Callers use what
// `main` made only when `side` succeeded.
template <class Side, class Main>
VaultResult<void> beside(std::size_t bytes, Side&& side, Main&& main) {
  if (bytes >= parallel_bytes) {
    std::optional<VaultResult<void>> outcome;
    std::optional<std::jthread> worker;
    try {
      worker.emplace([&] { outcome = side(); });
    } catch (const std::system_error&) {
      // No thread to be had: one step after the other.
    }
    if (worker) {
      main();
      worker.reset();
      return std::move(*outcome);
    }
  }
  auto outcome = side();
  if (outcome) main();
  return outcome;
}

VaultResult<ManifestPayload> open_manifest(std::string_view text, const VaultKeys& keys) {
  auto sealed = read_record<crypto_core::EncryptedItemBlob>(text);
  if (!sealed) return std::unexpected(VaultError::serialization(sealed.error()));
  auto plaintext = crypto_core::open_item(*sealed, manifest_seal_id, keys);
  if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()));
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  if (!manifest) return std::unexpected(VaultError::serialization(manifest.error()));
  return std::move(*manifest);
}

}  // namespace

VaultResult<ManifestRead> read_manifest_pair(const VaultManager& vault, const VaultKeys& keys, bool with_digest,
                                             ManifestBuffers& buffers) {
  std::string& text = buffers.file_text;
  auto identity = read_file_into(manifest_path(vault.root()), text);
  if (!identity) return std::unexpected(identity.error());
  auto damaged = [&](VaultError error) {
    return std::unexpected(std::move(error).about(vault_file_subject(vault.root(), "manifest")));
  };
  auto signature = read_signature_file_identified(manifest_sig_path(vault.root()));
  if (!signature) return damaged(signature.error());
  std::optional<VaultResult<ManifestPayload>> opened;
  auto verified = beside(
      text.size(), [&] { return vault.verify_signature(keys, as_bytes(text), signature->signature); },
      [&] { opened = open_manifest(text, keys); });
  if (!verified) return damaged(verified.error());
  if (!*opened) return damaged(opened->error());
  if ((*opened)->schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema((*opened)->schema_version));
  ManifestRead read{std::move(**opened), ManifestStamp{*identity, signature->identity}, std::nullopt};
  if (with_digest) read.digest = manifest_digest(as_bytes(text), signature->signature);
  return read;
}

VaultResult<ManifestWritten> write_manifest_pair(const VaultManager& vault, const VaultKeys& keys,
                                                 const ManifestPayload& manifest, bool with_digest,
                                                 ManifestBuffers& buffers,
                                                 const std::function<VaultResult<void>()>* first) {
  std::string& text = buffers.file_text;
  {
    std::optional<VaultResult<void>> first_outcome;
    {
      std::optional<std::jthread> first_worker;
      // A test that counts this thread's file operations gets them all here.
      if (first != nullptr && base::io_fault::armed_here()) {
        first_outcome = (*first)();
      } else if (first != nullptr) {
        try {
          first_worker.emplace([&] { first_outcome = (*first)(); });
        } catch (const std::system_error&) {
          first_outcome = (*first)();
        }
      }
      // Joined here, on every path: the manifest is sealed meanwhile.
      const base::SecretString& plain = manifest.serialize_cached(buffers.plain);
      auto sealed = crypto_core::seal_item(plain.as_bytes(), manifest_seal_id, keys);
      if (sealed) manifest_file_text(*sealed, text);
      first_worker.reset();
      if (first_outcome && !*first_outcome) return std::unexpected(first_outcome->error());
      if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    }
  }
  Signature signature{};
  std::optional<VaultResult<base::FileIdentity>> written;
  {
    auto guard = vault.signing_key(keys);
    if (!guard) return std::unexpected(guard.error());
    // Signed while the file goes to disk; the signature is written after it.
    (void)beside(
        text.size(),
        [&]() -> VaultResult<void> {
          signature = guard->sign(as_bytes(text));
          return {};
        },
        [&] { written = write_file_atomic_identified(manifest_path(vault.root()), as_bytes(text)); });
  }
  if (!*written) return std::unexpected(written->error());
  auto signed_file =
      write_file_atomic_identified(manifest_sig_path(vault.root()), std::span<const std::uint8_t>(signature));
  if (!signed_file) return std::unexpected(signed_file.error());
  ManifestWritten out{ManifestStamp{**written, *signed_file}, std::nullopt};
  if (with_digest) out.digest = manifest_digest(as_bytes(text), signature);
  return out;
}

std::optional<ContentDigest> digest_on_disk(const Path& root) {
  auto bytes = read_file(manifest_path(root));
  if (!bytes) return std::nullopt;
  auto signature = read_signature_file(manifest_sig_path(root));
  if (!signature) return std::nullopt;
  return manifest_digest(*bytes, *signature);
}

}  // namespace vault_core::manager
