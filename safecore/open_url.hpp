// Opening a link with the desktop's URL handler: "xdg-open" started with the
// link as its one argument (no shell), its exit collected in the background.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace safecore {

std::expected<void, std::string> open_url_in_browser(std::string_view url);

}  // namespace safecore
