// Reading a WebDAV multistatus reply: elements matched by their local name
// in the "DAV:" namespace, whatever prefix a server picks for it. The reply
// is read as a stream, one response at a time, so a listing of any length
// costs the memory of its entries, never of the whole reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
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
  // The active locks a lockdiscovery property lists: each one's owner text
  // and its token.
  struct ActiveLock {
    std::string owner;
    std::string token;
  };
  std::vector<ActiveLock> locks;
};

// The longest text of one property that is read (an href, an ETag, a date);
// a longer one makes the reply unreadable rather than the reader's memory grow.
inline constexpr std::size_t max_property_text = 16 * 1024;

// Reads a multistatus reply fed in pieces, handing each response with an
// href to `on_response` as it closes; the handler returns false to stop.
// The reply ends with its root element: bytes a server writes after it (an
// error's text after a complete listing) are counted, never read.
class MultistatusReader {
 public:
  explicit MultistatusReader(std::function<bool(DavResponse&&)> on_response);
  ~MultistatusReader();
  MultistatusReader(const MultistatusReader&) = delete;
  MultistatusReader& operator=(const MultistatusReader&) = delete;

  // False once the reply is not XML, a text is too long, or the handler stopped.
  bool feed(std::string_view chunk);
  // The reader's reason when the reply could not be read to its end.
  std::expected<void, std::string> finish();
  bool stopped_by_handler() const noexcept;
  // How many bytes followed the root element, when any of them is not blank.
  std::uint64_t trailing_bytes() const noexcept;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The responses in reply order; those without an href are left out.
// `trailing_bytes` receives the count of what followed the root element.
std::expected<std::vector<DavResponse>, std::string> parse_multistatus(std::string_view xml,
                                                                       std::uint64_t* trailing_bytes = nullptr);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as Unix milliseconds.
std::optional<std::int64_t> parse_http_date(std::string_view text);

}  // namespace safecore::webdav
