#include <map>
#include <set>

#include "crypto_core/backup.hpp"
#include "crypto_core/item.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/backup/backup.hpp"
#include "vault_core/backup/backup_files.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/store/attachment_removals.hpp"

namespace vault_core::backup {

namespace {

using IdMap = std::map<base::Uuid, base::Uuid>;

void delete_imported(const manager::VaultManager& vault, const IdMap& imported) {
  for (const auto& [old_id, new_id] : imported) (void)remove_file(attachment_blob_path(vault.root(), new_id));
}

VaultError rng_failure() { return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)); }

// Seals one opened part as the attachment `id` of this vault.
VaultResult<void> store_attachment(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                   const base::Uuid& id, const base::SecretBytes& plaintext) {
  auto sealed = crypto_core::seal_item(plaintext, id.bytes, keys);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  if (auto written = write_file_atomic(attachment_blob_path(vault.root(), id), blob_to_compact_json(*sealed)); !written)
    return std::unexpected(written.error());
  return {};
}

// Unusable parts (unreferenced, repeated, undecodable, failing to open) are
// skipped. Each referenced part has its new id drawn and in the journal
// before any part is stored: a kill part way leaves no attachment of the
// backup after the next unlock.
VaultResult<void> import_parts(std::string_view file_text, const std::set<base::Uuid>& referenced,
                               const crypto_core::BackupKey& key, const crypto_core::VaultKeys& keys,
                               const manager::VaultManager& vault, manager::ImportJournal& journal, IdMap& imported) {
  IdMap drawn;
  std::vector<base::Uuid> new_ids;
  new_ids.reserve(referenced.size());
  for (const base::Uuid& old_id : referenced) {
    auto id = base::generate_uuid_v7();
    if (!id) return std::unexpected(rng_failure());
    drawn.emplace(old_id, *id);
    new_ids.push_back(*id);
  }
  if (auto noted = journal.note_blobs(new_ids); !noted) return std::unexpected(noted.error());
  BackupPartReader reader(file_text);
  for (;;) {
    auto part = reader.next();
    if (!part) return std::unexpected(VaultError::serialization(part.error()));
    if (!*part) return {};
    const BackupPartText& text = **part;
    if (!referenced.contains(text.id) || imported.contains(text.id)) continue;
    auto sealed = decode_backup_part(text);
    if (!sealed) continue;
    auto plaintext = crypto_core::open_backup_part(key, text.id.bytes, *sealed);
    if (!plaintext) continue;
    const base::Uuid& new_id = drawn.at(text.id);
    // Noted before the write: a write that failed part way is taken back with the rest.
    imported.emplace(text.id, new_id);
    if (auto stored = store_attachment(vault, keys, new_id, *plaintext); !stored)
      return std::unexpected(stored.error());
  }
}

// Points the item's references at the imported attachments; drops the others.
std::uint32_t relink_attachments(ItemPayload& item, const IdMap& imported) {
  std::uint32_t dropped = 0;
  List<AttachmentRef> kept;
  for (auto& ref : item.attachments) {
    auto found = imported.find(ref.id);
    if (found == imported.end()) {
      ++dropped;
      continue;
    }
    ref.id = found->second;
    kept.push_back(std::move(ref));
  }
  item.attachments = std::move(kept);
  return dropped;
}

}  // namespace

