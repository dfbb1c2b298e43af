// One interface over every place a vault can be synchronised to: a flat
// store of files addressed by relative "/"-separated paths that never begin
// with "/". Implementations must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync_core/error.hpp"

namespace sync_core {

// One listed file.
struct RemoteFileEntry {
  std::string path;  // relative to the store root, "/"-separated
  std::uint64_t size = 0;
  std::int64_t modified_at = 0;  // Unix ms (UTC)
  friend bool operator==(const RemoteFileEntry&, const RemoteFileEntry&) = default;
};

// What `head` tells of one file.
struct RemoteFileMeta {
  std::uint64_t size = 0;
  std::int64_t modified_at = 0;  // Unix ms (UTC)
  std::optional<std::string> etag;
  friend bool operator==(const RemoteFileMeta&, const RemoteFileMeta&) = default;
};

// A file's bytes with the store's token for exactly that version of it.
struct VersionedBytes {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> version;  // none: the store has no token it could check a write against
  // Whether `version` names these bytes alone, so that a later
  // get_if_changed may answer "unchanged" by it. False where the token is
  // made from a time too coarse to tell two writes in its tick apart.
  bool version_identifies = true;
};

// What a conditional write did.
enum class ConditionalPut : std::uint8_t {
  written,   // the store checked the condition and wrote
  conflict,  // the file was not (or no longer) the expected version: nothing written
  unchecked  // written, but the store cannot tell whether the server checked: read it back
};

class RemoteStore {
 public:
  virtual ~RemoteStore() = default;
  // Every file below the root; callers filter by path themselves.
  virtual SyncResult<std::vector<RemoteFileEntry>> list() const = 0;
  // The files whose path begins with `prefix`. A store that can list less
  // (one folder, one collection, one key prefix) overrides this; callers
  // still filter the result.
  virtual SyncResult<std::vector<RemoteFileEntry>> list_under(std::string_view prefix) const {
    auto entries = list();
    if (entries) std::erase_if(*entries, [&](const RemoteFileEntry& e) { return !e.path.starts_with(prefix); });
    return entries;
  }
  virtual SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
  virtual SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const = 0;
  // As put, for a file that the caller makes durable with flush_staged()
  // before anything names it: a store that syncs each file to its disk can
  // sync a whole batch at once. Every other store keeps these defaults.
  virtual SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const {
    return put(path, bytes);
  }
  virtual SyncResult<void> flush_staged() const { return {}; }
  // As get, with the version token a later put_if can be checked against.
  virtual SyncResult<VersionedBytes> get_versioned(std::string_view path) const {
    auto bytes = get(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return VersionedBytes{std::move(*bytes), std::nullopt};
  }
  // The file's bytes unless it is still the version `known` names (a token
  // of get_versioned that identifies its bytes); none: unchanged. A store
  // that can ask the server (If-None-Match, HEAD) sends nothing more then.
  virtual SyncResult<std::optional<VersionedBytes>> get_if_changed(std::string_view path,
                                                                   const std::string& known) const {
    auto got = get_versioned(path);
    if (!got) return std::unexpected(std::move(got.error()));
    if (got->version && got->version_identifies && *got->version == known) return std::optional<VersionedBytes>{};
    return std::optional<VersionedBytes>(std::move(*got));
  }
  // Writes only while the file is still the version `expected` names (a
  // token from get_versioned), or, with none, only while it does not exist.
  // The default cannot check and says so.
  virtual SyncResult<ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                            const std::optional<std::string>& expected) const {
    (void)expected;
    if (auto written = put(path, bytes); !written) return std::unexpected(std::move(written.error()));
    return ConditionalPut::unchecked;
  }
  // An exclusive hold on `path` among the devices that publish to this
  // store, waited for a bounded time; its token goes back to release_lock.
  // None: the store keeps no such lock, and publishing relies on put_if and
  // reading back what it wrote.
  virtual SyncResult<std::optional<std::string>> acquire_lock(std::string_view path) const {
    (void)path;
    return std::optional<std::string>{};
  }
  // Ends a hold that acquire_lock gave. A lock the store no longer holds
  // (expired, broken as abandoned) counts as released; a failure leaves it
  // held, and the caller may try the same token again later.
  virtual SyncResult<void> release_lock(std::string_view path, const std::string& token) const {
    (void)path;
    (void)token;
    return {};
  }
  // Deleting a missing file succeeds.
  virtual SyncResult<void> delete_file(std::string_view path) const = 0;
  // A missing file is RemoteNotFound.
  virtual SyncResult<RemoteFileMeta> head(std::string_view path) const = 0;
  // How many transfers the engine may run against this store at once.
  virtual std::uint32_t max_concurrency() const = 0;
  // False only for a file known to exist remotely but not yet present here.
  virtual bool is_materialized(std::string_view path) const = 0;
  // Kept for the interface's fixed order of operations; no caller uses it.
  virtual bool reserved_operation() const { return false; }
  // The vault id the other side publishes, where it publishes one.
  virtual std::optional<std::string> published_vault_id() const = 0;
  // The server's clock as its last reply gave it (Unix ms), for a store that
  // talks to a server that sends one; none otherwise or before a reply.
  virtual std::optional<std::int64_t> server_time_ms() const { return std::nullopt; }
};

}  // namespace sync_core
