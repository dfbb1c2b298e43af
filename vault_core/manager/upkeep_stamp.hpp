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
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "base/file_identity.hpp"
#include "base/uuid.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/file_changes.hpp"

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
  std::optional<ClearFields> clear;        // none: not read by the manifest check
  std::optional<VerifiedDigest> verified;  // the check of its signature that passed
  friend bool operator==(const StampedFile&, const StampedFile&) = default;
};

// Keyed by the item id and whether the file is in the trash.
using StampKey = std::pair<base::Uuid, bool>;

// The stamped files in key order. An unlock reads the stamp of every file of
// the vault and looks each one up once: one sorted block serves that without
// a table node a file.
class StampedFiles {
 public:
  using Entry = std::pair<StampKey, StampedFile>;
  StampedFiles() = default;
  // Entries in any order (earlier versions wrote them so).
  explicit StampedFiles(std::vector<Entry> entries);
  const StampedFile* find(const StampKey& key) const noexcept;
  bool contains(const StampKey& key) const noexcept { return find(key) != nullptr; }
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // Whether a key came twice: no stamp this program writes has one.
  bool has_repeats() const noexcept;
  std::vector<Entry>::const_iterator begin() const noexcept { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const noexcept { return entries_.end(); }
  friend bool operator==(const StampedFiles&, const StampedFiles&) = default;

 private:
  std::vector<Entry> entries_;
};

struct UpkeepStamp {
  std::optional<base::FileIdentity> document;  // "vault.json"
  StampedFiles files;
  friend bool operator==(const UpkeepStamp&, const UpkeepStamp&) = default;
};

// The vault's stamp; empty when it is missing, torn, foreign or made with other keys.
UpkeepStamp read_upkeep_stamp(const Path& root, const VaultKeys& keys);
VaultResult<void> write_upkeep_stamp(const Path& root, const VaultKeys& keys, const UpkeepStamp& stamp);

// Every item file of a vault, the live ones first, then the trash, and how
// each looked at one moment. It needs no keys, so an unlock can take it
// while the keys are still being derived.
struct ItemFileSurvey {
  std::vector<StampKey> files;
  std::size_t live_files = 0;
  // Signature files with no item file beside them (true: in the trash).
  std::vector<StampKey> lone_signatures;
  std::optional<base::FileIdentity> document;     // "vault.json"
  std::vector<std::optional<StampedFile>> looks;  // none: gone, or changed within the last clock tick
  // A survey of these items alone (sorted; their files are those above);
  // none: of every file of the vault.
  std::optional<std::vector<base::Uuid>> only;
};
// A stop asked for leaves the files not yet looked at without a look.
VaultResult<ItemFileSurvey> survey_item_files(const Path& root, std::size_t most_threads = 8,
                                              const std::stop_token& stop = {});

// One run of the upkeep over a survey: which files it may skip, and the
// stamp it leaves behind. Every file is looked at before the check reads any
// of them, so a change made during the run shows as another identity next time.
class UpkeepPlan {
 public:
  UpkeepPlan(const Path& root, const VaultKeys& keys, ItemFileSurvey survey);
  const std::vector<StampKey>& files() const { return files_; }
  // The first `live_files()` of `files()` are in the items folder.
  std::size_t live_files() const { return live_files_; }
  const std::vector<StampKey>& lone_signatures() const { return lone_signatures_; }
  // The items the plan is about when it is about some alone (sorted), else none.
  const std::optional<std::vector<base::Uuid>>& only() const { return only_; }
  // Whether the file is as it was when an earlier run found it in order.
  bool unchanged(std::size_t i) const { return unchanged_[i] != 0; }
  // Whether its signature check is known: unchanged, with the digest of the
  // check that passed. Files without one are checked again to learn it.
  bool known_verified(std::size_t i) const { return unchanged(i) && seen_[i] && seen_[i]->verified; }
  // The run checked the file's signature and it passed.
  void verified(std::size_t i, const VerifiedDigest& digest) {
    if (seen_[i] && seen_[i]->verified != digest) {
      seen_[i]->verified = digest;
      changed_ = true;
    }
  }
  // Every passed check recorded for the files seen.
  std::vector<VerifiedDigest> verified_digests() const;
  // Every passed check the earlier run recorded, whatever became of its file.
  std::vector<VerifiedDigest> stamped_digests() const;
  // The clear fields an earlier read recorded for an unchanged file.
  std::optional<ClearFields> recorded_fields(std::size_t i) const;
  // The run read and verified the file: its clear fields are recorded.
  void read_as(std::size_t i, const ClearFields& fields);
  // The run wrote the file's signature, or did not find it in order: it is
  // checked again next time.
  void repaired(std::size_t i) { forget(i); }
  void forget(std::size_t i) {
    if (seen_[i]) changed_ = true;
    seen_[i].reset();
  }
  // A step stopped part way: what it had not looked at yet must not be
  // recorded as in order, so nothing is saved.
  void abandon() { abandoned_ = true; }
  // Leaves the stamp for the next run; a failure only costs that run a full check.
  void save(const Path& root, const VaultKeys& keys) const;

