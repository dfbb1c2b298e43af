// Signature upkeep (repair at unlock, re-signing after sync rounds) and the
// maintenance migrations that fill listing fields of older vaults. Nothing is
// signed unless its content proves genuine: files that arrived from outside
// never gain a signature by merely being present.
#include <algorithm>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cores.hpp"
#include "base/io_fault.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/manager/batch_positions.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/payloads/ai_readable_tag.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_core/time/now.hpp"

namespace vault_core::manager {

namespace {

// The signing key, or none for a vault without one: upkeep never creates a key.
VaultResult<std::optional<SigningKeyGuard>> upkeep_signing_key(const VaultManager& vault, const VaultKeys& keys) {
  auto doc = load_vault_doc(vault.root());
  if (!doc) return std::unexpected(doc.error());
  if (!doc->wrapped_signing_seed) return std::optional<SigningKeyGuard>{};
  auto guard = vault.signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  return std::optional<SigningKeyGuard>(std::move(*guard));
}

// A signature file that is not 64 bytes (torn by a crash) counts as missing.
VaultResult<std::optional<Signature>> signature_or_missing(const Path& path) {
  auto signature = read_signature_file(path);
  if (!signature && signature.error().kind() == VaultError::Kind::InvalidData) return std::optional<Signature>{};
  return signature;
}

// The signature binds the clear fields, which the seal does not cover: a
// listed item's file may be signed again only when they are what its entry
// says, so an edited version, time or deleted_at is never blessed. A file the
// manifest does not list yet (one that sync brought) has only its seal to
// prove it; without a readable manifest nothing can be held to it.
bool clear_fields_listed(const ItemRecord& record, const ManifestPayload* manifest) {
  if (manifest == nullptr) return false;
  const ItemMetadata* entry = manifest->find(record.id);
  if (entry == nullptr) return true;
  return record.version == entry->version && record.created_at == entry->created_at &&
         record.updated_at == entry->updated_at && record.archived_at == entry->archived_at &&
         record.deleted_at == entry->deleted_at;
}

bool is_item_record_of(const Bytes& bytes, const base::Uuid& id, const VaultKeys& keys,
                       const ManifestPayload* manifest) {
  auto record = ItemRecord::deserialize(bytes);
  if (!record || !record_belongs(*record, id, keys) || !clear_fields_listed(*record, manifest)) return false;
  return decrypt_item_record(*record, keys).has_value();
}

// A trash or restore moves the item file and its signature one after the
// other; a stop between them leaves the signature in the other folder.
std::optional<Signature> moved_signature(const VaultManager& vault, const VaultKeys& keys, const Path& root,
                                         const base::Uuid& id, const Bytes& bytes, bool in_trash) {
  auto other = signature_or_missing(in_trash ? item_sig_path(root, id) : trash_sig_path(root, id));
  if (!other || !*other || !vault.verify_signature(keys, bytes, *other)) return std::nullopt;
  return **other;
}

bool is_manifest_of(const Bytes& bytes, const VaultKeys& keys) {
  auto blob = read_record<crypto_core::EncryptedItemBlob>(as_text(bytes));
  if (!blob) return false;
  auto plaintext = crypto_core::open_item(*blob, manifest_seal_id, keys);
  if (!plaintext) return false;
  auto manifest = ManifestPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
  return manifest && manifest->vault_id == vault_uuid(keys);
}

VaultResult<bool> repair_manifest(const VaultManager& vault, const VaultKeys& keys, const SigningKeyGuard& guard,
                                  FileChanges* changes = nullptr) {
  if (!manifest_exists(vault.root())) return false;
  // Served by the index only after its signature verified: nothing to repair.
  if (vault.check_manifest(keys)) return false;
  auto bytes = vault.upkeep().read_manifest_file();
  if (!bytes) return std::unexpected(bytes.error());
  auto signature = signature_or_missing(manifest_sig_path(vault.root()));
  if (!signature) return std::unexpected(signature.error());
  if (vault.verify_signature(keys, *bytes, *signature)) return false;
  if (!is_manifest_of(*bytes, keys)) return false;
  const Signature fresh = guard.sign(*bytes);
  auto written = changes != nullptr
                     ? changes->put(manifest_sig_path(vault.root()), std::span<const std::uint8_t>(fresh))
                     : vault.upkeep().write_manifest_signature(fresh);
  if (!written) return std::unexpected(written.error());
  return true;
}

VaultResult<std::vector<base::Uuid>> live_and_trashed_ids(const VaultManager& vault) {
  auto ids = vault.upkeep().list_live_item_ids();
  if (!ids) return ids;
  auto trashed = vault.upkeep().list_trashed_item_ids();
  if (!trashed) return trashed;
  ids->insert(ids->end(), trashed->begin(), trashed->end());
  std::sort(ids->begin(), ids->end());
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  return ids;
}

struct SignedFile {
  base::Uuid id;
  Path data;
  Path signature;
};

// Per file: whether its signature does not verify (a repair candidate) and,
// when it does, the digest of that check. A data file that cannot be read
// is neither.
struct SignatureOutcome {
  bool stale = false;
  std::optional<VerifiedDigest> verified;
};
using SignatureCheck = VaultResult<SignatureOutcome>;

SignatureCheck check_signature(const VaultManager& vault, const VaultKeys& keys, const SignedFile& file) {
  auto bytes = read_file(file.data);
  if (!bytes) return SignatureOutcome{};
  auto signature = signature_or_missing(file.signature);
  if (!signature) return std::unexpected(signature.error());
  auto checked = vault.checked_signature(keys, *bytes, *signature);
  if (!checked) return SignatureOutcome{.stale = true, .verified = std::nullopt};
  return SignatureOutcome{.stale = false, .verified = *checked};
}

// Checking is reading two files and one signature verification per item, all
// independent, so large vaults spread it over the processors; unlock waits on it.
// A stop leaves the files after it unchecked.
std::vector<SignatureCheck> check_signatures(const VaultManager& vault, const VaultKeys& keys,
                                             const std::vector<SignedFile>& files, const UpkeepRun& run) {
  constexpr std::size_t files_per_thread = 512;
  const std::size_t threads = std::min({base::usable_cores(), std::size_t{8}, files.size() / files_per_thread + 1});
  std::vector<SignatureCheck> checks(files.size(), SignatureOutcome{});
  auto check_range = [&](std::size_t first) {
    for (std::size_t i = first; i < files.size() && !run.stop_requested(); i += threads) {
      checks[i] = check_signature(vault, keys, files[i]);
      if (!run.file_done()) return;
    }
  };
  std::vector<std::jthread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(check_range, t);
  check_range(0);
  workers.clear();  // joined before the results leave this frame
  return checks;
}

// Files found in order by an earlier run and unchanged since are skipped.
// A stop ends it at the next file; the caller takes back what it wrote.
VaultResult<std::uint32_t> repair_in_plan(const VaultManager& vault, const VaultKeys& keys,
                                          const SigningKeyGuard& guard, UpkeepPlan& plan, UpkeepRun& run) {
  FileChanges& changes = run.repairs();
  const Path& root = vault.root();
  // The manifest first (a stop between its two writes leaves it with a stale
  // signature): its entries are what item files are held to.
  auto manifest_signed = repair_manifest(vault, keys, guard, &changes);
  if (!manifest_signed) return std::unexpected(manifest_signed.error());
  // A copy of every entry, so taken only once a stale signature needs them.
  std::optional<VaultResult<ManifestPayload>> manifest;
  auto listed = [&]() -> const ManifestPayload* {
    if (!manifest) manifest.emplace(vault.load_manifest(keys));
    return *manifest ? &**manifest : nullptr;
  };

  const std::vector<StampKey>& stamp_keys = plan.files();
  std::vector<SignedFile> files;
  std::vector<std::size_t> planned;
  for (std::size_t i = 0; i < stamp_keys.size(); ++i) {
    if (plan.known_verified(i)) continue;
    const auto& [id, in_trash] = stamp_keys[i];
    files.push_back(in_trash ? SignedFile{id, trash_item_path(root, id), trash_sig_path(root, id)}
                             : SignedFile{id, item_path(root, id), item_sig_path(root, id)});
    planned.push_back(i);
  }
  const std::vector<SignatureCheck> checks = check_signatures(vault, keys, files, run);

  // Repairs are written in file order and stop at the first failure, so a
  // failed repair leaves the same files signed whatever the check order was.
  std::uint32_t written = *manifest_signed ? 1 : 0;
  for (std::size_t i = 0; i < files.size() && !run.stop_requested(); ++i) {
    if (!checks[i].has_value()) return std::unexpected(checks[i].error());
    if (!checks[i]->stale) {
      if (checks[i]->verified) plan.verified(planned[i], *checks[i]->verified);
      continue;
    }
    const SignedFile& file = files[i];
    auto bytes = read_file(file.data);
    if (!bytes) {
      plan.forget(planned[i]);
      continue;
    }
    const bool in_trash = stamp_keys[planned[i]].second;
    std::optional<Signature> fresh = moved_signature(vault, keys, root, file.id, *bytes, in_trash);
    if (!fresh && is_item_record_of(*bytes, file.id, keys, listed())) fresh = guard.sign(*bytes);
    if (!fresh) {
      plan.forget(planned[i]);  // still failing: looked at again next time, when its entry may vouch for it
      continue;
    }
    if (auto saved = changes.put(file.signature, std::span<const std::uint8_t>(*fresh)); !saved)
      return std::unexpected(saved.error());
    plan.repaired(planned[i]);
    ++written;
  }
  return written;
}

bool has_legacy_ai_tag(const TextList& tags) {
  return std::any_of(tags.begin(), tags.end(), [](const Text& tag) { return has_ai_readable_tag(tag.view()); });
}

}  // namespace

// ---- Single-file operations

VaultResult<void> VaultUpkeep::write_item_signature(const base::Uuid& id, const Signature& signature) const {
  return write_file_atomic(item_sig_path(root_, id), std::span<const std::uint8_t>(signature));
}

VaultResult<void> VaultUpkeep::write_trash_signature(const base::Uuid& id, const Signature& signature) const {
  return write_file_atomic(trash_sig_path(root_, id), std::span<const std::uint8_t>(signature));
}

VaultResult<std::optional<Signature>> VaultUpkeep::read_manifest_signature() const {
  return read_signature_file(manifest_sig_path(root_));
}

VaultResult<void> VaultUpkeep::write_manifest_signature(const Signature& signature) const {
  return write_file_atomic(manifest_sig_path(root_), std::span<const std::uint8_t>(signature));
}

VaultResult<Bytes> VaultUpkeep::read_manifest_file() const { return read_file(manifest_path(root_)); }

VaultResult<std::vector<base::Uuid>> VaultUpkeep::list_live_item_ids() const { return list_item_ids(items_dir(root_)); }

VaultResult<std::vector<base::Uuid>> VaultUpkeep::list_trashed_item_ids() const {
  return list_item_ids(trash_dir(root_));
}

// ---- Signing

// The plan reads the stamp and the manifest check opens the manifest; at
// 100,000 items each takes about a tenth of a second and neither needs the
// other, so the index loads the manifest beside the plan. The check that
// follows finds it loaded, or loads it itself and says what failed.
VaultResult<UpkeepPlan*> VaultManager::plan_beside_manifest_load(const VaultKeys& keys, UpkeepRun& run) const {
  std::jthread loading;
  // An armed fault seam counts this thread's steps only.
  if (!base::io_fault::armed_here()) {
    try {
      loading = std::jthread([this, &keys] { (void)check_manifest(keys); });
    } catch (const std::system_error&) {
      // No thread to be had: the check loads it in its turn.
    }
  }
  return run.plan(*this, keys);
}

VaultResult<std::uint32_t> VaultUpkeep::repair_item_signatures(const VaultKeys& keys) const {
  UpkeepRun run;
  auto repaired = repair_item_signatures(keys, run);
  run.finish(vault_, keys);
  return repaired;
}

VaultResult<std::uint32_t> VaultUpkeep::repair_item_signatures(const VaultKeys& keys, UpkeepRun& run) const {
  auto guard = upkeep_signing_key(vault_, keys);
  if (!guard) return std::unexpected(guard.error());
  if (!*guard) return 0u;
  auto made = vault_.plan_beside_manifest_load(keys, run);
  if (!made) return std::unexpected(made.error());
  UpkeepPlan& plan = **made;
  auto repaired = repair_in_plan(vault_, keys, **guard, plan, run);
  // A repair that cannot finish, or that a stop cut short, leaves the
  // signature files as they were: the next run repairs them whole.
  if (!repaired || run.stop_requested()) run.take_back_repairs();
  if (repaired && run.stop_requested()) return 0u;
  return repaired;
}

VaultResult<bool> VaultUpkeep::repair_manifest_signature(const VaultKeys& keys) const {
  auto guard = upkeep_signing_key(vault_, keys);
  if (!guard) return std::unexpected(guard.error());
  if (!*guard) return false;
  return repair_manifest(vault_, keys, **guard);
}

VaultResult<ResignReport> VaultUpkeep::resign_vault(const VaultKeys& keys) const {
  auto guard = upkeep_signing_key(vault_, keys);
  if (!guard) return std::unexpected(guard.error());
  ResignReport report;
  if (!*guard) return report;
  const crypto_core::SigningKey& key = (*guard)->key();

  // Signs one unsigned data file when it proves genuine; true when it did.
  auto sign_unsigned = [&](const Path& file, const Path& sig_file,
                           const std::optional<base::Uuid>& id) -> VaultResult<bool> {
    auto present = read_signature_file(sig_file);
    if (!present) return std::unexpected(present.error());
    if (*present) return false;
    auto signature = vault_.sign_file_if_genuine(keys, file, id, key);
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return false;
    if (auto written = write_file_atomic(sig_file, std::span<const std::uint8_t>(**signature)); !written)
      return std::unexpected(written.error());
    return true;
  };

  auto live = list_live_item_ids();
  if (!live) return std::unexpected(live.error());
  for (const auto& id : *live) {
    auto signed_now = sign_unsigned(item_path(root_, id), item_sig_path(root_, id), id);
    if (!signed_now) return std::unexpected(signed_now.error());
    report.items += *signed_now ? 1 : 0;
  }
  auto trashed = list_trashed_item_ids();
  if (!trashed) return std::unexpected(trashed.error());
  for (const auto& id : *trashed) {
    auto signed_now = sign_unsigned(trash_item_path(root_, id), trash_sig_path(root_, id), id);
    if (!signed_now) return std::unexpected(signed_now.error());
    report.trash += *signed_now ? 1 : 0;
  }
  auto ids = live_and_trashed_ids(vault_);
  if (!ids) return std::unexpected(ids.error());
  for (const auto& id : *ids) {
    auto versions = vault_.history().list_history_versions(id);
    if (!versions) return std::unexpected(versions.error());
    for (std::uint32_t n : *versions) {
      auto signed_now = sign_unsigned(history_version_path(root_, id, n), history_sig_path(root_, id, n), id);
      if (!signed_now) return std::unexpected(signed_now.error());
      report.history += *signed_now ? 1 : 0;
    }
  }
  auto manifest = sign_unsigned(manifest_path(root_), manifest_sig_path(root_), std::nullopt);
  if (!manifest) return std::unexpected(manifest.error());
  report.manifest = *manifest;
  return report;
}

VaultResult<std::uint32_t> VaultUpkeep::resign_items(const VaultKeys& keys, std::span<const base::Uuid> ids) const {
  if (ids.empty()) return 0u;
  auto guard = upkeep_signing_key(vault_, keys);
  if (!guard) return std::unexpected(guard.error());
  if (!*guard) return 0u;
  const crypto_core::SigningKey& key = (*guard)->key();

  std::uint32_t written = 0;
  auto resign = [&](const Path& file, const Path& sig_file, const base::Uuid& id) -> VaultResult<void> {
    auto signature = vault_.sign_file_if_genuine(keys, file, id, key);
    if (!signature || !*signature) return {};  // unreadable or not genuine: left as it is
    if (auto saved = write_file_atomic(sig_file, std::span<const std::uint8_t>(**signature)); !saved) return saved;
    ++written;
    return {};
  };
  for (const auto& id : ids) {
    if (auto done = resign(item_path(root_, id), item_sig_path(root_, id), id); !done)
      return std::unexpected(done.error());
    if (auto done = resign(trash_item_path(root_, id), trash_sig_path(root_, id), id); !done)
      return std::unexpected(done.error());
  }
  return written;
}

// ---- Migrations

VaultResult<std::uint32_t> VaultUpkeep::backfill_item_hosts(const VaultKeys& keys) const {
  // Only a login has a host (its first address): reading other kinds, on
  // every unlock, would find none.
  auto missing = vault_.entry_ids_where(
      keys, [](const ItemMetadata& entry) { return !entry.host && entry.item_type == ItemKind::Login; });
  if (!missing) return std::unexpected(missing.error());
  if (missing->empty()) return 0u;
  auto manifest = vault_.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());

