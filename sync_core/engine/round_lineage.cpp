/*
 * Orders manifests by comparing stamps (version, writer, time) and the bounded list of earlier
 * stamps each manifest carries. These are pure functions over their arguments, with no shared
 * state.
 */
#include "sync_core/engine/round_lineage.hpp"

#include <algorithm>

namespace sync_core::engine {

using manifest::ManifestStamp;

namespace {

bool contains_stamp(const std::vector<ManifestStamp>& lineage, const ManifestStamp& stamp) {
  return std::find(lineage.begin(), lineage.end(), stamp) != lineage.end();
}

}  // namespace

bool same_items(std::vector<SyncManifestItem> a, std::vector<SyncManifestItem> b) {
  if (a.size() != b.size()) return false;
  const auto by_id = [](const SyncManifestItem& x, const SyncManifestItem& y) { return x.id < y.id; };
  // The lists were passed by value, so sorting leaves the caller's order alone.
  std::sort(a.begin(), a.end(), by_id);
  std::sort(b.begin(), b.end(), by_id);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || !same_state(a[i], b[i])) return false;
  return true;
}

bool remote_is_stale(const SyncManifest& base, const SyncManifest& remote, const ManifestStamp& planned_against) {
  if (remote.manifest_version < base.manifest_version) return true;
  if (base.lineage.empty()) return false;
  const ManifestStamp& last = base.lineage.back();
  if (planned_against == last || contains_stamp(remote.lineage, last)) return false;
  // The remote does not know our last stamp, so at an equal version it is a different publication,
  // not ours.
  if (last.version >= remote.manifest_version) return true;
  if (remote.lineage.empty()) return false;
  const auto oldest =
      std::min_element(remote.lineage.begin(), remote.lineage.end(),
                       [](const ManifestStamp& a, const ManifestStamp& b) { return a.version < b.version; });
  // Lineages are trimmed, so a missing stamp counts only within the range they still cover. With
  // our last at 7 and a remote at 9, an oldest entry of 5 means stale, while 8 means 7 may just
  // have been trimmed.
  return last.version >= oldest->version;
}

ManifestStamp stamp_of(const SyncManifest& manifest) {
  return {manifest.manifest_version, manifest.last_writer, manifest.updated_at};
}

std::vector<ManifestStamp> lineage_through(const SyncManifest& manifest) {
  std::vector<ManifestStamp> lineage = manifest.lineage;
  if (manifest.manifest_version == 0) return lineage;
  const ManifestStamp own = stamp_of(manifest);
  // The stamp may already be last; a second copy would use up a place.
  if (lineage.empty() || lineage.back() != own) lineage.push_back(own);
  // Drops from the front, so the newest stamps stay.
  if (lineage.size() > SyncManifest::max_lineage)
    lineage.erase(lineage.begin(), lineage.end() - static_cast<std::ptrdiff_t>(SyncManifest::max_lineage));
  return lineage;
}

bool descends_from(const SyncManifest& manifest, const ManifestStamp& stamp) {
  return stamp_of(manifest) == stamp || contains_stamp(manifest.lineage, stamp);
}

}  // namespace sync_core::engine
