/*
 * Remembers accepted pairs of key digest and time step in a set guarded by one mutex, so a second
 * use of a pair is refused.
 */
#include "safecore/totp/replay_memory.hpp"

#include <openssl/sha.h>

#include <array>

#include "base/encoding.hpp"

namespace safecore::totp {

std::string replay_key_id(std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(key.data(), key.size(), digest.data());
  return base::hex_encode(digest);
}

bool ReplayMemory::accept_once(const std::string& key_id, std::uint64_t step) {
  const lock::MutexLock lock(mutex_);
  auto pair = std::make_pair(key_id, step);
  // Looked up before the capacity test, so a repeat never empties a full set. The 1001st distinct
  // pair does, and is then stored alone.
  if (accepted_.contains(pair)) return false;
  if (accepted_.size() >= capacity) accepted_.clear();
  accepted_.insert(std::move(pair));
  return true;
}

std::size_t ReplayMemory::size() const {
  const lock::MutexLock lock(mutex_);
  return accepted_.size();
}

}  // namespace safecore::totp
