// The remote store of the LAN sync provider: every operation is one HTTPS
// request to a paired computer's LAN server, carrying the bearer token won
// by pairing, over an agent that trusts only the pinned certificate. No
// cache and no state besides the three fields; safe from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::lan_sync::client {

inline constexpr std::string_view lan_unpaired_text =
    "lan_unpaired: this device was removed on the other computer — pair again";

class LanClientStore final : public sync_core::RemoteStore {
 public:
  LanClientStore(std::string_view host, std::uint16_t port, std::span<const std::uint8_t> certificate_der,
                 base::SecretString token);

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  // The file protocol has no conditional write or lock: put_if and the lock
  // keep the interface's defaults (an unchecked write, no lock), and the
  // sync round reads the manifest back after publishing.
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;
  std::uint32_t max_concurrency() const override { return 8; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override;

  const std::string& base_url() const noexcept { return base_url_; }

 private:
  net::HttpResult send(std::string_view method, std::string url, std::span<const std::uint8_t> body = {},
                       bool whole_body = false) const;

  std::string base_url_;
  base::SecretString token_;
  std::unique_ptr<net::HttpAgent> agent_;
};

// The base URL, the endpoint and, for a file, "?path=" with the path's bytes
// percent-encoded (letters, digits, "-", ".", "_" and "/" kept).
std::string lan_url(std::string_view base_url, std::string_view endpoint, std::optional<std::string_view> path);

// A failed request: 401 and 403 mean this device is no longer paired;
// everything else is Unavailable with the client's text (and the Wi-Fi code
// when the platform reported no network).
sync_core::SyncError lan_request_error(const net::HttpError& error);

// The records of the file protocol's replies.
sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> parse_file_list(std::string_view body);
sync_core::SyncResult<sync_core::RemoteFileMeta> parse_file_meta(std::string_view body);

}  // namespace safecore::lan_sync::client
