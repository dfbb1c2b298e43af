/*
 * Guards a vault against a remote keyset bundle that goes backwards, by keeping a sealed local
 * note of the last accepted version and whether a tagged bundle was seen. In a round,
 * check_keyset_against_anchor fetches the bundle, verifies its tag, compares it with the anchor
 * and only then writes the anchor anew. When the remote manifest could not be fetched,
 * keyset_error_after_failed_manifest looks at the bundle instead, to tell a key rotation from
 * other failures, and leaves the anchor alone.
 */
#include "sync_core/keyset_anchor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/json/codec.hpp"
#include "sync_core/engine/files.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/store/files.hpp"

namespace sync_core {
namespace {

// The anchor's plain form.
struct LocalKeysetVersion {
  std::uint64_t last_seen_version = 0;
  std::int64_t last_seen_at = 0;
  bool tagged = false;
};

}  // namespace
}  // namespace sync_core

// The specialization has to stand in a namespace enclosing base::json and before the first read or
// write of the type, which is why sync_core is closed above and reopened below. `tagged` is
// defaulted, so an anchor without that field still reads, as untagged, while one lacking the
// version or time fails.
template <>
struct base::json::Record<sync_core::LocalKeysetVersion> {
  using T = sync_core::LocalKeysetVersion;
  static constexpr std::string_view name = "LocalKeysetVersion";
  static constexpr auto fields =
      std::make_tuple(required("last_seen_version", &T::last_seen_version), required("last_seen_at", &T::last_seen_at),
                      defaulted("tagged", &T::tagged));
};

