/*
 * Re-encrypts a vault's files from old keys to new ones and then checks the result. Both
 * rekey_vault and rekey_vault_into hand the work to rekey_files; the RekeyFolders they pass
 * decides whether files are overwritten where they are or written to a staging folder. rekey_files
 * makes a new signing key, goes through the item files, then the attachments, manifest and other
 * sealed files, and writes the vault document last. Sources are found under from(), results go
 * under to(), and one RekeyReport collects the counts. verify_rekeyed_vault is a separate pass to
 * run afterwards, with the new keys alone.
 */
#include "vault_core/manager/rekey.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/staged_file.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/manager/in_order.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/store/manifest_log.hpp"

namespace vault_core {

namespace fs = std::filesystem;

namespace {

// The rekey writes only into a staging folder that its caller syncs once and
// removes whole on a failure, so the thousands of files it rewrites are
// written there directly (rewrite_in_copy): no fsync, temporary or rename of
// their own.
VaultResult<void> rewrite_in_copy(const Path& file, std::span<const std::uint8_t> bytes) {
  return overwrite_staged_file(file, bytes);
}

// Where the rekey reads and where it writes: one folder rewritten in place,
// or a live folder and the fresh staging folder that takes its rewritten files.
class RekeyFolders {
 public:
  // The two paths are compared as text, not as places on disk, so two spellings of one folder
  // would count as a staging run. rekey_vault passes the same Path twice to get the in-place mode.
  RekeyFolders(const Path& from, const Path& to) : from_(from), to_(to), in_place_(from == to) {}
  const Path& from() const { return from_; }
  const Path& to() const { return to_; }
  bool in_place() const { return in_place_; }
  // Keeps a file's place below the folder: with from "/v" and to "/s", "/v/items/a.item" becomes
  // "/s/items/a.item". The source file must lie below from().
  Path target_of(const Path& source_file) const {
    return in_place_ ? source_file : to_ / source_file.lexically_relative(from_);
  }

