/*
 * Repeats a remote store's operations while they fail transiently. Each override wraps its inner
 * call in a lambda and hands it to one shared loop, which takes the number of tries and the pauses
 * from the policy. The caller blocks until a try succeeds, fails for good or is the last one, and
 * gets that try's result.
 */
#include "safecore/api/sync/retrying_store.hpp"

#include <thread>
#include <utility>

namespace safecore::api::sync {

// Any kind of failure other than Unavailable gives a null pointer here and so counts as final.
bool is_transient_store_failure(const sync_core::SyncError& error) {
  const auto* unavailable = error.get_if<sync_core::SyncError::Unavailable>();
  return unavailable != nullptr && !unavailable->lasting;
}

// Four tries leave three pauses, 150, 300 and 600 ms, so a call that keeps failing sleeps at least
// 1050 ms in all.
RetryPolicy default_retry_policy() {
  return {4, std::chrono::milliseconds(150),
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

// `inner` must not be null. The base is built before the members, so it is dereferenced before the
// move empties it; the move leaves the store at the same address.
RetryingStore::RetryingStore(std::unique_ptr<sync_core::RemoteStore> inner, RetryPolicy policy)
    : ForwardingStore(*inner), owned_(std::move(inner)), policy_(std::move(policy)) {}

template <class Call>
auto RetryingStore::tried(const Call& call) const -> decltype(call()) {
  auto pause = policy_.first_pause;
  for (std::uint32_t attempt = 1;; ++attempt) {
    auto result = call();
    // The success test comes first because error() may be read only on a failed result. With
    // `attempts` at 0 the call still runs once.
    if (result || attempt >= policy_.attempts || !is_transient_store_failure(result.error())) return result;
    // With an empty function the next try follows at once.
    if (policy_.pause) policy_.pause(pause);
    pause *= 2;
  }
}

sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> RetryingStore::list() const {
  return tried([&] { return inner().list(); });
}

sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> RetryingStore::list_under(
    std::string_view prefix) const {
  return tried([&] { return inner().list_under(prefix); });
}

sync_core::SyncResult<std::vector<std::uint8_t>> RetryingStore::get(std::string_view path) const {
  return tried([&] { return inner().get(path); });
}

sync_core::SyncResult<void> RetryingStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  return tried([&] { return inner().put(path, bytes); });
}

sync_core::SyncResult<void> RetryingStore::put_staged(std::string_view path,
                                                      std::span<const std::uint8_t> bytes) const {
  return tried([&] { return inner().put_staged(path, bytes); });
}

sync_core::SyncResult<void> RetryingStore::flush_staged() const {
  return tried([&] { return inner().flush_staged(); });
}

sync_core::SyncResult<sync_core::VersionedBytes> RetryingStore::get_versioned(std::string_view path) const {
  return tried([&] { return inner().get_versioned(path); });
}

sync_core::SyncResult<std::optional<sync_core::VersionedBytes>> RetryingStore::get_if_changed(
    std::string_view path, const std::string& known) const {
  return tried([&] { return inner().get_if_changed(path, known); });
}

// A success holding an empty optional is still a success and is not tried again.
sync_core::SyncResult<std::optional<std::string>> RetryingStore::acquire_lock(std::string_view path) const {
  return tried([&] { return inner().acquire_lock(path); });
}

sync_core::SyncResult<void> RetryingStore::release_lock(std::string_view path, const std::string& token) const {
  return tried([&] { return inner().release_lock(path, token); });
}

sync_core::SyncResult<void> RetryingStore::delete_file(std::string_view path) const {
  return tried([&] { return inner().delete_file(path); });
}

sync_core::SyncResult<sync_core::RemoteFileMeta> RetryingStore::head(std::string_view path) const {
  return tried([&] { return inner().head(path); });
}

}  // namespace safecore::api::sync
