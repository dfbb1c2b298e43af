#include "safecore/native_socket/ai_fill_memory.hpp"

#include <algorithm>

namespace safecore::native_socket {

bool AiFillMemory::fill_allowed(std::string_view client, std::string_view item_id) {
  lock::MutexLock hold(mutex_);
  return std::ranges::any_of(allowed_,
                             [&](const auto& pair) { return pair.first == client && pair.second == item_id; });
}

void AiFillMemory::allow_fill(std::string_view client, std::string_view item_id) {
  lock::MutexLock hold(mutex_);
  allowed_.emplace(std::string(client), std::string(item_id));
}

void AiFillMemory::note_website_change(const base::Uuid& item_id, std::int64_t at_ms) {
  lock::MutexLock hold(mutex_);
  website_changes_[item_id] = at_ms;
  const std::string id = item_id.to_string();
  std::erase_if(allowed_, [&](const auto& pair) { return pair.second == id; });
}

bool AiFillMemory::websites_changed_by_ai(const base::Uuid& item_id) {
  lock::MutexLock hold(mutex_);
  return website_changes_.contains(item_id);
}

void AiFillMemory::clear() {
  lock::MutexLock hold(mutex_);
  allowed_.clear();
  website_changes_.clear();
}

}  // namespace safecore::native_socket