  // A login without a site stays without a host and is looked at by every
  // run, so the logins are read through the session index: what it holds
  // and what a listing or the warming read already needs no reading again,
  // and what is read here serves them in turn. In parts, as the warming
  // reads, so that calls between them are answered meanwhile.
  constexpr std::size_t logins_per_part = 1024;
  BatchPositions first_entries;
  std::vector<ItemMetadata> logins;
  logins.reserve(missing->size());
  for (const auto& id : *missing)
    if (const ItemMetadata* entry = first_entries.find(*manifest, id)) logins.push_back(*entry);
  std::uint32_t filled = 0;
  for (std::size_t from = 0; from < logins.size(); from += logins_per_part) {
    const std::span<const ItemMetadata> part =
        std::span<const ItemMetadata>(logins).subspan(from, std::min(logins_per_part, logins.size() - from));
    auto texts = vault_.listing().account_texts(keys, part);
    for (std::size_t i = 0; i < part.size(); ++i) {
      const base::Uuid& id = part[i].id;
      std::optional<std::string> host;
      if (texts && (*texts)[i].readable) {
        const auto& urls = (*texts)[i].urls;
        if (!urls.empty()) host = host_match::address_host(urls.front().url.view());
      } else {
        // Not read through the index: its file as the live one, else the trashed one.
        auto record = vault_.read_item_record(keys, id);
        if (!record) record = vault_.read_trash_record(keys, id);
        if (!record) continue;
        auto payload = decrypt_item_record(*record, keys);
        if (!payload) continue;
        host = item_primary_host(payload->body);
      }
      ItemMetadata* entry = first_entries.find(*manifest, id);
      if (!entry || entry->host) continue;
      if (host) {
        entry->host = Text(*host);
        ++filled;
      }
    }
  }
  if (filled > 0)
    if (auto saved = vault_.save_manifest(keys, std::move(*manifest)); !saved) return std::unexpected(saved.error());
  return filled;
}

