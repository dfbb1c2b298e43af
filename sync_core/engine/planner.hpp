// The decision core of a sync round: from the agreed base, the vault's own
// index and the remote one, what each item needs this round. Pure: no I/O,
// no locks, no failure.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/uuid.hpp"
#include "sync_core/manifest/records.hpp"

namespace sync_core::engine {

using manifest::SyncManifest;
using manifest::SyncManifestItem;

enum class ConflictKind : std::uint8_t {
  EditEdit = 0,    // both sides edited the item
  DeleteEdit = 1,  // this device deleted it, the remote edited it
  EditDelete = 2,  // this device edited it, the remote deleted it
};

enum class ConflictDecision : std::uint8_t { KeepLocal = 0, TakeRemote = 1, Undecided = 2 };

struct SyncConflict {
  ConflictKind kind = ConflictKind::EditEdit;
  base::Uuid id{};
  SyncManifestItem local;
  SyncManifestItem remote;
  friend bool operator==(const SyncConflict&, const SyncConflict&) = default;
};

// The lists carry no defined order. An id is in at most one of them, except
// that `withdraw_purge` names ids that are also in `downloads` or `uploads`.
struct SyncPlan {
  std::vector<SyncManifestItem> downloads;  // remote entries to apply here
  std::vector<SyncManifestItem> uploads;    // local entries to send
  std::vector<base::Uuid> remote_deletes;   // remote deleted, local unchanged
  std::vector<base::Uuid> local_deletes;    // deleted here, remote unchanged
  std::vector<base::Uuid> purges_to_push;   // purged here
  std::vector<base::Uuid> remote_purges;    // purged elsewhere
  std::vector<base::Uuid> withdraw_purge;   // a purge that lost against an edit
  std::vector<SyncConflict> conflicts;
};

SyncPlan plan_sync(const SyncManifest& base, const SyncManifest& local, const SyncManifest& remote);

// The same content and the same deletion state: nothing to move between them.
bool same_state(const SyncManifestItem& a, const SyncManifestItem& b);

using ConflictDecider = std::function<ConflictDecision(const SyncConflict&)>;

// An edit beats a deletion; of two edits the newer wins, on equal times the
// larger device id, and on equal devices the local one. Never Undecided.
ConflictDecision default_conflict_decision(const SyncConflict& conflict);
// Leaves every conflict to the user.
ConflictDecision defer_conflict_decision(const SyncConflict& conflict);

}  // namespace sync_core::engine
