// Opening a link with the desktop's URL handler: "xdg-open" started with the
// link as its one argument (no shell), its exit collected in the background.
// Only http, https and our own "orbalen:" links are handed on.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace safecore {

// Whether the link's scheme is http, https or orbalen (any letter case).
bool is_openable_url(std::string_view url) noexcept;

std::expected<void, std::string> open_url_in_browser(std::string_view url);

}  // namespace safecore
