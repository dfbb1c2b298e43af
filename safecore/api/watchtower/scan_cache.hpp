// The audited entries of each item as the last security scan read them,
// by item id with the version and updated time they were read at, so a scan
// after a few edits decrypts and rates only the items that changed. The
// cross-item checks (reuse, project copies, score) still run over all
// entries each scan, from these. No entry keeps a password's text: each
// keeps its score and its trace under the cache's own key, made with the
// cache. A lock seals the cache under the vault's own keys (kept_scan.hpp);
// after the unlock an entry is taken back only while its item's files are
// still the ones it was read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "vault_core/manager/session_index.hpp"
#include "watchtower_core/checks/records.hpp"

namespace safecore::api::watchtower {

struct CachedScanItem {
  std::uint32_t version = 0;
  std::int64_t updated_at = 0;
  std::vector<watchtower_core::checks::ScanItem> entries;  // each with its strength and trace, none with a password
  std::uint64_t seen_in_scan = 0;                          // the scan that last listed the item
  // The item's files as they were before the read, when that look shows
  // every later change; none: the entries are not kept across a lock.
  std::optional<vault_core::manager::ItemStamp> files;
};

using CachedScanItems = std::unordered_map<base::Uuid, CachedScanItem, base::UuidHash>;

// The scores the last scans gave each item's entries, by item id with the
// version and updated time rated at, and the estimator that gave them.
// Scores only, never a value: they outlive a lock unsealed, so even when
// the sealed entries do not come back (other keys, files changed), the
// first scan after an unlock rates only the items that changed.
struct KeptRating {
  std::uint32_t version = 0;
  std::int64_t updated_at = 0;
  std::vector<std::optional<std::uint8_t>> strengths;  // by entry, in the item's order
};

struct KeptRatings {
  std::uintptr_t estimator = 0;
  std::unordered_map<base::Uuid, KeptRating, base::UuidHash> items;
};

struct ScanCache {
  // What every entry was read with: a scan with another shift or estimator
  // starts from nothing.
  std::int64_t local_shift = 0;
  // The estimator in this process; 0 for entries taken from a seal, which
  // name the version of the rules they were rated by instead (0: none).
  std::uintptr_t estimator = 0;
  std::uint32_t rating_rules = 0;
  std::uint64_t epoch = 0;
  std::uint64_t scans = 0;
  std::string vault_id;  // the vault the entries are of
  // Taken back after a lock: until a scan has compared each item's files
  // with those its entries were read from, no entry stands for its item.
  bool from_before_a_lock = false;
  // The vault's kept file holds these entries (a lock need not write them again).
  bool on_disk = false;
  base::SecretBytes trace_key;  // empty until the first scan that keeps entries
  CachedScanItems items;
};

}  // namespace safecore::api::watchtower
