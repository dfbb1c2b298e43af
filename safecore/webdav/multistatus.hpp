// Reading a WebDAV multistatus reply: elements matched by their local name
// in the "DAV:" namespace, whatever prefix a server picks for it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace safecore::webdav {

struct DavResponse {
  std::string href;
  std::uint64_t size = 0;        // 0 when absent or not a number
  std::int64_t modified_at = 0;  // Unix ms; 0 when absent or unreadable
  std::optional<std::string> etag;
  bool collection = false;
};

// The responses in reply order; those without an href are left out.
std::expected<std::vector<DavResponse>, std::string> parse_multistatus(std::string_view xml);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as Unix milliseconds.
std::optional<std::int64_t> parse_http_date(std::string_view text);

}  // namespace safecore::webdav
