/*
 * Remembers process-wide whether a handle was given and which, so that "never told" stays distinct
 * from "told there is no network".
 */
#include "safecore/lan_sync/wifi_handle.hpp"

#include <atomic>

namespace safecore::lan_sync {

namespace wifi_handle_detail {
std::atomic<std::uint64_t> handle{0};
std::atomic<std::uint32_t> handle_set{0};
}  // namespace wifi_handle_detail

void set_wifi_handle(std::int64_t handle) noexcept {
  wifi_handle_detail::handle_set.store(1, std::memory_order_relaxed);
  // Only 0 means no network; a negative handle becomes a large unsigned value and counts as one.
  wifi_handle_detail::handle.store(static_cast<std::uint64_t>(handle), std::memory_order_relaxed);
}

// False before the first handle; after that, a handle of 0 gives true and 5 gives false.
bool wifi_known_missing() noexcept {
  return wifi_handle_detail::handle_set.load(std::memory_order_relaxed) == 1 &&
         wifi_handle_detail::handle.load(std::memory_order_relaxed) == 0;
}

namespace testing {
void forget_wifi_handle() noexcept {
  wifi_handle_detail::handle_set.store(0, std::memory_order_relaxed);
  wifi_handle_detail::handle.store(0, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace safecore::lan_sync
