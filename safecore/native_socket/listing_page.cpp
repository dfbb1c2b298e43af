/*
 * Cuts one page out of a listing and adds what the reader needs to go on: the stamp, the total and
 * the next offset. Both listing_page overloads clamp the offset to the listing, let page_end walk
 * forward by size bounds, and end in finish_page. The bounds are worked out from the texts without
 * writing any JSON, so a page may come out smaller than the budget allows.
 */
#include "safecore/native_socket/listing_page.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

namespace safecore::native_socket {

namespace {

// The key names, quotes, separators and the longest numbers and literals of
// one summary's object.
constexpr std::size_t summary_frame_bytes = 160;

// A byte below 0x20 is written as "\u00XX", a bad UTF-8 byte as U+FFFD.
std::size_t text_bound(std::string_view text) noexcept {
  std::size_t size = 3;  // the quotes and a separator
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count 3 each, since U+FFFD takes 3 bytes in UTF-8. The text a"é gives 3 +
    // 1 + 2 + 6 = 12.
    size += byte < 0x20 ? 6 : byte == '"' || byte == '\\' ? 2 : byte >= 0x80 ? 3 : 1;
  }
  return size;
}

void mix(std::uint64_t& hash, std::string_view bytes) noexcept {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  hash ^= 0xff;  // ends the field, so "ab"+"c" differs from "a"+"bc"
  hash *= 0x100000001b3ULL;
}

}  // namespace

// A field added to the summary's JSON must be counted here too, or the result stops being an upper
// bound.
std::size_t summary_wire_bound(const pipe_records::CliItemSummary& summary) noexcept {
  std::size_t size = summary_frame_bytes + text_bound(summary.id) + text_bound(summary.title) +
                     text_bound(summary.kind) + text_bound(summary.username.value_or(""));
  for (const auto& url : summary.urls) size += text_bound(url);
  for (const auto& tag : summary.tags) size += text_bound(tag);
  if (summary.access) size += text_bound(*summary.access);
  return size;
}

// Access is mixed in where present, so a change of access changes the stamp even when no item was
// updated. An empty listing gives the bare seed, "cbf29ce484222325-0".
std::string listing_stamp(const std::vector<pipe_records::CliItemSummary>& items) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const auto& item : items) {
    mix(hash, item.id);
    mix(hash, fmt::format("{}", item.updated_at));
    if (item.access) mix(hash, *item.access);
  }
  return fmt::format("{:016x}-{}", hash, items.size());
}

namespace {

// Where the page the ask wants ends: as many items as the limit and the
// byte budget allow, one at least while any are left.
std::size_t page_end(std::span<const pipe_records::CliItemSummary> items, std::size_t start, const PageAsk& ask,
                     std::size_t byte_budget) {
  // A limit of 0 counts as 1, so that a page with items left still moves forward.
  const std::size_t most = std::max<std::uint32_t>(ask.limit.value_or(UINT32_MAX), 1);
  std::size_t end = start;
  std::size_t bytes = 0;
  while (end < items.size() && end - start < most) {
    const std::size_t next = summary_wire_bound(items[end]);
    // The first item goes in whatever its size, or a reader could not get past it. With a budget
    // of 1000 and bounds 400, 500 and 300 the page ends after two items, as the third would make
    // 1200.
    if (end > start && bytes + next > byte_budget) break;
    bytes += next;
    ++end;
  }
  return end;
}

// Call once `reply.items` is filled. `next` stays unset on the last page; of 10 items, offset 4
// and limit 3 give count 3 and next 7.
void finish_page(socket_requests::CliListPage& reply, std::size_t end, std::size_t total) {
  reply.total = static_cast<std::uint32_t>(total);
  reply.count = static_cast<std::uint32_t>(reply.items.size());
  if (end < total) reply.next = static_cast<std::uint32_t>(end);
}

}  // namespace

pipe_records::CliListPage listing_page(std::vector<pipe_records::CliItemSummary> items, const PageAsk& ask,
                                       std::size_t byte_budget) {
  pipe_records::CliListPage reply;
  // Made before the page's items are moved out below, while their ids and access texts are still
  // intact.
  reply.stamp = listing_stamp(items);
  const std::size_t start = std::min<std::size_t>(ask.offset.value_or(0), items.size());
  const std::size_t end = page_end(items, start, ask, byte_budget);
  reply.items.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(start)),
                     std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
  finish_page(reply, end, items.size());
  return reply;
}

pipe_records::CliListPage listing_page(std::span<const pipe_records::CliItemSummary> items, std::string stamp,
                                       const PageAsk& ask, std::size_t byte_budget) {
  pipe_records::CliListPage reply;
  reply.stamp = std::move(stamp);
  const std::size_t start = std::min<std::size_t>(ask.offset.value_or(0), items.size());
  const std::size_t end = page_end(items, start, ask, byte_budget);
  reply.items.assign(items.begin() + static_cast<std::ptrdiff_t>(start),
                     items.begin() + static_cast<std::ptrdiff_t>(end));
  finish_page(reply, end, items.size());
  return reply;
}

}  // namespace safecore::native_socket