VaultResult<BackupCounts> read_backup(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                      const Path& input, std::string_view password) {
  auto file = MappedFile::open(input);
  if (!file) return std::unexpected(file.error());
  auto bundle = read_backup_header(file->text());
  if (!bundle) return std::unexpected(VaultError::serialization(bundle.error()));
  auto key = crypto_core::backup_key_from_password(password, *bundle);
  if (!key) return std::unexpected(VaultError::crypto(key.error()));

  ExportInner inner;
  {
    auto plaintext = crypto_core::open_backup_header(key->key, *bundle);
    if (!plaintext) return std::unexpected(VaultError::crypto(plaintext.error()));
    auto read = ExportInner::deserialize(*plaintext);
    if (!read) return std::unexpected(VaultError::serialization(read.error()));
    inner = std::move(*read);
  }
  if (inner.schema > backup_export_schema) return std::unexpected(VaultError::unsupported_schema(inner.schema));

  // Where the backup names its items, a restore gives them back as they
  // were; an item the vault holds at the same version stays as it is.
  const bool records_known = !inner.item_records.empty() && inner.item_records.size() == inner.items.size();
  std::map<base::Uuid, std::uint32_t> present;
  if (records_known) {
    auto listed_now = vault.listing().list_items(keys, manager::ItemListFilter::everything());
    if (!listed_now) return std::unexpected(listed_now.error());
    for (const auto& entry : *listed_now) present.emplace(entry.id, entry.version);
  }
  enum class Plan { fresh, same_id, new_id, skip };
  std::vector<Plan> plans(inner.items.size(), Plan::fresh);
  std::uint32_t already_here = 0;
  for (std::size_t i = 0; records_known && i < inner.items.size(); ++i) {
    const auto found = present.find(inner.item_records[i].id);
    if (found == present.end()) {
      plans[i] = Plan::same_id;
    } else if (found->second == inner.item_records[i].version) {
      plans[i] = Plan::skip;
      ++already_here;
      inner.items[i].attachments.clear();  // its parts are not needed
    } else {
      plans[i] = Plan::new_id;  // changed since: both versions stay
    }
  }

  // Every item's id is in the journal before any item or attachment is
  // written: a kill part way leaves no part of the backup after the next unlock.
  std::vector<base::Uuid> ids;
  ids.reserve(inner.items.size());
  for (std::size_t i = 0; i < inner.items.size(); ++i) {
    if (plans[i] == Plan::skip) continue;
    if (plans[i] == Plan::same_id) {
      ids.push_back(inner.item_records[i].id);
      continue;
    }
    auto id = base::generate_uuid_v7();
    if (!id) return std::unexpected(rng_failure());
    ids.push_back(*id);
  }
  // An earlier import or restore that a stop cut short goes first: its
  // journal is about to be started afresh.
  auto earlier = manager::take_back_unfinished_import(vault, keys);
  if (!earlier) return std::unexpected(earlier.error());
  auto journal = manager::ImportJournal::begin(vault.root());
  if (journal) {
    if (auto noted = journal->note(ids); !noted) {
      (void)journal->end();
      journal = std::unexpected(noted.error());
    }
  }
  if (!journal) return std::unexpected(journal.error());

  IdMap imported;
  const std::vector<base::Uuid> listed = referenced_attachments(inner.items);
  const std::set<base::Uuid> referenced(listed.begin(), listed.end());
  if (!referenced.empty())
    if (auto parts = import_parts(file->text(), referenced, *key, keys, vault, *journal, imported); !parts) {
      delete_imported(vault, imported);
      (void)journal->end();
      return std::unexpected(parts.error());
    }

  BackupCounts counts;
  counts.earlier_import_taken_back = *earlier;
  counts.already_here = already_here;
  counts.vault_name = inner.vault_name;
  std::set<base::Uuid> kept;
  // One manifest write per hundred items instead of one per item.
  auto created = vault.run_batch(keys, [&]() -> VaultResult<void> {
    std::size_t next_id = 0;
    for (std::size_t i = 0; i < inner.items.size(); ++i) {
      if (plans[i] == Plan::skip) continue;
      const base::Uuid& id = ids[next_id++];
      ItemPayload& item = inner.items[i];
      const std::uint32_t dropped = relink_attachments(item, imported);
      List<AttachmentRef> refs = item.attachments;
      bool made = false;
      if (plans[i] == Plan::fresh) {
        made = vault.edits().create_item_with_id(keys, id, std::move(item)).has_value();
      } else {
        const ExportItemRecord& record = inner.item_records[i];
        manager::MovedItem restored{.payload = std::move(item),
                                    .version = record.version,
                                    .created_at = record.created_at,
                                    .updated_at = record.updated_at,
                                    .id = id,
                                    .last_used_at = std::nullopt,
                                    .archived_at = record.archived_at,
                                    .history = {}};
        made = vault.edits().create_moved_item(keys, std::move(restored)).has_value();
      }
      if (!made) {
        ++counts.failed_items;
        continue;
      }
      ++counts.items;
      counts.missing_attachments += dropped;
      for (const auto& ref : refs) kept.insert(ref.id);
    }
    return {};
  });
  if (!created) {
    // The batch took back every item it created: their attachments go too.
    (void)journal->end();
    delete_imported(vault, imported);
    return std::unexpected(created.error());
  }
  if (auto ended = journal->end(); !ended) {
    // Left behind, it would have the next unlock take back a restore that stands.
    (void)manager::take_back_unfinished_import(vault, keys);
    delete_imported(vault, imported);
    return std::unexpected(ended.error());
  }
  counts.attachments = static_cast<std::uint32_t>(kept.size());

  for (const auto& [old_id, new_id] : imported) {
    if (kept.contains(new_id)) continue;
    (void)remove_file(attachment_blob_path(vault.root(), new_id));
    (void)record_attachment_removal(vault.root(), new_id);
  }
  return counts;
}

}  // namespace vault_core::backup