 private:
  // References, not copies: the paths must outlive this object. Both callers build it as a
  // temporary from their own parameters, which last for the whole rekey_files call.
  const Path& from_;
  const Path& to_;
  bool in_place_;
};

// Appends to `found` in directory order and recurses into subfolders with the same vector;
// collect_files_with_extension sorts once at the end. On an error `found` may be partly filled,
// and the caller drops it.
VaultResult<void> collect_into(const Path& folder, std::string_view extension, std::vector<Path>& found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(listing_error(folder, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(listing_error(folder, ec));
    std::error_code status_ec;
    // symlink_status describes the link itself, so a link is neither a folder nor a regular file
    // here. Links to files are skipped too, and a link back to a parent folder cannot cause
    // endless recursion.
    const auto status = it->symlink_status(status_ec);
    if (status_ec) return std::unexpected(listing_error(it->path(), status_ec));
    if (fs::is_directory(status)) {
      if (auto deeper = collect_into(it->path(), extension, found); !deeper) return deeper;
      continue;
    }
    if (!fs::is_regular_file(status)) continue;
    const std::string name = it->path().filename().string();
    // Only the last dot counts: "a.b.item" matches "item", while "a.item.tmp" does not. A name
    // without a dot never matches.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && std::string_view(name).substr(dot + 1) == extension) found.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it can run. Without this check a listing cut short would pass for a complete one.
  if (ec) return std::unexpected(listing_error(folder, ec));
  return {};
}

// A read error is passed on as it is, while text that does not parse as a blob becomes a
// serialization error. Nothing is decrypted here.
VaultResult<crypto_core::EncryptedItemBlob> read_blob_file(const Path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto blob = blob_from_json(as_text(*bytes));
  if (!blob) return std::unexpected(VaultError::serialization(blob.error()));
  return std::move(*blob);
}

// Re-seals one file holding a bare sealed blob; gives the bytes written.
VaultResult<std::string> reseal_blob_file(const Path& path, const Path& target, const crypto_core::RawId& id,
                                          const crypto_core::VaultKeys& old_keys,
                                          const crypto_core::VaultKeys& new_keys) {
  // The source is read in full before the target is written, so both may be the same file. An
  // error in opening or sealing returns before anything is written.
  auto blob = read_blob_file(path);
  if (!blob) return std::unexpected(blob.error());
  auto resealed = reseal_blob(old_keys, *blob, id, new_keys);
  if (!resealed) return std::unexpected(resealed.error());
  std::string bytes = blob_to_compact_json(*resealed);
  if (auto written = rewrite_in_copy(target, as_bytes(bytes)); !written) return std::unexpected(written.error());
  // Handed back so that a caller can sign exactly what is on disk without reading it again; the
  // manifest needs this, the attachments ignore it.
  return bytes;
}

// The change log beside the manifest, when one extends it; none otherwise.
VaultResult<std::vector<ManifestChange>> manifest_log_changes(const Path& folder,
                                                              const crypto_core::VaultKeys& old_keys) {
  std::vector<ManifestChange> none;
  if (!path_exists(manifest_log_path(folder))) return none;
  auto signature = read_signature_file(manifest_sig_path(folder));
  if (!signature) return std::unexpected(signature.error());
  // Loaded from the folder again rather than taken from rekey_files, whose copy in memory may
  // already hold the new public key. The log has to be read with the old signature and the old
  // public key, which the document on disk still names because it is rewritten last.
  auto doc = load_vault_doc(folder);
  if (!doc) return std::unexpected(doc.error());
  // Without a manifest signature or a public key there is nothing to read the log against, so it
  // counts as having no changes.
  if (!*signature || !doc->signing_pubkey) return none;
  auto log = read_manifest_log(folder, **signature, *doc->signing_pubkey, old_keys);
  if (!log) return std::unexpected(log.error());
  return std::move(log->changes);
}

// Re-seals the manifest with its change log folded in (the new signature
// leaves that log stale); gives the bytes written.
VaultResult<std::string> reseal_manifest_file(const Path& folder, const Path& target,
                                              const crypto_core::VaultKeys& old_keys,
                                              const crypto_core::VaultKeys& new_keys) {
  // Has to run before the manifest or its signature is rewritten, since the log is read against
  // the signature still on disk.
  auto changes = manifest_log_changes(folder, old_keys);
  if (!changes) return std::unexpected(changes.error());
  // With no changes to fold in, the manifest's plaintext is sealed again byte for byte and never
  // parsed. The longer way below is needed only when the content itself changes.
  if (changes->empty())
    return reseal_blob_file(manifest_path(folder), target, manager::manifest_seal_id, old_keys, new_keys);
  auto blob = read_blob_file(manifest_path(folder));
  if (!blob) return std::unexpected(blob.error());
  auto plain = crypto_core::open_item(*blob, manager::manifest_seal_id, old_keys);
  if (!plain) return std::unexpected(VaultError::crypto(plain.error()));
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plain->data(), plain->size()));
  if (!manifest) return std::unexpected(VaultError::serialization(manifest.error()));
  apply_changes(*manifest, *changes);
  const base::SecretString text = manifest->serialize();
  auto sealed = crypto_core::seal_item(text.as_bytes(), manager::manifest_seal_id, new_keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  std::string bytes = blob_to_compact_json(*sealed);
  if (auto written = rewrite_in_copy(target, as_bytes(bytes)); !written) return std::unexpected(written.error());
  return bytes;
}

// Replaces the extension instead of adding one: "a.item" gives "a.sig", not "a.item.sig". The
// result is only a path; callers check whether the file exists.
Path signature_beside(const Path& data_file) {
  Path sig_file = data_file;
  sig_file.replace_extension("sig");
  return sig_file;
}

// An item file re-sealed under the new keys, with its new signature when it
// had one and signing is on.
struct RekeyedRecord {
  std::string bytes;
  std::optional<crypto_core::Ed25519Signature> signature;
};

// Reads only: what the rekey writes for one item file.
VaultResult<RekeyedRecord> rekey_record(const Path& file, const crypto_core::VaultKeys& old_keys,
                                        const crypto_core::VaultKeys& new_keys, const crypto_core::SigningKey* signer) {
  auto bytes = read_file(file);
  if (!bytes) return std::unexpected(bytes.error());
  auto record = ItemRecord::deserialize(*bytes);
  if (!record) return std::unexpected(VaultError::serialization(record.error()));
  // The id comes from the record itself, not from the file name as it does for attachments. Only
  // the sealed blob is replaced; the record's other fields are serialized again with the values
  // they were read with.
  auto resealed = reseal_blob(old_keys, record->encrypted_blob, record->id.bytes, new_keys);
  if (!resealed) return std::unexpected(resealed.error());
  record->encrypted_blob = std::move(*resealed);
  RekeyedRecord rekeyed{record->serialize_compact(), std::nullopt};
  // Signs the serialized text that the store step later writes, so the two must stay the same
  // bytes. A record that had no ".sig" does not gain one, even with signing on.
  if (signer != nullptr && path_exists(signature_beside(file)))
    rekeyed.signature = crypto_core::sign(*signer, as_bytes(rekeyed.bytes));
  return rekeyed;
}

// An attachment's file name is the id its blob is sealed under, so the blob cannot be opened
// without it. A ".blob" file whose stem is not a uuid therefore stops the whole rekey or check
// with an error.
VaultResult<base::Uuid> attachment_id_of(const Path& blob_file) {
  auto id = base::parse_uuid(blob_file.stem().string());
  if (!id) return std::unexpected(VaultError::invalid_argument("rekey: attachment name is not a uuid"));
  return *id;
}

VaultResult<void> resign_file(const crypto_core::SigningKey* signing_key, const Path& data_file,
                              const Path& target_file, std::span<const std::uint8_t> bytes, RekeyReport& report) {
  if (signing_key == nullptr) return {};
  // Looks beside the source, not the target: a fresh staging folder has no signature there yet,
  // and checking the target would leave the file unsigned. A missing signature is no error and is
  // not counted.
  if (!path_exists(signature_beside(data_file))) return {};
  const auto signature = crypto_core::sign(*signing_key, bytes);
  if (auto written = rewrite_in_copy(signature_beside(target_file), std::span<const std::uint8_t>(signature)); !written)
    return written;
  ++report.signatures;
  return {};
}

}  // namespace

VaultResult<std::vector<Path>> collect_files_with_extension(const Path& folder, std::string_view extension) {
  std::vector<Path> found;
  std::error_code ec;
  // A folder that does not exist gives an empty list, not an error, so a vault without, say, a
  // trash folder or attachments goes through the callers' loops with nothing to do.
  if (!fs::is_directory(folder, ec) || ec) return found;
  if (auto collected = collect_into(folder, extension, found); !collected) return std::unexpected(collected.error());
  // Directory order is unspecified, so sorting gives callers the same sequence on every run over
  // the same files.
  std::sort(found.begin(), found.end());
  return found;
}

VaultResult<crypto_core::EncryptedItemBlob> reseal_blob(const crypto_core::VaultKeys& old_keys,
                                                        const crypto_core::EncryptedItemBlob& blob,
                                                        const crypto_core::RawId& id,
                                                        const crypto_core::VaultKeys& new_keys) {
  // The plaintext exists only in memory between the two calls. The same id must be given to both,
  // as later readers open the blob with the id they know the item by.
  auto plaintext = crypto_core::open_item(blob, id, old_keys);
  if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()));
  auto sealed = crypto_core::seal_item(*plaintext, id, new_keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

VaultResult<void> resign_rewritten_file(const crypto_core::SigningKey* signing_key, const Path& data_file,
                                        std::span<const std::uint8_t> bytes, RekeyReport& report) {
  // The same path serves as source and target, so the signature that is looked for is also the one
  // overwritten.
  return resign_file(signing_key, data_file, data_file, bytes, report);
}

}  // namespace vault_core

namespace vault_core::manager {

namespace {

// Splits the work for one kind of item folder into a prepare step that only reads, decrypts and
// signs, and a store step that writes. Each index touches just its own item file and the signature
// beside it, so different indexes do not depend on each other.
VaultResult<void> rekey_item_files(const RekeyFolders& folders, std::string_view kind,
                                   const crypto_core::VaultKeys& old_keys, const crypto_core::VaultKeys& new_keys,
                                   const crypto_core::SigningKey* signer, RekeyReport& report) {
  auto files = collect_files_with_extension(folders.from() / kind, "item");
  if (!files) return std::unexpected(files.error());
  // Atomic because the store step may run on several threads at once; the plain counters in the
  // report could lose updates there.
  std::atomic<std::uint32_t> items{0};
  std::atomic<std::uint32_t> signatures{0};
  auto prepare = [&](std::size_t i) { return rekey_record((*files)[i], old_keys, new_keys, signer); };
  auto store = [&](std::size_t i, RekeyedRecord& record) -> VaultResult<void> {
    const Path file = folders.target_of((*files)[i]);
    if (auto written = rewrite_in_copy(file, as_bytes(record.bytes)); !written) return written;
    // Set only when the source had a signature and signing is on. It is written after the item it
    // covers and counted once that write has succeeded.
    if (record.signature) {
      if (auto written = rewrite_in_copy(signature_beside(file), std::span<const std::uint8_t>(*record.signature));
          !written)
        return written;
      ++signatures;
    }
    ++items;
    return {};
  };
  // Into a fresh copy the files are written side by side: creating thousands
  // of files costs more than sealing them.
  auto done = folders.in_place() ? prepare_ahead_store_in_order<RekeyedRecord>(files->size(), prepare, store)
                                 : prepare_and_store_at_once(files->size(), prepare, store);
  // Added only after the call above has returned, when the store steps are over. On a failure the
  // counts are added as well, but rekey_files then returns the error and drops the report.
  report.items += items;
  report.signatures += signatures;
  return done;
}

// The attachments, the manifest (re-signed), the AI access log and the
// caller's sealed files.
VaultResult<void> rekey_sealed_files(const RekeyFolders& folders, const crypto_core::VaultKeys& old_keys,
                                     const crypto_core::VaultKeys& new_keys, const crypto_core::SigningKey* signer,
                                     std::span<const SealedVaultFile> caller_files, RekeyReport& report) {
  auto blobs = collect_files_with_extension(attachments_dir(folders.from()), "blob");
  if (!blobs) return std::unexpected(blobs.error());
  for (const Path& file : *blobs) {
    auto id = attachment_id_of(file);
    if (!id) return std::unexpected(id.error());
    if (auto resealed = reseal_blob_file(file, folders.target_of(file), id->bytes, old_keys, new_keys); !resealed)
      return std::unexpected(resealed.error());
    ++report.attachments;
  }

  // A vault without a manifest is accepted; the step is skipped and adds nothing to the counts.
  if (manifest_exists(folders.from())) {
    const Path manifest = manifest_path(folders.from());
    const Path target = folders.target_of(manifest);
    auto bytes = reseal_manifest_file(folders.from(), target, old_keys, new_keys);
    if (!bytes) return std::unexpected(bytes.error());
    // The bytes come from the re-sealing step, so the signature covers the folded manifest as
    // written. Signing the old file's bytes would leave a signature that does not match.
    if (auto resigned = resign_file(signer, manifest, target, as_bytes(*bytes), report); !resigned) return resigned;
    ++report.sealed_files;
  }

  std::vector<SealedVaultFile> sealed_files;
  // The log takes one of two ways. With an added file beside it, the log is read whole and
  // serialized under the new keys; otherwise it joins the list below and is re-sealed like the
  // caller's files. Doing both would count it twice.
  if (path_exists(ai_access_log::added_path(folders.from()))) {
    // Records extend the log file's old bytes under the old keys: fold them in.
    auto log = ai_access_log::read_for_update(folders.from(), old_keys);
    if (!log) return std::unexpected(log.error());
    auto bytes = log->serialize(new_keys);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = rewrite_in_copy(folders.to() / ai_access_log_file_name, *bytes); !written)
      return std::unexpected(written.error());
    ++report.sealed_files;
  } else {
    sealed_files.push_back({Path(ai_access_log_file_name), ai_access_log_seal_id});
  }
  sealed_files.insert(sealed_files.end(), caller_files.begin(), caller_files.end());
  for (const auto& sealed : sealed_files) {
    // Names must be relative, since joining an absolute path with "/" would discard the folder. A
    // file that is absent is skipped without an error or a count, so callers may list files that
    // not every vault has.
    const Path file = folders.from() / sealed.name;
    if (!path_exists(file)) continue;
    if (auto resealed = reseal_blob_file(file, folders.to() / sealed.name, sealed.seal_id, old_keys, new_keys);
        !resealed)
      return std::unexpected(resealed.error());
    ++report.sealed_files;
  }
  return {};
}

// The folders of a vault under its old keys that a rekey does not re-seal.
std::vector<Path> left_under_old_keys(const Path& folder) { return {sync_base_dir(folder), folder / kept_folder_name}; }

VaultResult<RekeyReport> rekey_files(const RekeyFolders& folders, const crypto_core::VaultKeys& old_keys,
                                     const crypto_core::VaultKeys& new_keys,
                                     std::span<const SealedVaultFile> caller_files) {
  // Checked before anything is read or written: a rekey changes the keys of one vault and does not
  // move its content to another.
  if (old_keys.vault_id != new_keys.vault_id)
    return std::unexpected(VaultError::invalid_argument("rekey: vault id mismatch"));
  auto new_signing = crypto_core::generate_signing_seed();
  if (!new_signing) return std::unexpected(VaultError::crypto(new_signing.error()));
  auto doc = load_vault_doc(folders.from());
  if (!doc) return std::unexpected(doc.error());

  // The presence of a wrapped seed in the document decides whether the vault signs. If it has
  // none, the key generated above goes unused and the document is written back without new signing
  // fields.
  const bool signing_on = doc->wrapped_signing_seed.has_value();
  if (signing_on) {
    auto wrapped = crypto_core::wrap_signing_seed(new_keys, new_signing->seed());
    if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));
    // Changes only the copy in memory. The public key and the wrapped seed are replaced together,
    // so the written document names a matching pair.
    doc->signing_pubkey = new_signing->verifying_key();
    doc->wrapped_signing_seed = std::move(*wrapped);
  }
  // Points into new_signing, which lives until this function returns. Null is how the steps below
  // learn that signing is off, and they then leave signatures alone.
  const crypto_core::SigningKey* signer = signing_on ? &*new_signing : nullptr;

