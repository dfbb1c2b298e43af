// A vault's sync files in a folder of a WebDAV server (PROPFIND, MKCOL, GET,
// PUT, DELETE, Basic authentication), with an optional certificate pin.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::webdav {

struct WebDavSettings {
  std::string url;  // the folder
  std::string username;
  base::SecretString password;
  std::string cert_sha256;             // blank: standard verification
  std::optional<std::string> ca_file;  // trust anchors in place of the system's
};

// One listing request's files and folders (relative, folders ending in "/").
struct FolderListing {
  std::vector<sync_core::RemoteFileEntry> files;
  std::vector<std::string> folders;
};

class WebDavStore final : public sync_core::RemoteStore {
 public:
  // Refuses a URL carrying user:password@, credentials over plain http to
  // another machine, and a fingerprint that is not 64 hex digits.
  static sync_core::SyncResult<std::unique_ptr<WebDavStore>> create(WebDavSettings settings);

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;
  // One folder's files (PROPFIND of that collection alone); a folder that
  // does not exist yet is empty.
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list_under(std::string_view prefix) const override;
  // The token is the server's strong ETag; weak or missing ones give none.
  sync_core::SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override;
  // GET with If-None-Match: an unchanged file costs one answer without a body.
  sync_core::SyncResult<std::optional<sync_core::VersionedBytes>> get_if_changed(
      std::string_view path, const std::string& known) const override;
  // PUT with If-Match (or If-None-Match: * for a new file): 412 is a
  // conflict. Many servers ignore both headers, so a write that went through
  // is reported unchecked.
  sync_core::SyncResult<sync_core::ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& expected) const override;
  // An exclusive WebDAV write lock on "<path>.lock" where the server has
  // LOCK, else a collection "<path>.lock/" made with MKCOL and marked with a
  // file whose random name only this hold knows (held even when the mark
  // failed: the MKCOL made it this hold's); waited for up to
  // `lock_wait`. A write lock expires on the server after `stale_lock_age`;
  // a collection counts as abandoned once it is that much older than a file
  // written beside it now (both dated by the server's disk, whatever its
  // clock says in its replies). A release goes by the lock's token or the
  // collection's marker, never by a time.
  sync_core::SyncResult<std::optional<std::string>> acquire_lock(std::string_view path) const override;
  sync_core::SyncResult<void> release_lock(std::string_view path, const std::string& token) const override;
  std::uint32_t max_concurrency() const override { return 6; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }
  std::optional<std::int64_t> server_time_ms() const override { return agent_.last_server_date_ms(); }

  // Makes sure the folder itself exists, creating it segment by segment.
  sync_core::SyncResult<void> ensure_collection() const;

  const std::string& base_url() const noexcept { return base_url_; }
  bool pinned() const noexcept { return cert_pin_.has_value(); }

  static constexpr std::chrono::seconds lock_wait{20};
  // The most entries one listing request may name: a listing is read as a
  // stream, so its memory is that of its entries, whatever the reply's size.
  static constexpr std::size_t max_listing_entries = 500'000;
  static constexpr std::chrono::seconds stale_lock_age{120};

 private:
  struct Private {};

 public:
  WebDavStore(Private, std::string base_url, base::SecretString authorization, std::optional<net::CertPin> pin,
              std::optional<std::string> ca_file);

 private:
  net::HttpResult request(std::string method, const std::string& url, std::span<const std::uint8_t> body = {},
                          std::optional<std::string_view> depth = std::nullopt, bool text_reply = true,
                          std::vector<net::HttpHeader> extra = {},
                          std::function<bool(std::string_view)> body_reader = {}) const;
  sync_core::SyncResult<void> make_parents(std::string_view path) const;
  sync_core::SyncResult<std::optional<std::string>> try_write_lock(std::string_view path, bool judge_age) const;
  sync_core::SyncResult<std::optional<std::string>> try_collection_lock(std::string_view path, bool judge_age) const;
  void release_locks_owned_by(const std::string& url, std::string_view owner) const;
  sync_core::SyncResult<void> release_unmarked(const std::string& url, const std::string& marker_name) const;
  void break_if_abandoned(std::string_view path, const std::string& lock_url) const;
  std::optional<std::int64_t> modified_at(const std::string& url) const;
  std::string url_for(std::string_view path) const;
  sync_core::SyncResult<bool> exists() const;
  // `failed_status` receives the HTTP status of a refused listing (0 for a transport failure).
  sync_core::SyncResult<FolderListing> propfind_listing(const std::string& url, std::string_view depth,
                                                        long* failed_status = nullptr) const;
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> walk_folders(
      std::vector<std::pair<std::string, int>> stack) const;
  std::string relative_path(std::string_view href) const;
  static std::string relative_to(const std::string& base, std::string_view href);
  bool knows(const std::string& folder) const;
  void remember(const std::string& folder) const;

  std::string base_url_;
  base::SecretString authorization_;
  std::optional<net::CertPin> cert_pin_;
  std::optional<std::string> ca_file_;
  net::LazyAgent agent_;
  mutable lock::Mutex known_mutex_;
  mutable std::set<std::string> known_collections_ GUARDED_BY(known_mutex_);
  mutable std::atomic<bool> root_ready_{false};
  enum class LockMode { write_lock, collection };
  mutable std::atomic<LockMode> lock_mode_{LockMode::write_lock};
};

// "a/b/c.blob" gives "a/" and "a/b/".
std::vector<std::string> parent_collections(std::string_view path);
// Top-level folders are walked only when named by a UUID, "invites" or "identities".
bool should_descend(std::string_view folder);

}  // namespace safecore::webdav
