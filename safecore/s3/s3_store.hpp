// A vault's sync files as the objects of one bucket of an S3-compatible
// service, addressed path-style and signed with SigV4.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "safecore/net/http_agent.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::s3 {

struct S3Settings {
  std::string bucket;
  std::string region;
  std::string access_key;
  base::SecretString secret_key;
  std::string endpoint;                // blank: the AWS regional host of `region`
  std::optional<std::string> ca_file;  // trust anchors in place of the system's
};

class S3Store final : public sync_core::RemoteStore {
 public:
  // `clock` must outlive the store.
  explicit S3Store(S3Settings settings, const base::Clock& clock = base::system_clock());

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;
  // The token is the object's ETag.
  sync_core::SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override;
  // HEAD first: an unchanged object (its ETag, a digest of its bytes) is not sent.
  sync_core::SyncResult<std::optional<sync_core::VersionedBytes>> get_if_changed(
      std::string_view path, const std::string& known) const override;
  // PUT with If-Match, or If-None-Match: * for a new object; 412 (and 409,
  // a conditional write racing another) is a conflict. AWS checks both;
  // other services may ignore them, so there a write that went through is
  // reported unchecked.
  sync_core::SyncResult<sync_core::ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& expected) const override;
  std::uint32_t max_concurrency() const override { return 1; }
  bool is_materialized(std::string_view) const override { return true; }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }
  std::optional<std::int64_t> server_time_ms() const override { return agent_.last_server_date_ms(); }

  const std::string& endpoint() const noexcept { return endpoint_; }

 private:
  // `key` empty addresses the bucket itself.
  net::HttpResult send(std::string method, std::string_view key,
                       const std::vector<std::pair<std::string, std::string>>& query,
                       std::span<const std::uint8_t> body, bool text_reply,
                       std::vector<net::HttpHeader> extra = {}) const;

  S3Settings settings_;
  std::string endpoint_;
  std::string host_;
  // AWS itself (no endpoint of another service) checks conditional writes.
  bool checks_conditions_ = false;
  const base::Clock& clock_;
  net::LazyAgent agent_;
};

// Unix ms of an S3 "LastModified" text (2024-02-29T12:00:00.000Z); 0 when shorter than 19 bytes.
std::int64_t parse_last_modified(std::string_view text);

// One page of a ListObjectsV2 reply: its objects, and the token of the next
// page when the reply says it is truncated.
struct ListPage {
  std::vector<sync_core::RemoteFileEntry> entries;
  std::optional<std::string> next_token;
};
ListPage read_list_page(std::string_view text);

}  // namespace safecore::s3