  // For example, three item files of which two have a signature, plus a signed manifest, give
  // items 3, sealed_files 1 and signatures 3, because the manifest's signature goes into the same
  // counter.
  RekeyReport report;
  for (const char* kind : {"items", "trash", "history", "conflicts", "superseded"})
    if (auto rekeyed = rekey_item_files(folders, kind, old_keys, new_keys, signer, report); !rekeyed)
      return std::unexpected(rekeyed.error());

  // What nothing re-seals goes with the old keys (a staging folder never
  // takes it): the sync base's copies, and what sessions kept for the next
  // unlock, which the first unlock under the new keys makes again.
  if (folders.in_place())
    for (const Path& folder : left_under_old_keys(folders.from()))
      if (auto removed = remove_folder_if_present(folder); !removed) return std::unexpected(removed.error());

  if (auto sealed = rekey_sealed_files(folders, old_keys, new_keys, signer, caller_files, report); !sealed)
    return std::unexpected(sealed.error());

  // Last, so an interrupted rekey still names the old signing key.
  if (auto written = VaultDoc::write(*doc, folders.to()); !written) return std::unexpected(written.error());
  return report;
}

}  // namespace

// Source and target are the same folder, so files are overwritten as the run proceeds and the
// folders not re-sealed are deleted. An error midway leaves some files under the new keys and the
// rest under the old ones.
VaultResult<RekeyReport> rekey_vault(const Path& folder, const crypto_core::VaultKeys& old_keys,
                                     const crypto_core::VaultKeys& new_keys,
                                     std::span<const SealedVaultFile> caller_files) {
  return rekey_files(RekeyFolders(folder, folder), old_keys, new_keys, caller_files);
}