VaultResult<std::uint32_t> VaultUpkeep::backfill_item_created_at(const VaultKeys& keys) const {
  auto missing = vault_.entry_ids_where(keys, [](const ItemMetadata& entry) { return entry.created_at == 0; });
  if (!missing) return std::unexpected(missing.error());
  if (missing->empty()) return 0u;
  auto manifest = vault_.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());

  BatchPositions first_entries;
  std::uint32_t filled = 0;
  for (const auto& id : *missing) {
    auto record = vault_.read_item_record(keys, id);
    if (!record) record = vault_.read_trash_record(keys, id);
    if (!record) continue;
    ItemMetadata* entry = first_entries.find(*manifest, id);
    if (!entry || entry->created_at != 0 || record->created_at == 0) continue;
    entry->created_at = record->created_at;
    ++filled;
  }
  if (filled > 0)
    if (auto saved = vault_.save_manifest(keys, std::move(*manifest)); !saved) return std::unexpected(saved.error());
  return filled;
}

VaultResult<std::uint32_t> VaultUpkeep::migrate_ai_readable_tags(const VaultKeys& keys) const {
  auto tagged = vault_.entry_ids_where(
      keys, [](const ItemMetadata& entry) { return !entry.is_trashed() && has_legacy_ai_tag(entry.tags); });
  if (!tagged) return std::unexpected(tagged.error());
  if (tagged->empty()) return 0u;
  auto manifest = vault_.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());

  std::uint32_t migrated = 0;
  for (const auto& id : *tagged) {
    auto stored = vault_.read_item_record(keys, id);
    if (!stored) {
      if (stored.error().kind() == VaultError::Kind::NotFound) continue;
      return std::unexpected(stored.error());
    }
    auto plaintext = crypto_core::open_item(stored->encrypted_blob, id.bytes, keys);
    if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()));
    auto payload = ItemPayload::deserialize(std::span<const std::uint8_t>(plaintext->data(), plaintext->size()));
    if (!payload) return std::unexpected(VaultError::serialization(payload.error()));
    payload->ai_readable = true;
    std::erase_if(payload->tags, [](const Text& tag) { return has_ai_readable_tag(tag.view()); });

    const std::int64_t now = time::now_ms(vault_.clock());
    const base::SecretString text = payload->serialize();
    auto sealed = crypto_core::seal_item(text.as_bytes(), id.bytes, keys);
    if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
    ItemRecord record;
    record.schema_version = current_schema_version;
    record.id = stored->id;
    record.vault_id = stored->vault_id;
    record.version = stored->version + 1;
    record.created_at = stored->created_at;
    record.updated_at = now;
    record.last_used_at = stored->last_used_at;
    record.archived_at = stored->archived_at;
    record.encrypted_blob = std::move(*sealed);
    if (auto written = vault_.write_item_signed(keys, record); !written) return std::unexpected(written.error());

    if (ItemMetadata* entry = manifest->find(id)) {
      entry->ai_readable = true;
      entry->tags = payload->tags;
      entry->updated_at = now;
      entry->version = record.version;
    }
    ++migrated;
  }
  if (auto saved = vault_.save_manifest(keys, std::move(*manifest)); !saved) return std::unexpected(saved.error());
  return migrated;
}

}  // namespace vault_core::manager
