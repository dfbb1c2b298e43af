// Pages of a listing whose items are large: however the texts escape, no page
// written is above its byte budget, and the pages cover the listing in order.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/json/writer.hpp"
#include "safecore/native_socket/listing_page.hpp"

namespace listing_page_test {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;

// The text goes into five places of each item, so 3000 bytes of it make at least 15,000 bytes per
// item. The padded index keeps ids distinct and shows the order.
std::vector<socket_requests::CliItemSummary> summaries(std::size_t count, const std::string& text) {
  std::vector<socket_requests::CliItemSummary> out;
  for (std::size_t i = 0; i < count; ++i) {
    pipe_records::CliItemSummary summary;
    summary.id = fmt::format("{:08}-0000-4000-8000-000000000000", i);
    summary.title = text;
    summary.kind = "login";
    summary.username = text;
    summary.urls = {text, text};
    summary.tags = {text};
    summary.updated_at = static_cast<std::int64_t>(i);
    summary.access = "permanent";
    out.push_back(std::move(summary));
  }
  return out;
}

std::size_t written_size(const pipe_records::CliListPage& page) {
  std::string text;
  {
    // The writer's scope ends before the size is taken, so whatever it writes up to its end is
    // counted.
    base::json::Writer writer(text, base::json::Layout::compact);
    safecore::socket_requests::write_listing_page(writer, page);
  }
  return text.size();
}

TEST(ListingPage, NoPageWrittenIsAboveItsBudget) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"plain", std::string(3000, 'a')},
      {"quotes and backslashes", std::string(1500, '"') + std::string(1500, '\\')},
      {"control bytes", std::string(3000, '\x01')},
      {"broken UTF-8", std::string(3000, '\xff')},
      {"Chinese", std::string(1000, 'x') + "奥柏伦奥柏伦"},
  };
  constexpr std::size_t budget = 256 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto all = summaries(200, c.text);
    std::vector<std::string> ids;
    std::uint32_t offset = 0;
    for (int pages = 0;; ++pages) {
      // Each page must bring at least one item, so 200 items need at most 200 pages; an offset
      // that stops advancing fails here instead of looping forever.
      ASSERT_LT(pages, 200);
      // Asking for 10,000 items, far above the 200 there are, leaves the byte budget alone to end
      // a page.
      const auto page = native::listing_page(all, native::PageAsk{offset, 10'000}, budget);
      EXPECT_LE(written_size(page), budget);
      ASSERT_FALSE(page.items.empty());
      for (const auto& item : page.items) ids.push_back(item.id);
      if (!page.next) break;
      offset = *page.next;
    }
    ASSERT_EQ(ids.size(), all.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], all[i].id);
  }
}

// Each item takes over 50,000 bytes against a budget of 1000. It is still returned, as an empty
// page would leave the reader stuck at offset 1; the next offset is 2.
TEST(ListingPage, AnItemLargerThanTheBudgetStillComesAlone) {
  const auto all = summaries(3, std::string(10'000, 'a'));
  const auto page = native::listing_page(all, native::PageAsk{1, 5}, 1000);
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].id, all[1].id);
  EXPECT_EQ(page.next, 2u);
}

}  // namespace listing_page_test
