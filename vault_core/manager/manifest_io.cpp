#include "vault_core/manager/manifest_io.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "crypto_core/item.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/file_changes.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/manifest_file.hpp"
#include "vault_core/store/manifest_log.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

namespace {

// Above this size a second thread checks the signature of a read beside
// the rest: both go over every byte.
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

// Whether the sealed text's signature was checked, with the vault's own
// key, before it is opened: its plaintext may then be read beside the tag.
enum class SignatureChecked : bool { not_yet, before };

// The plaintext opened is left in `spent`. A read beside the tag is kept
// only once the tag matched.
VaultResult<ManifestPayload> open_sealed_manifest(const crypto_core::EncryptedItemBlob& sealed, const VaultKeys& keys,
                                                  base::SecretBytes room, List<ItemMetadata> entries_room,
                                                  SpentManifestRead& spent, SignatureChecked signature) {
  std::optional<std::expected<ManifestPayload, base::json::JsonError>> read;
  const crypto_core::PlaintextReader reader = [&read, &entries_room](std::span<const std::uint8_t> plaintext) {
    read = ManifestPayload::deserialize(plaintext, std::move(entries_room));
  };
  auto plaintext = crypto_core::open_item(sealed, manifest_seal_id, keys, std::move(room),
                                          signature == SignatureChecked::before ? &reader : nullptr);
  if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()));
  if (!read) read = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  spent.plaintext = std::move(*plaintext);
  if (!*read) return std::unexpected(VaultError::serialization(read->error()));
  return std::move(**read);
}

// The sealed text and its plaintext are left in `spent`.
VaultResult<ManifestPayload> open_manifest(std::string_view text, const VaultKeys& keys, SpentManifestRead& spent) {
  auto sealed = read_record<crypto_core::EncryptedItemBlob>(text);
  if (!sealed) return std::unexpected(VaultError::serialization(sealed.error()));
  // The signature is checked beside the open.
  auto opened = open_sealed_manifest(*sealed, keys, {}, {}, spent, SignatureChecked::not_yet);
  spent.sealed = std::move(*sealed);
  return opened;
}

// A preread holds while both files are still the ones it read and the key
// it checked with is the one the vault's keys unwrap. Anything else (a
// changed file, a failure to open) leaves the load to read the pair itself.
// What it opened is left in `spent`.
std::optional<ManifestRead> take_preread(const VaultManager& vault, const VaultKeys& keys, ManifestPreread& preread,
                                         SpentManifestRead& spent) {
  auto key = vault.vault_verifying_key(keys);
  if (!key || !*key || !(**key == preread.checked_with)) return std::nullopt;
  if (current_manifest_stamp(vault.root()) != preread.stamp) return std::nullopt;
  // The preread checked the signature with the key just found to be the vault's.
  auto opened = open_sealed_manifest(preread.sealed, keys, std::move(preread.plaintext_room),
                                     std::move(preread.entries_room), spent, SignatureChecked::before);
  spent.sealed = std::move(preread.sealed);
  if (!opened || opened->schema_version > current_schema_version) return std::nullopt;
  return ManifestRead{std::move(*opened), preread.stamp, std::nullopt, preread.seen_at_ns};
}

// Applies the change log that extends the manifest with this signature.
VaultResult<void> apply_log(const VaultManager& vault, const VaultKeys& keys,
                            const std::optional<crypto_core::Ed25519Signature>& signature, bool with_digest,
                            ManifestRead& read) {
  if (with_digest) read.log_digest = log_digest_on_disk(vault.root());
  auto key = vault.vault_verifying_key(keys);
  if (!key) return std::unexpected(key.error());
  // A vault from before signatures has no log: nothing it could extend is vouched for.
  if (!signature || !*key) {
    read.stamp.log = base::file_identity(manifest_log_path(vault.root()));
    return {};
  }
  auto log = read_manifest_log(vault.root(), *signature, **key, keys);
  if (!log) return std::unexpected(std::move(log.error()).about(vault_file_subject(vault.root(), "manifest log")));
  apply_changes(read.manifest, log->changes);
  read.stamp.log = log->end.file;
  read.log_end = std::move(log->end);
  return {};
}

}  // namespace

std::optional<ManifestPreread> preread_manifest(const Path& root) {
  // Before anything is read, as the index's own watches start.
  FolderWatch items_watch;
  FolderWatch trash_watch;
  items_watch.watch(items_dir(root));
  trash_watch.watch(trash_dir(root));
  const std::int64_t seen_at = base::file_clock_now_ns();
  auto doc = load_vault_doc(root);
  if (!doc || !doc->signing_pubkey || !doc->wrapped_signing_seed) return std::nullopt;
  std::string text;
  auto identity = read_file_into(manifest_path(root), text);
  if (!identity) return std::nullopt;
  auto signature = read_signature_file_identified(manifest_sig_path(root));
  if (!signature || !signature->signature) return std::nullopt;
  std::optional<std::expected<crypto_core::EncryptedItemBlob, base::json::JsonError>> sealed;
  auto verified = beside(
      text.size(),
      [&]() -> VaultResult<void> {
        if (!crypto_core::verify_signature(*doc->signing_pubkey, as_bytes(text), *signature->signature))
          return std::unexpected(VaultError::signature_invalid());
        return {};
      },
      [&] { sealed = read_record<crypto_core::EncryptedItemBlob>(text); });
  if (!verified || !*sealed) return std::nullopt;
  return ManifestPreread{std::move(**sealed),
                         ManifestStamp{*identity, signature->identity, base::file_identity(manifest_log_path(root))},
                         *signature->signature,
                         *doc->signing_pubkey,
                         seen_at,
                         std::move(items_watch),
                         std::move(trash_watch),
                         base::SecretBytes{},
                         List<ItemMetadata>{}};
}

