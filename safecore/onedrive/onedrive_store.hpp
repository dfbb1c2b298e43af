// A vault's sync files in the OneDrive application folder (Microsoft Graph
// v1.0). An expired token is renewed once with the refresh token; files
// above 4 MiB go up through an upload session in 5 MiB chunks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::onedrive {

inline constexpr std::size_t small_upload_limit = 4 * 1024 * 1024;
inline constexpr std::size_t upload_chunk_size = 5 * 1024 * 1024;

struct OneDriveTokens {
  base::SecretString access_token;
  std::optional<base::SecretString> refresh_token;
};

// Called with each new token pair after a refresh, with no lock of the store held.
using TokensRefreshed = std::function<void(const OneDriveTokens& tokens)>;
// How the store waits between chunk retries (tests pass their own).
using Sleeper = std::function<void(std::chrono::milliseconds)>;

class OneDriveStore final : public sync_core::RemoteStore {
 public:
  // The Graph root, the identity platform and trust anchors from the
  // process's cloud endpoints.
  OneDriveStore(base::SecretString access_token, std::optional<base::SecretString> refresh_token);

  std::shared_ptr<const TokensRefreshed> on_tokens_refreshed;
  Sleeper sleep;

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;
  std::uint32_t max_concurrency() const override { return 1; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }
  std::optional<std::int64_t> server_time_ms() const override { return agent_.last_server_date_ms(); }

  OneDriveTokens tokens() const;

 private:
  const net::HttpAgent& agent() const;
  base::SecretString bearer() const;
  // With the bearer, and once more after a successful refresh when answered 401.
  net::HttpResult send(std::string method, std::string url, std::vector<net::HttpHeader> headers = {},
                       std::span<const std::uint8_t> body = {}, bool text_reply = true) const;
  bool refresh_access_token() const;
  std::string item_url(std::string_view path) const;
  sync_core::SyncResult<void> upload_in_session(std::string_view path, std::span<const std::uint8_t> bytes) const;

  std::string graph_base_;
  std::string login_base_;
  std::optional<std::string> ca_file_;
  mutable lock::Mutex token_mutex_;
  mutable OneDriveTokens tokens_ GUARDED_BY(token_mutex_);
  net::LazyAgent agent_;
};

std::string encode_graph_path(std::string_view path);
// Unix ms of a Graph time stamp; 0 when it cannot be read.
std::int64_t parse_graph_time(std::string_view text);
// The folder of a listed item, from its parent reference path.
std::string folder_of_parent_path(std::string_view parent_path);
sync_core::SyncError map_http_error(std::string_view context, long status, std::string_view body);

// One page of a folder's children: files and sub-folders by their paths
// below the application folder, and the next page's link (not yet checked
// to point at Graph).
struct ChildrenPage {
  std::vector<sync_core::RemoteFileEntry> files;
  std::vector<std::string> folders;
  std::optional<std::string> next_link;
};
sync_core::SyncResult<ChildrenPage> read_children_page(std::string_view body);

}  // namespace safecore::onedrive
