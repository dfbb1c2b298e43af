// The vault's Ed25519 key: unwrapped once per handle, created for a vault
// that never had one, and checked against every signed file that is read.
#include <algorithm>
#include <string_view>

#include "crypto_core/content_digest.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

namespace fs = std::filesystem;

namespace {

// A folder that is missing or cannot be opened sets ec and counts as having no signatures. The
// error_code overloads keep the scan from throwing, and the first match ends it.
bool has_signature_entry(const Path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == signature_suffix) return true;
  return false;
}

// Signatures on disk show that the vault has had a signing key, whatever its
// document says now: such a vault is never treated as one from before signing.
bool vault_has_signatures(const Path& root) {
  // The single manifest signature is the cheapest probe, so it comes before the folder scans.
  if (path_exists(manifest_sig_path(root))) return true;
  if (has_signature_entry(items_dir(root)) || has_signature_entry(trash_dir(root))) return true;
  std::error_code ec;
  // History holds one folder per item, hence the second level. A stray plain file here cannot be
  // opened as a folder and so counts as no signature.
  for (fs::directory_iterator it(history_dir(root), ec), end; !ec && it != end; it.increment(ec))
    if (has_signature_entry(it->path())) return true;
  return false;
}

// A vault whose document lost its wrapped seed (or kept only its public key)
// after it was signed: signing cannot be switched off by editing clear files.
bool signing_was_removed(const VaultDoc& doc, const Path& root) {
  return doc.signing_pubkey.has_value() || vault_has_signatures(root);
}

// Proof runs from the outside in: the bytes parse as a sealed blob, the blob opens under the
// manifest's own seal id, and the payload names the vault these keys belong to. A failure at any
// step means "not genuine", never an error.
bool is_genuine_manifest(const Bytes& bytes, const VaultKeys& keys) {
  auto blob = read_record<crypto_core::EncryptedItemBlob>(as_text(bytes));
  if (!blob) return false;
  auto plaintext = crypto_core::open_item(*blob, manifest_seal_id, keys);
  if (!plaintext) return false;
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  return manifest && manifest->vault_id == vault_uuid(keys);
}

// Decrypting is the last step and its plaintext is dropped; only its success matters. The id comes
// from the caller, who takes it from the file or folder name, so the record is tested against the
// place where it was found.
bool is_genuine_item(const Bytes& bytes, const base::Uuid& id, const VaultKeys& keys) {
  auto record = ItemRecord::deserialize(bytes);
  if (!record || !record_belongs(*record, id, keys)) return false;
  return decrypt_item_record(*record, keys).has_value();
}

// The limit is inclusive: 65536 bytes are still digested, 65537 go straight to the curve check.
constexpr std::size_t digested_bytes_at_most = 64 * 1024;

// A digest of what decides a check's outcome: key, signature and bytes.
VerifiedDigest digest_of_check(const crypto_core::VerifyingKey& key, std::span<const std::uint8_t> data,
                               const Signature& signature) {
  // The label keeps these digests apart from digests of the same bytes made for another purpose.
  // Ed25519 keys and signatures have fixed lengths, 32 and 64 bytes, so with the data last two
  // different triples cannot run together into the same input.
  constexpr std::string_view label = "orbalen-verified-signature-2";
  crypto_core::ContentDigester digester;
  digester.update(label);
  digester.update(key.bytes());
  digester.update(signature);
  digester.update(data);
  return digester.finish();
}

// Only the extension changes, so "7.item" keeps the stem "7" and its signature lies beside it in
// the same folder.
Path signature_path_of(const Path& data_file) {
  Path sig = data_file;
  sig.replace_extension(signature_suffix);
  return sig;
}

}  // namespace

Signature SigningKeyGuard::sign(std::span<const std::uint8_t> data) const { return crypto_core::sign(*key_, data); }

// The key comes from the handle's cache, from the wrapped seed, or from a migration, in that
// order. The returned guard carries the lock, so other threads wait until it is destroyed, and a
// thread that still holds a guard must not call this again.
VaultResult<SigningKeyGuard> VaultManager::signing_key(const VaultKeys& keys) const {
  std::unique_lock lock(locks_->signing_mutex);
  if (locks_->signing_key) return SigningKeyGuard(std::move(lock), *locks_->signing_key);

  auto doc = load_vault_doc(root_);
  if (!doc) return std::unexpected(doc.error());
  // This has to precede the migration, which stamps current_schema_version on the document and
  // would otherwise lower the version of a newer vault.
  if (doc->schema_version > current_schema_version)
    return std::unexpected(VaultError::unsupported_schema(doc->schema_version));
  if (doc->wrapped_signing_seed) {
    auto seed = crypto_core::unwrap_signing_seed(keys, *doc->wrapped_signing_seed);
    if (!seed) return std::unexpected(VaultError::crypto(seed.error()).about(vault_file_subject(root_, "vault.json")));
    locks_->signing_key.emplace(crypto_core::signing_key_from_seed(*seed));
    return SigningKeyGuard(std::move(lock), *locks_->signing_key);
  }
  // Tested before migrating: a document stripped of its seed would otherwise simply be given a new
  // key.
  if (signing_was_removed(*doc, root_)) return std::unexpected(VaultError::signature_invalid());
  // The lock moves along, so signing_mutex stays held throughout and two threads cannot each
  // create a key.
  return migrate_to_signed(keys, std::move(lock));
}

