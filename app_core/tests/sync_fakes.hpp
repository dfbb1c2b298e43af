// Fakes for the sync and security-report tests: an item service that
// counts reloads and keeps the flag sets it was given, and answers that
// the test settles when it chooses.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"

namespace app_core::services::sync_fakes {

class CountingVaultService final : public app_core::testing::MemoryVaultService {
 public:
  explicit CountingVaultService(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}

  Task<void> refresh() override {
    ++refreshes;
    if (refresh_error) return Task<void>::failed(*refresh_error);
    return done_task();
  }
  void set_watchtower_flags(const WatchtowerFlagSets& sets) override { flag_sets.push_back(sets); }

  int refreshes = 0;
  std::optional<ServiceError> refresh_error;
  std::vector<WatchtowerFlagSets> flag_sets;
};

// Answers handed out in call order, each settled by the test.
template <class T>
class PendingAnswers {
 public:
  Task<T> next() {
    promises_.emplace_back();
    return promises_.back().future();
  }
  bool empty() const noexcept { return promises_.empty(); }
  std::size_t size() const noexcept { return promises_.size(); }
  // Settles the oldest unsettled answer.
  void settle(typename Task<T>::Result result) {
    auto promise = std::move(promises_.front());
    promises_.pop_front();
    promise.complete(std::move(result));
  }

 private:
  std::deque<async::Promise<T, ServiceError>> promises_;
};

}  // namespace app_core::services::sync_fakes
