/*
 * Keeps parsed item records in a map behind a shared mutex: lookups share the lock, a store holds
 * it alone. The caller notes the time, reads and checks the files, then passes the result to
 * remember; a later find gives the record back while path and identities still match.
 */
#include "vault_core/manager/verified_records.hpp"

#include <mutex>

namespace vault_core::manager {

namespace {

bool same_files(const ItemFileCheck& a, const ItemFileCheck& b) {
  return a.item == b.item && a.signature == b.signature && a.checked_with == b.checked_with;
}

bool settled(const ItemFileCheck& check, std::int64_t seen_at_ns) {
  return base::identity_settled(check.item, seen_at_ns) &&
         (!check.signature || base::identity_settled(*check.signature, seen_at_ns));
}

std::size_t bytes_held(const Path& item_file, const ItemRecord& record) {
  const auto& blob = record.encrypted_blob;
  return sizeof(ItemRecord) + item_file.native().size() + blob.wrapped_item_key.ciphertext.size() +
         blob.blob.ciphertext.size();
}

}  // namespace

bool VerifiedRecords::holds(const base::Uuid& id) const {
  std::shared_lock lock(mutex_);
  return entries_.contains(id);
}

std::optional<KnownRecord> VerifiedRecords::find(const base::Uuid& id, const Path& item_file,
                                                 const ItemFileCheck& now) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(id);
  // An item keeps its id when it moves to the trash, so an entry made for one place must miss for
  // the other.
  if (it == entries_.end() || it->second.item_file != item_file.native() || !same_files(it->second.check, now))
    return std::nullopt;
  return KnownRecord{it->second.record, it->second.check.digest};
}

void VerifiedRecords::remember(const base::Uuid& id, const Path& item_file, const ItemFileCheck& check,
                               const std::shared_ptr<const ItemRecord>& record, std::int64_t seen_at_ns) {
  // An older entry stays in place here; find misses it once the file's identity differs.
  if (!settled(check, seen_at_ns)) return;
  const std::size_t bytes = bytes_held(item_file, *record);
  std::unique_lock lock(mutex_);
  auto it = entries_.find(id);
  // The old entry goes before the limit is tested, so its bytes count as free; if the new one
  // still does not fit, the id is left with no entry.
  if (it != entries_.end()) {
    bytes_ -= it->second.bytes;
    entries_.erase(it);
  }
  if (bytes_ + bytes > most_bytes) return;
  entries_.emplace(id, Entry{item_file.native(), check, record, bytes});
  bytes_ += bytes;
}

}  // namespace vault_core::manager
