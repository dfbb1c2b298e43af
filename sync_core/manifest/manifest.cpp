/*
 * Turns sync manifests into JSON and back, carries them sealed to and from a remote store, and
 * writes the plain base copy into the vault folder. Incoming bytes pass the sealer, the JSON
 * parser and the schema check in that order; outgoing ones pass the check for repeated items, the
 * compact encoder and the sealer. A missing remote file is an empty result, not an error. To
 * publish, a caller builds the successor of what it fetched with next_published_manifest, then
 * seals and stores it.
 */
#include "sync_core/manifest/manifest.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "crypto_core/blake3.hpp"
#include "sync_core/manifest/blob_hash_codec.hpp"
#include "vault_core/store/files.hpp"

std::expected<void, base::json::JsonError> base::json::Codec<sync_core::manifest::BlobHash>::read(Source& s, T& out) {
  SecretString text;
  if (auto r = detail::read_text(s, text); !r) return r;
  // Must come before the copy below: 64 digits decode to exactly the 32 bytes that copy_n reads,
  // and a shorter text would make it read past the decoded buffer.
  if (text.view().size() != 64)
    return std::unexpected(s.error(ErrorKind::invalid_value, "blob hash hex must be 64 chars"));
  auto bytes = base::hex_decode(text.view());
  if (!bytes) return std::unexpected(s.error(ErrorKind::invalid_value, "blob hash hex is not hexadecimal"));
  std::copy_n(bytes->data(), out.bytes.size(), out.bytes.begin());
  return {};
}

