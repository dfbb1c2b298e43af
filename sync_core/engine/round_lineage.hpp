// How manifests follow one another: their stamps and lineages, whether the
// store's manifest is older than this device has seen, and whether two item
// lists are the same.
#pragma once

#include <vector>

#include "sync_core/engine/planner.hpp"
#include "sync_core/manifest/manifest.hpp"

namespace sync_core::engine {

manifest::ManifestStamp stamp_of(const SyncManifest& manifest);

// A base's lineage: the manifest's own, then the manifest's stamp, so that
// the base remembers exactly which version this device published or saw.
std::vector<manifest::ManifestStamp> lineage_through(const SyncManifest& manifest);

// Whether `manifest` is the publication `stamp` names or one of its descendants.
bool descends_from(const SyncManifest& manifest, const manifest::ManifestStamp& stamp);

// Not stale when the remote is the version this device last published or
// saw (the base's lineage ends with its stamp), or descends from it. A
// version number below the one this device reached is stale whatever the
// lineage says: a base written before the lineage ended with that stamp
// would otherwise take a store put back by one version as news.
bool remote_is_stale(const SyncManifest& base, const SyncManifest& remote,
                     const manifest::ManifestStamp& planned_against);

// The same items in the same state (the planner's test), in any order: a
// plan over them has nothing to do.
bool same_items(std::vector<SyncManifestItem> a, std::vector<SyncManifestItem> b);

}  // namespace sync_core::engine