// A vault from before signatures gets its key. The document is written
// first, so a migration cut short leaves a signed vault whose remaining
// files fail their checks (and are repaired by the signature repair), never
// signatures without a stored key. Only files that prove genuine are signed.
VaultResult<SigningKeyGuard> VaultManager::migrate_to_signed(const VaultKeys& keys,
                                                             std::unique_lock<std::mutex> lock) const {
  // Key and wrapped seed are both ready before anything is written, so a failure up to here leaves
  // the vault as it was.
  auto key = crypto_core::generate_signing_seed();
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  auto wrapped = crypto_core::wrap_signing_seed(keys, key->seed());
  if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));

  auto doc = load_vault_doc(root_);
  if (!doc) return std::unexpected(doc.error());
  // Public key and wrapped seed must come from the same key pair, since vault_verifying_key
  // compares the one with the key derived from the other.
  doc->signing_pubkey = key->verifying_key();
  doc->wrapped_signing_seed = *wrapped;
  doc->schema_version = current_schema_version;
  doc->updated_at = time::now_ms(clock());
  if (auto written = VaultDoc::write(*doc, root_); !written) return std::unexpected(written.error());
  {
    // Here verifying_mutex is taken while signing_mutex is held. Code that holds verifying_mutex
    // must therefore not ask for the signing key, or the two could deadlock.
    std::lock_guard verifying(locks_->verifying_mutex);
    locks_->verifying_key = key->verifying_key();
  }

  // A missing id stands for the manifest. Content that is not genuine counts as done, so one bad
  // file does not stop the migration, while a read or write error does.
  auto sign_one = [&](const Path& file, const std::optional<base::Uuid>& id) -> VaultResult<void> {
    auto signature = sign_file_if_genuine(keys, file, id, *key);
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return {};
    return write_file_atomic(signature_path_of(file), std::span<const std::uint8_t>(**signature));
  };

  if (manifest_exists(root_))
    if (auto signed_manifest = sign_one(manifest_path(root_), std::nullopt); !signed_manifest)
      return std::unexpected(signed_manifest.error());
  for (const Path& folder : {items_dir(root_), trash_dir(root_)}) {
    auto ids = list_item_ids(folder);
    if (!ids) return std::unexpected(ids.error());
    for (const auto& id : *ids)
      if (auto done = sign_one(folder / (id.to_string() + std::string(item_suffix)), id); !done)
        return std::unexpected(done.error());
  }
  if (path_exists(history_dir(root_))) {
    std::error_code ec;
    fs::directory_iterator it(history_dir(root_), ec);
    if (ec) return std::unexpected(VaultError::io("list folder " + history_dir(root_).string() + ": " + ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // The folder name supplies the id its versions are checked against; names that are not UUIDs
      // are passed over.
      auto id = base::parse_uuid(it->path().filename().string());
      if (!id) continue;
      auto versions = list_version_numbers(it->path());
      if (!versions) return std::unexpected(versions.error());
      for (auto n : *versions)
        if (auto done = sign_one(history_version_path(root_, *id, n), *id); !done) return std::unexpected(done.error());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if
    // finished. Only ec tells a complete listing from a broken one.
    if (ec) return std::unexpected(VaultError::io("list folder " + history_dir(root_).string() + ": " + ec.message()));
  }

  // Cached last. After an error above, the next signing_key call finds the seed in the document
  // and unwraps it instead of creating a second key.
  locks_->signing_key.emplace(std::move(*key));
  return SigningKeyGuard(std::move(lock), *locks_->signing_key);
}

// The signature of a legacy file, or none when its content does not prove
// genuine (it then stays unsigned and fails every later check).
VaultResult<std::optional<Signature>> VaultManager::sign_file_if_genuine(const VaultKeys& keys, const Path& file,
                                                                         const std::optional<base::Uuid>& id,
                                                                         const crypto_core::SigningKey& key) const {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  const bool genuine = id ? is_genuine_item(*bytes, *id, keys) : is_genuine_manifest(*bytes, keys);
  if (!genuine) return std::optional<Signature>{};
  return std::optional<Signature>(crypto_core::sign(key, *bytes));
}

VaultResult<std::optional<Signature>> VaultUpkeep::sign_arriving_item(const VaultKeys& keys, const base::Uuid& id,
                                                                      std::span<const std::uint8_t> bytes) const {
  auto doc = load_vault_doc(root_);
  if (!doc) return std::unexpected(doc.error());
  // Leaving here keeps signing_key from starting a migration just because an item arrived.
  if (!doc->wrapped_signing_seed) return std::optional<Signature>{};
  // Unlike in the migration, content that does not prove genuine is an error here, so the caller
  // never gets a signature for it.
  if (!is_genuine_item(Bytes(bytes.begin(), bytes.end()), id, keys)) return std::unexpected(VaultError::corrupted());
  auto guard = vault_.signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  return std::optional<Signature>(guard->sign(bytes));
}

VaultResult<void> VaultManager::verify_signature(const VaultKeys& keys, std::span<const std::uint8_t> data,
                                                 const std::optional<Signature>& signature) const {
  auto checked = checked_signature(keys, data, signature);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

// It has its own mutex, so checks do not wait for a signer holding a guard. The lock spans load
// and unwrap, so concurrent first callers do that work once.
VaultResult<std::optional<crypto_core::VerifyingKey>> VaultManager::vault_verifying_key(const VaultKeys& keys) const {
  std::lock_guard lock(locks_->verifying_mutex);
  if (locks_->verifying_key) return locks_->verifying_key;
  auto doc = load_vault_doc(root_);
  if (!doc) return std::unexpected(doc.error());
  // The answer "no key yet" is not cached, so a later call reads the document again and notices a
  // key created since.
  if (!doc->wrapped_signing_seed) {
    if (signing_was_removed(*doc, root_)) return std::unexpected(VaultError::signature_invalid());
    return std::nullopt;  // a vault from before signatures: nothing to check yet
  }
  auto seed = crypto_core::unwrap_signing_seed(keys, *doc->wrapped_signing_seed);
  if (!seed) return std::unexpected(VaultError::crypto(seed.error()).about(vault_file_subject(root_, "vault.json")));
  // The key used for checks is derived from the wrapped seed. The public key in the clear document
  // is only compared with it, so editing that field cannot choose the key; a document without the
  // field is accepted.
  const auto derived = crypto_core::signing_key_from_seed(*seed).verifying_key();
  if (doc->signing_pubkey && !(*doc->signing_pubkey == derived))
    return std::unexpected(VaultError::signature_invalid().about(vault_file_subject(root_, "vault.json")));
  locks_->verifying_key = derived;
  return derived;
}

// An error means the check failed. An empty optional is still a pass, either because the vault has
// no key yet or because the data was too large to digest; callers must not read it as a failure.
VaultResult<std::optional<VerifiedDigest>> VaultManager::checked_signature(
    const VaultKeys& keys, std::span<const std::uint8_t> data, const std::optional<Signature>& signature) const {
  auto key = vault_verifying_key(keys);
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::optional<VerifiedDigest>{};
  const std::optional<crypto_core::VerifyingKey>& verifying = *key;
  // Once the vault has a key, an absent signature counts the same as a wrong one.
  if (!signature) return std::unexpected(VaultError::signature_invalid());
  // Hashing a large file (the manifest) costs about what checking it does.
  if (data.size() > digested_bytes_at_most) {
    if (!crypto_core::verify_signature(*verifying, data, *signature))
      return std::unexpected(VaultError::signature_invalid());
    return std::optional<VerifiedDigest>{};
  }
  const VerifiedDigest digest = digest_of_check(*verifying, data, *signature);
  // A known digest means this very key, signature and data passed before. A change to any of the
  // three gives another digest and a full check.
  if (locks_->verified.knows(digest)) return digest;
  // Counted before the outcome is known, so failed checks are included; those on large data above
  // are not. Relaxed order is enough for a plain counter that guards no other data.
  locks_->curve_checks.fetch_add(1, std::memory_order_relaxed);
  if (!crypto_core::verify_signature(*verifying, data, *signature))
    return std::unexpected(VaultError::signature_invalid());
  // Added only after success, so a failing file is checked anew each time.
  locks_->verified.add(std::span(&digest, 1));
  return digest;
}

// What is added here later passes without a curve check, so callers must hand in only digests of
// checks that succeeded.
void VaultManager::remember_verified(std::span<const VerifiedDigest> digests) const { locks_->verified.add(digests); }

std::uint64_t VaultManager::curve_checks_made() const noexcept {
  return locks_->curve_checks.load(std::memory_order_relaxed);
}

}  // namespace vault_core::manager
