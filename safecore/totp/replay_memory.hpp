// The codes already accepted, so a code works once per secret and step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include "safecore/lock/mutex.hpp"

namespace safecore::totp {

// The SHA-256 digest of the secret's key bytes, as 64 lower-case hexadecimal
// digits: the memory keeps no key itself.
std::string replay_key_id(std::span<const std::uint8_t> key);

class ReplayMemory {
 public:
  static constexpr std::size_t capacity = 1000;

  // True the first time a (key id, step) pair is offered, false after. When
  // the memory is full it is emptied first: memory stays bounded, at the
  // price of forgetting old acceptances.
  bool accept_once(const std::string& key_id, std::uint64_t step);

  std::size_t size() const;

 private:
  mutable lock::Mutex mutex_;
  std::set<std::pair<std::string, std::uint64_t>> accepted_ GUARDED_BY(mutex_);
};

}  // namespace safecore::totp