 private:
  std::vector<StampKey> files_;
  std::size_t live_files_ = 0;
  std::vector<StampKey> lone_signatures_;
  std::vector<std::optional<StampedFile>> seen_;  // none: not to be recorded
  std::vector<std::uint8_t> unchanged_;           // bytes, not bits: written from several threads
  UpkeepStamp previous_;
  // Whether a file's record now differs from the stamp it was read from
  // (or the stamp named a file no longer recorded): only then is it written.
  bool changed_ = false;
  std::optional<base::FileIdentity> document_;
  std::optional<std::vector<base::Uuid>> only_;
  bool abandoned_ = false;
};

// The one plan that an unlock's upkeep steps (signature repair, manifest
// check) share, made at first use from a survey taken ahead or a fresh one.
// A run given a stop token ends at the next file once a stop is asked for
// (a lock waits for it) and then records nothing: what it had not finished
// is the next run's.
class UpkeepRun {
 public:
  // For tests: called after each file a step looked at, with the run's stop token.
  using AfterFile = void (*)(const std::stop_token&);
  UpkeepRun() = default;
  explicit UpkeepRun(VaultResult<ItemFileSurvey> taken_ahead) : ahead_(std::move(taken_ahead)) {}
  explicit UpkeepRun(std::stop_token stop, AfterFile after_file = nullptr)
      : stop_(std::move(stop)), after_file_(after_file) {}
  bool stop_requested() const noexcept { return stop_.stop_requested(); }
  // After each file a step looked at: whether the step goes on.
  bool file_done() const {
    if (after_file_ != nullptr) after_file_(stop_);
    return !stop_.stop_requested();
  }
  VaultResult<UpkeepPlan*> plan(const Path& root, const VaultKeys& keys);
  // The same for the handle's vault, which is first given the checks the
  // earlier run recorded: a check binds the key, the signature and every
  // byte, so it holds for the same bytes wherever they now lie. A folder
  // copied whole (a restore, a new disk) gives every file a new identity;
  // its files are then read and hashed again, but not checked again.
  VaultResult<UpkeepPlan*> plan(const VaultManager& vault, const VaultKeys& keys);
  // Saves the stamp when a plan was made, no step abandoned it and no stop
  // was asked for, and hands the handle the checks the plan knows passed;
  // the repairs stand.
  void finish(const VaultManager& vault, const VaultKeys& keys);
  // The signatures a repair writes, kept until the run finishes.
  FileChanges& repairs() noexcept { return repairs_; }
  // A step after the repair was refused: the signature files are put back
  // as they were before it, and the plan saves no stamp.
  void take_back_repairs() noexcept;

 private:
  std::optional<VaultResult<ItemFileSurvey>> ahead_;
  std::optional<UpkeepPlan> plan_;
  FileChanges repairs_;
  std::stop_token stop_;
  AfterFile after_file_ = nullptr;
};

}  // namespace vault_core::manager
