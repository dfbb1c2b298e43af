// The vault's purge log ("sync.purged.json"): items purged on this device
// whose purge the sync engine has yet to carry to the remote store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/uuid.hpp"
#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::purge_log {

struct PurgeEntry {
  base::Uuid id{};
  std::int64_t purged_at = 0;  // Unix ms
  friend bool operator==(const PurgeEntry&, const PurgeEntry&) = default;
};

struct PurgeLog {
  static constexpr std::uint32_t current_schema_version = 1;
  std::uint32_t schema_version = current_schema_version;
  std::vector<PurgeEntry> entries;  // in the order they were recorded

  // The vault folder's log; a missing, unreadable or unknown log is empty.
  static PurgeLog deserialize(const Path& folder);
  // Writes the log into the vault folder (pretty layout, atomically).
  static VaultResult<void> serialize(const Path& folder, const PurgeLog& log);

  friend bool operator==(const PurgeLog&, const PurgeLog&) = default;
};

// Adds the item to the log with the current time, unless it is listed already.
VaultResult<void> record_purge(const Path& folder, const base::Uuid& id, std::int64_t purged_at);

// Removes the entries of these items, keeping the others in order; the log
// is rewritten only when an entry went.
VaultResult<void> withdraw_purges(const Path& folder, std::span<const base::Uuid> ids);

}  // namespace vault_core::purge_log

template <>
struct base::json::Record<vault_core::purge_log::PurgeEntry> {
  using T = vault_core::purge_log::PurgeEntry;
  static constexpr std::string_view name = "PurgeEntry";
  static constexpr auto fields = std::make_tuple(required("id", &T::id), required("purged_at", &T::purged_at));
};

template <>
struct base::json::Record<vault_core::purge_log::PurgeLog> {
  using T = vault_core::purge_log::PurgeLog;
  static constexpr std::string_view name = "PurgeLog";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("entries", &T::entries));
};