VaultResult<RekeyReport> rekey_vault_into(const Path& live, const Path& staged, const crypto_core::VaultKeys& old_keys,
                                          const crypto_core::VaultKeys& new_keys,
                                          std::span<const SealedVaultFile> caller_files,
                                          std::span<const Path> left_out) {
  std::vector<Path> not_staged(left_out.begin(), left_out.end());
  // An empty base path yields these folders relative to the vault, the same form as the entries in
  // left_out, so both can go into one list.
  for (Path& folder : left_under_old_keys(Path())) not_staged.push_back(std::move(folder));
  auto files = base::stage_folder_tree(live, staged, not_staged);
  if (!files) return std::unexpected(VaultError::io(files.error()));
  // Runs while the staging folder has no hard links to live files. A hard link shares its content
  // with the original, so overwriting one in place would change the live vault.
  auto report = rekey_files(RekeyFolders(live, staged), old_keys, new_keys, caller_files);
  if (!report) return report;
  // After the rewrites, so that only what they left untouched is linked.
  if (auto linked = base::link_unstaged_files(live, staged, *files); !linked)
    return std::unexpected(VaultError::io(linked.error()));
  return report;
}

namespace {

struct VerifiedRecord {
  ItemRecord record;
  // Part of the key under which the upkeep plan finds the file, because the id alone does not say
  // which folder it was read from.
  bool in_trash = false;
  std::optional<VerifiedDigest> verified;  // the signature check that passed
};

// As get_item reads it (signature checked, content opened), with the record.
VaultResult<VerifiedRecord> read_verified_item(const VaultManager& vault, const crypto_core::VaultKeys& keys,
                                               const base::Uuid& id) {
  VerifiedRecord verified;
  auto record = vault.read_record_checked(keys, id, false, verified.verified);
  // Only "not found" leads to the trash. Any other error, such as a bad signature, is returned at
  // once instead of being hidden by a second lookup.
  if (!record && record.error().kind() == VaultError::Kind::NotFound) {
    record = vault.read_record_checked(keys, id, true, verified.verified);
    verified.in_trash = true;
  }
  if (!record) return std::unexpected(record.error());
  // The decrypted content is thrown away; that it opens is the whole point. A record whose
  // signature passes but whose content does not open under the new keys still fails.
  if (auto payload = decrypt_item_record(*record, keys); !payload) return std::unexpected(payload.error());
  verified.record = std::move(*record);
  return verified;
}

}  // namespace

