// Transient failures of a remote store (a 5xx answer, a dropped connection)
// are tried again inside the round, with a growing pause, before the round
// gives up; a refusal, a missing file, a full store or a rate limit is not.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "safecore/api/sync/forwarding_store.hpp"

namespace safecore::api::sync {

// Whether trying the same request again may succeed: the store says so by
// the failure's kind (a full store or a 4xx refusal is lasting).
bool is_transient_store_failure(const sync_core::SyncError& error);

struct RetryPolicy {
  std::uint32_t attempts = 4;  // the first try included
  std::chrono::milliseconds first_pause{150};
  // Waits between two tries; tests hand in one that does not sleep.
  std::function<void(std::chrono::milliseconds)> pause;
};

RetryPolicy default_retry_policy();

class RetryingStore final : public ForwardingStore {
 public:
  // Owns the store it retries.
  RetryingStore(std::unique_ptr<sync_core::RemoteStore> inner, RetryPolicy policy);
  // The store it retries.
  sync_core::RemoteStore& retried() const noexcept { return *owned_; }

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override;
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list_under(std::string_view prefix) const override;
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override;
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const override;
  sync_core::SyncResult<void> flush_staged() const override;
  // A conditional write is not repeated: after a dropped connection it may have
  // been written, and the round reads back what it published instead.
  sync_core::SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override;
  sync_core::SyncResult<std::optional<sync_core::VersionedBytes>> get_if_changed(
      std::string_view path, const std::string& known) const override;
  // A lock request that failed is tried again like any request: one failed
  // answer would otherwise fail the whole round.
  sync_core::SyncResult<std::optional<std::string>> acquire_lock(std::string_view path) const override;
  // A lock left held keeps every other device from publishing until it
  // expires, so a failed release is tried again like any request.
  sync_core::SyncResult<void> release_lock(std::string_view path, const std::string& token) const override;
  sync_core::SyncResult<void> delete_file(std::string_view path) const override;
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override;

 private:
  template <class Call>
  auto tried(const Call& call) const -> decltype(call());

  std::unique_ptr<sync_core::RemoteStore> owned_;
  RetryPolicy policy_;
};

}  // namespace safecore::api::sync
