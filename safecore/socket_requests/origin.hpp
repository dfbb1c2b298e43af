// Web origins as the browser extension and fills name them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace safecore::socket_requests {

inline constexpr std::string_view origin_must_be_https_error = "origin_must_be_https";
inline constexpr std::string_view invalid_origin_error = "invalid_origin";

// The ASCII serialization of an https origin ("https://host" and ":port"
// when it is not 443); the two errors above otherwise.
std::expected<std::string, std::string> https_origin_text(std::string_view origin);

// The lower-case host name of a URL; a text without "://" is read as an
// https URL. None without a host.
std::optional<std::string> normalize_origin(std::string_view url);

// The two hosts are equal or share their registrable domain.
bool same_site(std::string_view entry_host, std::string_view host);

}  // namespace safecore::socket_requests