namespace sync_core {
namespace {

std::filesystem::path keyset_anchor_path(const std::filesystem::path& vault_folder) {
  return vault_folder / keyset_anchor_file_name;
}

SyncError anchor_unreadable(const SyncError& sealer_error) {
  return SyncError::DataCorrupted{fmt::format(
      "anti-rollback anchor unreadable ({}) \u2014 {} "
      "\u53ef\u80fd\u88ab\u7be1\u6539;\u786e\u8ba4\u540c\u6b65\u4f4d\u7f6e\u65e0\u8bef\u540e\u5220\u9664\u8be5\u6587"
      "\u4ef6\u53ef\u91cd\u65b0\u5efa\u7acb\u951a\u70b9",
      sealer_error.display(), keyset_anchor_file_name)};
}

// The explicit SyncError(...) is needed because with_cause belongs to SyncError and not to the
// DataCorrupted alternative.
SyncError vault_rekeyed_error() {
  return SyncError(SyncError::DataCorrupted{std::string(vault_rekeyed_text)})
      .with_cause(base::ErrorCause::VaultRekeyed);
}

}  // namespace

SyncResult<std::optional<KeysetAnchor>> read_keyset_anchor(const std::filesystem::path& vault_folder,
                                                           const SyncSealer& sealer) {
  const auto path = keyset_anchor_path(vault_folder);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Only a file that is not there means "no anchor": any other failure to
  // look must not quietly switch the rollback check off.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<KeysetAnchor>{};
  // The error code may be set for a missing file as well, so this test has to come after the
  // not_found one.
  if (error) return std::unexpected(SyncError::io(error.value(), "stat " + path.string()));
  auto sealed = engine::read_whole_file(path);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  auto plain = sealer.open(*sealed);
  if (!plain) return std::unexpected(anchor_unreadable(plain.error()));
  auto anchor = base::json::read<LocalKeysetVersion>({reinterpret_cast<const char*>(plain->data()), plain->size()});
  if (!anchor) return std::unexpected(SyncError::serialization(anchor.error()));
  return std::optional<KeysetAnchor>(KeysetAnchor{anchor->last_seen_version, anchor->tagged});
}

SyncResult<std::optional<std::uint64_t>> read_keyset_anchor_version(const std::filesystem::path& vault_folder,
                                                                    const SyncSealer& sealer) {
  auto anchor = read_keyset_anchor(vault_folder, sealer);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  // No anchor is a success holding an empty optional, distinct from the error above; callers must
  // test both levels.
  if (!*anchor) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>((*anchor)->last_seen_version);
}

SyncResult<void> write_keyset_anchor(const std::filesystem::path& vault_folder, std::uint64_t version, bool tagged,
                                     const SyncSealer& sealer, const base::Clock& clock) {
  // A negative clock reading is stored as 0.
  const LocalKeysetVersion record{version, std::max<std::int64_t>(clock.unix_ms(), 0), tagged};
  const std::string json = vault_core::record_to_compact(record);
  // Sealing comes before anything on disk is touched, so a failure here leaves the previous anchor
  // as it was.
  auto sealed = sealer.seal({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  std::error_code error;
  std::filesystem::create_directories(vault_folder, error);
  if (error) return std::unexpected(SyncError::io(error.value(), "create folder " + vault_folder.string()));
  auto written = vault_core::write_file_atomic(keyset_anchor_path(vault_folder), *sealed);
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

// The version is written as given, without comparing it to the old one, so checking for a
// regression is up to the caller. An anchor that cannot be read stops the write, since its
// `tagged` would otherwise be lost.
SyncResult<void> record_keyset_anchor(const std::filesystem::path& vault_folder, std::uint64_t version,
                                      const SyncSealer& sealer, const base::Clock& clock) {
  auto anchor = read_keyset_anchor(vault_folder, sealer);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  return write_keyset_anchor(vault_folder, version, *anchor && (*anchor)->tagged, sealer, clock);
}

SyncResult<void> check_keyset_regression(std::optional<std::uint64_t> anchor_version, std::uint64_t remote_version) {
  // An equal version passes, as an unchanged bundle is the normal case: with an anchor at 7,
  // remote 7 and 8 are accepted and 6 is refused. Without an anchor, any version is.
  if (anchor_version && remote_version < *anchor_version)
    return std::unexpected(
        SyncError(SyncError::DataCorrupted{fmt::format("remote keyset bundle_version {} regressed below local-seen {}",
                                                       remote_version, *anchor_version)})
            .with_cause(base::ErrorCause::KeysetRegressed));
  return {};
}

SyncError keyset_error_after_failed_manifest(const KeysetCheck& check, SyncError fetch_error) {
  auto bundle = fetch_keyset_bundle(check.store, check.vault_id, check.vault_id);
  // rekeyed_at alone proves nothing, because it says only that keys were rotated at some time; the
  // tag must also fail to verify under this session's sealer. A bundle that cannot be fetched does
  // not replace the original error.
  if (bundle && bundle->rekeyed_at && !verify_keyset_version_tag(*bundle, check.sealer)) return vault_rekeyed_error();
  return fetch_error;
}

SyncResult<void> check_keyset_against_anchor(const KeysetCheck& check) {
  auto bundle = fetch_keyset_bundle(check.store, check.vault_id, check.vault_id);
  if (!bundle) {
    // Only RemoteNotFound counts as a missing bundle; other fetch errors pass through. Missing is
    // accepted when no anchor exists, as for a store that has no bundle yet, but once a version
    // was seen it becomes Unavailable.
    if (!bundle.error().is<SyncError::RemoteNotFound>()) return std::unexpected(std::move(bundle.error()));
    auto seen = read_keyset_anchor_version(check.vault_folder, check.sealer);
    if (!seen) return std::unexpected(std::move(seen.error()));
    if (*seen)
      return std::unexpected(SyncError::Unavailable{
          fmt::format("keyset bundle missing on remote but local has seen version {} \u2014 remote may be temporarily "
                      "unreachable rather than empty",
                      **seen)});
    return {};
  }
  auto tagged = verify_keyset_version_tag(*bundle, check.sealer);
  if (!tagged) {
    // A tag that fails to verify on a rotated bundle is reported as the rotation, so that the user
    // is told to rejoin and does not get the bare verification error.
    if (bundle->rekeyed_at) return std::unexpected(vault_rekeyed_error());
    return std::unexpected(std::move(tagged.error()));
  }
  auto anchor = read_keyset_anchor(check.vault_folder, check.sealer);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  bool keep_tagged = *tagged;
  if (*anchor) {
    if (auto regression = check_keyset_regression((*anchor)->last_seen_version, bundle->bundle_version); !regression)
      return regression;
    // Here *tagged is false without an error, so the verification did not fail but found no tag.
    // That is accepted until the anchor has recorded a tagged bundle.
    if ((*anchor)->tagged && !*tagged)
      return std::unexpected(
          SyncError(SyncError::DataCorrupted{"keyset bundle lost its version tag \u2014 another device may be running "
                                             "an older Orbalen (update all devices), or the remote bundle was altered"})
              .with_cause(base::ErrorCause::KeysetTagLost));
    // The flag only ever goes from false to true: an anchor {5, false} meeting a tagged bundle 6
    // becomes {6, true}, and from then on an untagged bundle is refused above.
    keep_tagged = (*anchor)->tagged || *tagged;
  }
  // Reached only after the checks have passed, so a refused bundle never moves the anchor. If this
  // write fails, the whole check fails.
  return write_keyset_anchor(check.vault_folder, bundle->bundle_version, keep_tagged, check.sealer, check.clock);
}

}  // namespace sync_core