VaultResult<void> verify_rekeyed_vault(const Path& folder, const crypto_core::VaultKeys& new_keys) {
  if (!vault_exists(folder)) return std::unexpected(VaultError::not_found());
  auto vault = VaultManager::open(folder);
  if (!vault) return std::unexpected(vault.error());
  ItemListFilter everything;
  // Both flags are needed for a full check: with the listing's narrower choice, archived or
  // trashed items could fail to open without anyone noticing.
  everything.include_archived = true;
  everything.include_trashed = true;
  auto items = vault->listing().list_items(new_keys, everything);
  if (!items) return std::unexpected(items.error());
  // What is checked here is checked for good: the upkeep of the first unlock
  // under the new keys then skips these files while they stay as they are.
  auto survey = survey_item_files(folder);
  if (!survey) return std::unexpected(survey.error());
  UpkeepPlan plan(folder, new_keys, std::move(*survey));
  // Pairs each file's key with its position in the plan and sorts them, so that each item is found
  // by binary search rather than by a scan of all the files.
  std::vector<std::pair<StampKey, std::size_t>> planned;
  for (std::size_t i = 0; i < plan.files().size(); ++i) planned.emplace_back(plan.files()[i], i);
  std::sort(planned.begin(), planned.end());
  auto plan_index = [&](const StampKey& key) -> std::optional<std::size_t> {
    // Index 0 is the smallest possible second part, so the search lands on the first pair with
    // this key. If the key sits at plan position 7, the pair (key, 7) is the first one not below
    // (key, 0), and 7 is returned. The comparison after it is needed because a missing key lands
    // on its successor or on the end.
    auto it = std::lower_bound(planned.begin(), planned.end(), std::pair(key, std::size_t{0}));
    if (it == planned.end() || it->first != key) return std::nullopt;
    return it->second;
  };
  // The first callback reads and checks an item without touching the plan; only the second one
  // changes it. The first item that fails ends the check with its error.
  auto checked = prepare_ahead_store_in_order<VerifiedRecord>(
      items->size(), [&](std::size_t i) { return read_verified_item(*vault, new_keys, (*items)[i].id); },
      [&](std::size_t i, VerifiedRecord& verified) -> VaultResult<void> {
        // An item with no entry in the plan has still been checked in full; it is just not
        // recorded for the upkeep.
        if (auto at = plan_index(StampKey{(*items)[i].id, verified.in_trash})) {
          plan.read_as(*at, ClearFields::of(verified.record));
          // The digest is there only if a signature check took place and passed, so an item
          // without one is recorded as read but not as verified.
          if (verified.verified) plan.verified(*at, *verified.verified);
        }
        return {};
      });
  if (!checked) return std::unexpected(checked.error());
  plan.save(folder, new_keys);

  // Attachments are found by walking their folder, not through the item list, so a blob that no
  // item refers to must open as well.
  auto blobs = collect_files_with_extension(attachments_dir(folder), "blob");
  if (!blobs) return std::unexpected(blobs.error());
  for (const Path& file : *blobs) {
    auto id = attachment_id_of(file);
    if (!id) return std::unexpected(id.error());
    auto blob = read_blob_file(file);
    if (!blob) return std::unexpected(blob.error());
    // Opened only to prove that the new keys and the id from the file name fit; the content is
    // dropped at once.
    if (auto opened = crypto_core::open_item(*blob, id->bytes, new_keys); !opened)
      return std::unexpected(VaultError::crypto(opened.error()));
  }
  return {};
}

}  // namespace vault_core::manager
