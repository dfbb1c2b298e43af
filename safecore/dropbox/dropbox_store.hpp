// A vault's sync files in the app's Dropbox space (API version 2), below one
// root folder. A refused token is traded once for a new one with the refresh
// token, and the new token handed to the owner for safekeeping.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::dropbox {

using TokenRefreshed = std::function<void(const base::SecretString& token)>;

class DropboxStore final : public sync_core::RemoteStore {
 public:
  // Hosts and trust anchors from the process's cloud endpoints.
  DropboxStore(base::SecretString token, std::optional<std::string> app_folder);

  // Set by the sync API before the store is lent out.
  std::string app_key;
  std::optional<base::SecretString> refresh_token;
  std::shared_ptr<const TokenRefreshed> on_token_refreshed;

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;
  std::uint32_t max_concurrency() const override { return 16; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }
  std::optional<std::int64_t> server_time_ms() const override { return agent_.last_server_date_ms(); }

  const std::string& root() const noexcept { return root_; }
  base::SecretString current_token() const;

 private:
  sync_core::SyncResult<std::string> remote_path(std::string_view path) const;
  base::SecretString bearer() const;
  const net::HttpAgent& agent() const;
  net::HttpResult post(const std::string& url, std::vector<net::HttpHeader> headers, std::span<const std::uint8_t> body,
                       bool text_reply) const;
  // With `missing`, a 409 whose error is tagged not_found is RemoteNotFound of that path.
  sync_core::SyncResult<base::json::Value> rpc(std::string_view endpoint, const base::json::Value& request,
                                               std::optional<std::string_view> missing = std::nullopt) const;
  sync_core::SyncResult<void> refresh_access_token() const;
  template <class Attempt>
  auto with_refresh(Attempt attempt) const -> decltype(attempt());

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list_once() const;
  sync_core::SyncResult<std::vector<std::uint8_t>> get_once(std::string_view path) const;
  sync_core::SyncResult<void> put_once(std::string_view path, std::span<const std::uint8_t> bytes) const;
  sync_core::SyncResult<void> delete_once(std::string_view path) const;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head_once(std::string_view path) const;

  std::string root_;
  std::string api_base_;
  std::string content_base_;
  std::optional<std::string> ca_file_;
  mutable lock::Mutex token_mutex_;
  mutable base::SecretString token_ GUARDED_BY(token_mutex_);
  net::LazyAgent agent_;
};

// Trimmed, trailing "/" removed, a leading "/" added; empty for none.
std::string normalize_root(std::optional<std::string_view> app_folder);
// Compact JSON with every character above U+007F as \uXXXX (UTF-16 units).
std::string api_arg_header(const base::json::Value& request);
// The "error_summary" text of an error body, else the whole body.
std::string error_summary(std::string_view body);

// One page of a listing: the files below `root` (a normalized root) as
// store paths, and where the listing goes on.
struct ListPage {
  std::vector<sync_core::RemoteFileEntry> files;
  std::string cursor;
  bool has_more = false;
};
sync_core::SyncResult<ListPage> read_list_page(std::string_view endpoint, const base::json::Value& page,
                                               const std::string& root);

}  // namespace safecore::dropbox
