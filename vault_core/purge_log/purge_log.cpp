/*
 * Keeps the purge log as one small file: each change reads the whole log, edits it in memory and
 * replaces the file. Changes that would alter nothing return success without writing.
 */
#include "vault_core/purge_log/purge_log.hpp"

#include <algorithm>

#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core::purge_log {

PurgeLog PurgeLog::deserialize(const Path& folder) {
  auto bytes = read_file(folder / purge_log_file_name);
  if (!bytes) return {};
  auto log = read_record<PurgeLog>(as_text(*bytes));
  // With the current version 1, a log marked 2 reads as empty, while 0 and 1 are accepted.
  if (!log || log->schema_version > current_schema_version) return {};
  return std::move(*log);
}

VaultResult<void> PurgeLog::serialize(const Path& folder, const PurgeLog& log) {
  return write_file_atomic(folder / purge_log_file_name, record_to_pretty(log));
}

VaultResult<void> record_purge(const Path& folder, const base::Uuid& id, std::int64_t purged_at) {
  PurgeLog log = PurgeLog::deserialize(folder);
  // A repeated purge keeps the first entry and its time.
  if (std::any_of(log.entries.begin(), log.entries.end(), [&](const PurgeEntry& e) { return e.id == id; })) return {};
  log.entries.push_back({id, purged_at});
  return PurgeLog::serialize(folder, log);
}

VaultResult<void> withdraw_purges(const Path& folder, std::span<const base::Uuid> ids) {
  if (ids.empty()) return {};
  std::vector<base::Uuid> sorted(ids.begin(), ids.end());
  // The binary search below needs sorted ids; duplicates among them do no harm.
  std::sort(sorted.begin(), sorted.end());
  PurgeLog log = PurgeLog::deserialize(folder);
  const auto removed = std::erase_if(
      log.entries, [&](const PurgeEntry& e) { return std::binary_search(sorted.begin(), sorted.end(), e.id); });
  if (removed == 0) return {};
  return PurgeLog::serialize(folder, log);
}

}  // namespace vault_core::purge_log