namespace sync_core::manifest {

namespace {

std::string encode(const SyncManifest& manifest, base::json::Layout layout) {
  std::string out;
  base::json::Writer writer(out, layout);
  base::json::write(writer, manifest);
  return out;
}

// A view, not a copy: `text` must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A clock set before 1970 gives 0, so a published time is never negative.
std::int64_t clamped_now(const base::Clock& clock) { return std::max<std::int64_t>(clock.unix_ms(), 0); }

std::vector<ManifestStamp> next_lineage(const SyncManifest& fetched, const SyncManifest* regressed_base) {
  std::vector<ManifestStamp> stamps = fetched.lineage;
  if (fetched.manifest_version != 0)
    stamps.push_back({fetched.manifest_version, fetched.last_writer, fetched.updated_at});
  if (regressed_base != nullptr)
    stamps.insert(stamps.end(), regressed_base->lineage.begin(), regressed_base->lineage.end());
  // std::unique drops only neighbours, so sorting has to come first. Versions 3, 4 and 5 joined
  // with a base's 4, 5 and 6 sort to 3, 4, 4, 5, 5, 6 and end as 3, 4, 5, 6, provided the repeats
  // also agree in writer and time.
  std::stable_sort(stamps.begin(), stamps.end(), [](const ManifestStamp& a, const ManifestStamp& b) {
    return a.version != b.version ? a.version < b.version : a.at < b.at;
  });
  stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
  // Relies on the order made above: of 70 stamps the first 6, the oldest, go.
  if (stamps.size() > SyncManifest::max_lineage)
    stamps.erase(stamps.begin(), stamps.end() - static_cast<std::ptrdiff_t>(SyncManifest::max_lineage));
  return stamps;
}

}  // namespace

BlobHash hash_blob(std::span<const std::uint8_t> bytes) { return {crypto_core::blake3::hash(bytes)}; }

SyncResult<SyncManifest> decode_sync_manifest(std::string_view json) {
  auto manifest = base::json::read<SyncManifest>(json);
  if (!manifest) return std::unexpected(SyncError::serialization(manifest.error()));
  return std::move(*manifest);
}

std::string encode_manifest_compact(const SyncManifest& manifest) {
  return encode(manifest, base::json::Layout::compact);
}
std::string encode_manifest_pretty(const SyncManifest& manifest) {
  return encode(manifest, base::json::Layout::pretty);
}

std::string remote_manifest_path(const base::Uuid& vault_id) {
  return vault_id.to_string() + "/" + std::string(remote_manifest_file_name);
}

SyncResult<void> check_manifest_schema(const SyncManifest& manifest) {
  if (manifest.schema_version > SyncManifest::current_schema_version)
    return std::unexpected(SyncError::UnsupportedManifestSchema{manifest.schema_version});
  return {};
}

// Reads 2, 3 and 4 wait 30, 120 and 400 ms, 550 ms together. The clamp keeps the index inside the
// table for any other number.
void pause_before_reread(int attempt) {
  static constexpr int pauses_ms[] = {0, 0, 30, 120, 400};
  std::this_thread::sleep_for(std::chrono::milliseconds(pauses_ms[std::clamp(attempt, 0, 4)]));
}

namespace {

// A failure to open and a failure to parse come back the same way, because a file caught mid-write
// can show up as either. Decoding finishes while `plain` is still alive, which the view passed to
// it needs.
SyncResult<SyncManifest> open_manifest(const SyncSealer& sealer, std::span<const std::uint8_t> sealed) {
  auto plain = sealer.open(sealed);
  if (!plain) return std::unexpected(std::move(plain.error()));
  return decode_sync_manifest({reinterpret_cast<const char*>(plain->data()), plain->size()});
}

// Bytes that still do not open after the re-reads are the store's file
// itself (cut short, damaged), not a read mid-write. A sealer that cannot
// work at all (a locked vault) says so as Unavailable and stays that.
SyncError unopened_manifest(const base::Uuid& vault_id, SyncError error) {
  if (error.is<SyncError::Unavailable>()) return error;
  return SyncError::RemoteManifestUnreadable{remote_manifest_path(vault_id), error.display()};
}

}  // namespace

SyncResult<std::optional<FetchedManifest>> fetch_remote_manifest_versioned(const RemoteStore& store,
                                                                           const SyncSealer& sealer,
                                                                           const base::Uuid& vault_id) {
  // With torn_read_attempts at 4, reads 1 to 3 may fail to open and are followed by a pause; a
  // fourth failure ends the loop with an error. Each pass fetches the bytes anew.
  for (int attempt = 1;; ++attempt) {
    auto sealed = store.get_versioned(remote_manifest_path(vault_id));
    if (!sealed) {
      if (sealed.error().is<SyncError::RemoteNotFound>()) return std::optional<FetchedManifest>{};
      // A failed transfer is tried again by the store the round is given;
      // only bytes that do not open (a file read mid-write) are read again here.
      return std::unexpected(std::move(sealed.error()));
    }
    auto manifest = open_manifest(sealer, sealed->bytes);
    if (!manifest) {
      if (attempt >= torn_read_attempts)
        return std::unexpected(unopened_manifest(vault_id, std::move(manifest.error())));
      pause_before_reread(attempt + 1);
      continue;
    }
    // A refused schema is returned at once: these bytes opened and parsed, so another read is not
    // expected to help.
    if (auto schema = check_manifest_schema(*manifest); !schema) return std::unexpected(std::move(schema.error()));
    return std::optional<FetchedManifest>(
        FetchedManifest{std::move(*manifest), std::move(sealed->version), sealed->version_identifies});
  }
}

// The result has three forms: unchanged; not unchanged with a manifest; and not unchanged without
// one, when the store has no file.
SyncResult<ManifestRead> fetch_remote_manifest_if_changed(const RemoteStore& store, const SyncSealer& sealer,
                                                          const base::Uuid& vault_id, const std::string& known) {
  auto sealed = store.get_if_changed(remote_manifest_path(vault_id), known);
  if (!sealed) {
    if (sealed.error().is<SyncError::RemoteNotFound>()) return ManifestRead{};
    return std::unexpected(std::move(sealed.error()));
  }
  // The outer result is known to be good here; an empty inner optional is the store's answer that
  // `known` still holds.
  if (!*sealed) return ManifestRead{true, std::nullopt};
  if (auto manifest = open_manifest(sealer, (*sealed)->bytes)) {
    if (auto schema = check_manifest_schema(*manifest); !schema) return std::unexpected(std::move(schema.error()));
    return ManifestRead{
        false, FetchedManifest{std::move(*manifest), std::move((*sealed)->version), (*sealed)->version_identifies}};
  }
  // Bytes read mid-write: read again as any fetch does.
  auto again = fetch_remote_manifest_versioned(store, sealer, vault_id);
  if (!again) return std::unexpected(std::move(again.error()));
  // If the file has gone in the meantime, `again` holds none and this reads as a store without a
  // manifest.
  return ManifestRead{false, std::move(*again)};
}

SyncResult<std::optional<SyncManifest>> fetch_remote_manifest(const RemoteStore& store, const SyncSealer& sealer,
                                                              const base::Uuid& vault_id) {
  auto fetched = fetch_remote_manifest_versioned(store, sealer, vault_id);
  if (!fetched) return std::unexpected(std::move(fetched.error()));
  if (!*fetched) return std::optional<SyncManifest>{};
  return std::optional<SyncManifest>(std::move((*fetched)->manifest));
}

SyncResult<std::vector<std::uint8_t>> seal_remote_manifest(const SyncSealer& sealer, const SyncManifest& manifest) {
  if (auto doubled = doubled_item(manifest.items))
    return std::unexpected(SyncError::InvalidInput{"sync manifest names item " + doubled->to_string() + " twice"});
  const std::string json = encode_manifest_compact(manifest);
  return sealer.seal(bytes_of(json));
}

// Uses plain put, which compares no version. A caller that must not overwrite another device's
// manifest can give the bytes of seal_remote_manifest to put_if instead.
SyncResult<void> encode_remote_manifest(const RemoteStore& store, const SyncSealer& sealer, const base::Uuid& vault_id,
                                        const SyncManifest& manifest) {
  auto sealed = seal_remote_manifest(sealer, manifest);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return store.put(remote_manifest_path(vault_id), *sealed);
}

// Returns the id at which a repeat is first met while walking the list: A, B, B, A gives B.
std::optional<base::Uuid> doubled_item(const std::vector<SyncManifestItem>& items) {
  std::unordered_set<base::Uuid, base::UuidHash> seen;
  seen.reserve(items.size());
  for (const auto& item : items)
    if (!seen.insert(item.id).second) return item.id;
  return std::nullopt;
}

// `first` maps each id to its index in `kept`. Entries A at time 10, B at 5 and A at 20 leave A at
// 20, then B at 5, and return A.
std::vector<base::Uuid> drop_doubled_items(std::vector<SyncManifestItem>& items) {
  std::unordered_map<base::Uuid, std::size_t, base::UuidHash> first;
  first.reserve(items.size());
  std::vector<base::Uuid> doubled;
  std::vector<SyncManifestItem> kept;
  kept.reserve(items.size());
  for (auto& item : items) {
    // kept.size() is the index this item gets if it is new; for a known id try_emplace changes
    // nothing and `at` points to the earlier entry.
    const auto [at, fresh] = first.try_emplace(item.id, kept.size());
    if (fresh) {
      kept.push_back(std::move(item));
      continue;
    }
    SyncManifestItem& known = kept[at->second];
    // Has to read item.id before the move below, and the search keeps an id listed three times
    // from being reported twice.
    if (std::find(doubled.begin(), doubled.end(), item.id) == doubled.end()) doubled.push_back(item.id);
    // When time and modifier are both equal, the entry already kept stays.
    const bool newer = item.updated_at > known.updated_at ||
                       (item.updated_at == known.updated_at && item.last_modifier > known.last_modifier);
    if (newer) known = std::move(item);
  }
  items = std::move(kept);
  return doubled;
}

// The check for repeats runs before the disk is touched, so a refused manifest leaves the old base
// in place.
SyncResult<void> write_local_manifest(const std::filesystem::path& vault_folder, const SyncManifest& manifest) {
  if (auto doubled = doubled_item(manifest.items))
    return std::unexpected(SyncError::InvalidInput{"sync base names item " + doubled->to_string() + " twice"});
  std::error_code error;
  std::filesystem::create_directories(vault_folder, error);
  if (error) return std::unexpected(SyncError::io(error.value(), "create folder " + vault_folder.string()));
  auto written =
      vault_core::write_file_atomic(vault_folder / local_manifest_file_name, encode_manifest_pretty(manifest));
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

// manifest_version stays 0, so next_published_manifest makes version 1 from it and adds no stamp
// for it.
SyncManifest new_manifest(const base::Uuid& vault_id, const base::Uuid& device_id, std::int64_t now_ms) {
  SyncManifest manifest;
  manifest.vault_id = vault_id;
  manifest.last_writer = device_id;
  manifest.updated_at = now_ms;
  return manifest;
}

SyncManifest next_published_manifest(const SyncManifest& fetched, std::vector<SyncManifestItem> items,
                                     const Publication& publication, const base::Clock& clock) {
  SyncManifest next;
  next.schema_version = fetched.schema_version;
  next.vault_id = fetched.vault_id;
  next.last_writer = publication.device_id;
  next.manifest_version = fetched.manifest_version + 1;
  // Keeps the version above everything the base had seen: fetched 5 with base 9 gives 10, while
  // fetched 12 with base 9 stays at 13.
  if (publication.regressed_base != nullptr && fetched.manifest_version < publication.regressed_base->manifest_version)
    next.manifest_version = publication.regressed_base->manifest_version + 1;
  next.updated_at = clamped_now(clock);
  next.items = std::move(items);
  // Carried over as it was; publishing does not count as a sweep.
  next.last_sweep_at = fetched.last_sweep_at;
  next.lineage = next_lineage(fetched, publication.regressed_base);
  return next;
}

}  // namespace sync_core::manifest
