// One sync round: a three-way merge of the agreed base, the vault folder and
// the sealed remote manifest, with the transfers, conflict copies, deletions
// and purges it plans, the publication of the next remote manifest and the
// new base.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "sync_core/engine/context.hpp"
#include "sync_core/engine/planner.hpp"

namespace sync_core::engine {

// A round whose publication loses to another device's is planned again,
// up to this many rounds in all; the last one that loses defers its upload.
inline constexpr int max_publish_attempts = 4;

SyncResult<SyncReport> run_sync(SyncContext& context, const ConflictDecider& decider);
// run_sync with the decider `consult_decider` picks.
SyncResult<SyncReport> sync_vault(SyncContext& context);

bool manifests_differ(const manifest::ManifestStamp& stamp, const SyncManifest& manifest);

// conflicts/<id>/<version>.item; an existing copy is left as it is.
SyncResult<void> preserve_conflict_copy(const std::filesystem::path& vault_folder, const base::Uuid& id,
                                        std::uint32_t version, std::span<const std::uint8_t> bytes);

// Keeps sync-base/<id>.item equal to each base item's blob, the ancestor of
// a later field-by-field merge; with a cache, an unchanged copy is not read.
void keep_sync_base_copy(const std::filesystem::path& vault_folder, const std::vector<SyncManifestItem>& items,
                         SyncReport& report, FileHashCache* cache = nullptr);

void upsert_item(std::vector<SyncManifestItem>& items, const SyncManifestItem& item);
// Replaces only by a newer entry (later time, then larger device); true when it changed the list.
bool upsert_item_if_newer(std::vector<SyncManifestItem>& items, const SyncManifestItem& item);

}  // namespace sync_core::engine