// At 100,000 items the plaintext's 42 MB, made after the key derivation,
// took as long to touch as their decryption; its entries' list (25 MB) was
// made and touched after the decryption, in 6-11 ms.
void make_read_room(ManifestPreread& preread) {
  const std::size_t sealed_bytes = preread.sealed.blob.ciphertext.size();
  if (sealed_bytes <= crypto_core::xchacha_tag_size) return;
  const std::size_t plaintext_bytes = sealed_bytes - crypto_core::xchacha_tag_size;
  preread.plaintext_room = base::SecretBytes(plaintext_bytes);
  preread.entries_room = ManifestPayload::entries_room(plaintext_bytes);
}

VaultResult<ManifestRead> read_manifest_pair(const VaultManager& vault, const VaultKeys& keys, bool with_digest,
                                             ManifestBuffers& buffers, std::optional<ManifestPreread> preread) {
  if (preread)
    if (auto taken = take_preread(vault, keys, *preread, buffers.spent)) {
      if (auto applied = apply_log(vault, keys, preread->signature, with_digest, *taken); !applied)
        return std::unexpected(applied.error());
      return std::move(*taken);
    }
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
      [&] { opened = open_manifest(text, keys, buffers.spent); });
  if (!verified) return damaged(verified.error());
  if (!*opened) return damaged(opened->error());
  if ((*opened)->schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema((*opened)->schema_version));
  ManifestRead read{std::move(**opened), ManifestStamp{*identity, signature->identity}, std::nullopt, std::nullopt};
  if (with_digest) read.digest = manifest_digest(as_bytes(text), signature->signature);
  // Opened, the file's text is no more use: its room (more than the entries
  // it opened to) goes back with the rest the read spent, rather than sit
  // beside them until the next write.
  buffers.spent.file_text.swap(text);
  if (auto applied = apply_log(vault, keys, signature->signature, with_digest, read); !applied)
    return std::unexpected(applied.error());
  return read;
}

VaultResult<ManifestWritten> write_manifest_pair(const VaultManager& vault, const VaultKeys& keys,
                                                 const ManifestPayload& manifest, bool with_digest,
                                                 ManifestBuffers& buffers,
                                                 const std::function<VaultResult<void>()>* first) {
  // A copy of the key, so that `first` (which signs its own files) never waits for the guard.
  std::optional<crypto_core::SigningKey> key;
  {
    auto guard = vault.signing_key(keys);
    if (!guard) return std::unexpected(guard.error());
    key.emplace(guard->key().clone());
  }
  // The pair ends as it was when either file cannot be written: the previous
  // manifest is kept aside until its new signature is in place.
  FileChanges changes;
  if (auto kept = changes.protect(manifest_path(vault.root())); !kept) return std::unexpected(kept.error());
  // Made as it is sealed: only the entries that changed are written before the pass starts.
  ManifestTextMaker maker(manifest, buffers.plain);
  const PlaintextUnderway plain{maker.size(), [&maker](std::size_t end) noexcept { return maker.up_to(end); }};
  // The text last read is stale now: its room goes back rather than sit beside the write.
  std::string().swap(buffers.file_text);
  std::optional<ManifestDigester> digester;
  if (with_digest) digester.emplace();
  const TextReader digest_piece = [&digester](std::span<const std::uint8_t> piece) { digester->update(piece); };
  auto written = write_manifest_in_one_pass(vault.root(), plain, manifest_seal_id, keys, *key,
                                            digester ? &digest_piece : nullptr, first);
  if (!written) return std::unexpected(written.error());
  auto signed_file =
      write_file_atomic_identified(manifest_sig_path(vault.root()), std::span<const std::uint8_t>(written->signature));
  if (!signed_file) return std::unexpected(signed_file.error());
  changes.keep();
  // A log beside it extends the manifest it replaced: it stays, stale, until
  // the next change starts a new one (or the pair is taken back to that one).
  const auto log_file = base::file_identity(manifest_log_path(vault.root()));
  ManifestWritten out{ManifestStamp{written->file, *signed_file, log_file}, std::nullopt,
                      fresh_log_end(written->signature)};
  out.log_end.file = log_file;
  if (with_digest) {
    out.digest = digester->finish(written->signature);
    out.log_digest = log_digest_on_disk(vault.root());
  }
  return out;
}

ContentDigest log_digest_on_disk(const Path& root) {
  auto bytes = read_file(manifest_log_path(root));
  return bytes ? log_digest(*bytes) : ContentDigest{};
}

std::optional<ContentDigest> digest_on_disk(const Path& root) {
  auto bytes = read_file(manifest_path(root));
  if (!bytes) return std::nullopt;
  auto signature = read_signature_file(manifest_sig_path(root));
  if (!signature) return std::nullopt;
  return manifest_digest(*bytes, *signature);
}

}  // namespace vault_core::manager
