// What the upkeep found in order at its last run: the identity of each item
// file and its signature whose check needed no repair, with the identity of
// the vault document, under a MAC keyed from the vault's keys; for a file
// that the manifest check also read and verified, the clear fields of its
// record. A file whose identity is still the one recorded holds the same
// bytes, so checking it again would find the same and write nothing: the
// upkeep skips it. The stamp never makes a file pass a read; every read
// still verifies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/file_identity.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace vault_core::manager {

inline constexpr std::string_view upkeep_stamp_file_name = "upkeep.stamp";

// The fields of an item record that its seal does not cover.
struct ClearFields {
  std::uint32_t version = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> archived_at;
  std::optional<std::int64_t> deleted_at;
  static ClearFields of(const ItemRecord& record);
  friend bool operator==(const ClearFields&, const ClearFields&) = default;
};

struct StampedFile {
  base::FileIdentity data;
  std::optional<base::FileIdentity> signature;
  std::optional<ClearFields> clear;  // none: not read by the manifest check
  friend bool operator==(const StampedFile&, const StampedFile&) = default;
};

// Keyed by the item id and whether the file is in the trash.
using StampKey = std::pair<base::Uuid, bool>;

struct UpkeepStamp {
  std::optional<base::FileIdentity> document;  // "vault.json"
  std::map<StampKey, StampedFile> files;
  friend bool operator==(const UpkeepStamp&, const UpkeepStamp&) = default;
};

// The vault's stamp; empty when it is missing, torn, foreign or made with other keys.
UpkeepStamp read_upkeep_stamp(const Path& root, const VaultKeys& keys);
VaultResult<void> write_upkeep_stamp(const Path& root, const VaultKeys& keys, const UpkeepStamp& stamp);

// One run of the upkeep over these files: which of them it may skip, and the
// stamp it leaves behind. Every file is looked at when the plan is made,
// before the check reads any of them, so a change made during the run shows
// as another identity next time.
class UpkeepPlan {
 public:
  UpkeepPlan(const Path& root, const VaultKeys& keys, std::vector<StampKey> files);
  // Whether the file is as it was when an earlier run found it in order.
  bool unchanged(std::size_t i) const { return unchanged_[i] != 0; }
  // The clear fields an earlier read recorded for an unchanged file.
  std::optional<ClearFields> recorded_fields(std::size_t i) const;
  // The run read and verified the file: its clear fields are recorded.
  void read_as(std::size_t i, const ClearFields& fields);
  // The run wrote the file's signature, or did not find it in order: it is
  // checked again next time.
  void repaired(std::size_t i) { seen_[i].reset(); }
  void forget(std::size_t i) { seen_[i].reset(); }
  // Leaves the stamp for the next run; a failure only costs that run a full check.
  void save(const Path& root, const VaultKeys& keys) const;

 private:
  std::vector<StampKey> files_;
  std::vector<std::optional<StampedFile>> seen_;  // none: not to be recorded
  std::vector<std::uint8_t> unchanged_;           // bytes, not bits: written from several threads
  UpkeepStamp previous_;
  std::optional<base::FileIdentity> document_;
};

}  // namespace vault_core::manager
