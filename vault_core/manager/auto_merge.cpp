// The automatic merge of a sync conflict copy into the current item.
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/merge/merge_json.hpp"
#include "vault_core/merge/payload_json.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core {

VaultResult<base::json::Value> payload_json_value(const crypto_core::VaultKeys& keys, const ItemRecord& record) {
  auto payload = decrypt_item_record(record, keys);
  if (!payload) return std::unexpected(payload.error());
  return payload->to_json_value();
}

}  // namespace vault_core

namespace vault_core::manager {

namespace {

// Bytes that do not deserialize and a record of another item both give nullopt, so no foreign
// payload gets into the merge.
std::optional<ItemRecord> record_of_item(std::span<const std::uint8_t> bytes, const base::Uuid& id) {
  auto record = ItemRecord::deserialize(bytes);
  if (!record || record->id != id) return std::nullopt;
  return std::move(*record);
}

}  // namespace

// Merges three versions of one item: the base, the stored record and the conflict copy. True means
// the item was saved with the merged payload. False means it was left alone, because the case does
// not suit an automatic merge or has nothing to add; an error means a read, decryption or save
// failed.
VaultResult<bool> SyncStaging::auto_merge_conflict(const VaultKeys& keys, const base::Uuid& id,
                                                   std::span<const std::uint8_t> base_record,
                                                   std::uint32_t number) const {
  const auto base = record_of_item(base_record, id);
  if (!base) return false;
  auto conflict_bytes = read_file(conflict_copy_path(root_, id, number));
  if (!conflict_bytes) return std::unexpected(conflict_bytes.error());
  const auto conflict = record_of_item(*conflict_bytes, id);
  if (!conflict) return false;
  auto current = vault_.read_item_record(keys, id);
  if (!current) return std::unexpected(current.error());
  // A deleted item is left deleted, whatever the copy holds.
  if (current->deleted_at) return false;

  auto current_value = payload_json_value(keys, *current);
  if (!current_value) return std::unexpected(current_value.error());
  auto base_value = payload_json_value(keys, *base);
  if (!base_value) return std::unexpected(base_value.error());
  auto conflict_value = payload_json_value(keys, *conflict);
  if (!conflict_value) return std::unexpected(conflict_value.error());

  const base::json::Value merged = merge_json_values(*base_value, *current_value, *conflict_value);
  // No new version is written when the merge comes out equal to what is stored.
  if (merged == *current_value) return false;
  auto payload = ItemPayload::from_json_value(merged);
  // The merge works on plain JSON, so its result may not form a valid payload; the item then stays
  // as it is.
  if (!payload) return false;
  // Stored exactly as merged: its reminder, flags and password time are the merge's.
  auto updated =
      vault_.edits().update_item_inner(keys, id, std::move(*payload), current->version, StoredSettings::replace);
  if (!updated) return std::unexpected(updated.error());
  return true;
}

}  // namespace vault_core::manager
