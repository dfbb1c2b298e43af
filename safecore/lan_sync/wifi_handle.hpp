// The Wi-Fi network a phone platform's app layer names for LAN sync: two
// machine words, read and written without a lock. Nothing here calls them
// on this platform; tests set them to check the "lan_no_wifi" paths.
#pragma once

#include <cstdint>
#include <string_view>

namespace safecore::lan_sync {

inline constexpr std::string_view no_wifi_code = "lan_no_wifi";

// Records the handle (0: no network) and that one was ever given.
void set_wifi_handle(std::int64_t handle) noexcept;
// True once a handle was given and it is 0.
bool wifi_known_missing() noexcept;

namespace testing {
// Back to "never given", as at process start.
void forget_wifi_handle() noexcept;
}  // namespace testing

}  // namespace safecore::lan_sync
