// One page of a listing for a client that reads a large listing a page at a
// time: a reply stays well below what a client reads of one reply, however
// many items the vaults hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "safecore/socket_requests/cli_items.hpp"

namespace safecore::native_socket {

// What one page may take of the reply: a client reads 4 MiB of one reply,
// and the envelope round the listing is small.
inline constexpr std::size_t listing_page_bytes = 3 * 1024 * 1024;

struct PageAsk {
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;

  bool paged() const noexcept { return offset.has_value() || limit.has_value(); }
};

// At most this many bytes of JSON for the summary, its key names and
// separators included.
std::size_t summary_wire_bound(const pipe_records::CliItemSummary& summary) noexcept;

// The stamp of a whole listing: its items' ids and change times in order.
std::string listing_stamp(const std::vector<pipe_records::CliItemSummary>& items);

// The page the ask wants: from the offset as many items as the limit and the
// byte budget allow (one at least while any are left), with where the next
// page starts and the whole listing's stamp and number of items.
pipe_records::CliListPage listing_page(std::vector<pipe_records::CliItemSummary> items, const PageAsk& ask,
                                       std::size_t byte_budget = listing_page_bytes);
// The same from a listing kept whole (its page copied out), whose stamp is
// already known.
pipe_records::CliListPage listing_page(std::span<const pipe_records::CliItemSummary> items, std::string stamp,
                                       const PageAsk& ask, std::size_t byte_budget = listing_page_bytes);

}  // namespace safecore::native_socket
