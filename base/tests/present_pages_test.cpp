#include "base/present_pages.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// A fresh anonymous mapping: none of its pages present until written.
class FreshMapping {
 public:
  explicit FreshMapping(std::size_t pages)
      : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))), bytes_(pages * page_) {
    start_ =
        static_cast<std::uint8_t*>(::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~FreshMapping() {
    if (start_ != MAP_FAILED) ::munmap(start_, bytes_);
  }
  FreshMapping(const FreshMapping&) = delete;
  FreshMapping& operator=(const FreshMapping&) = delete;

  bool made() const { return start_ != MAP_FAILED; }
  std::uint8_t* at(std::size_t offset) const { return start_ + offset; }
  std::size_t page() const { return page_; }
  std::vector<bool> present() const {
    std::vector<unsigned char> flags(bytes_ / page_);
    std::vector<bool> out;
    if (::mincore(start_, bytes_, flags.data()) != 0) return out;
    for (unsigned char flag : flags) out.push_back((flag & 1) != 0);
    return out;
  }

 private:
  std::size_t page_;
  std::size_t bytes_;
  std::uint8_t* start_;
};

bool kernel_populates() {
  FreshMapping probe(1);
  return probe.made() && ::madvise(probe.at(0), probe.page(), MADV_POPULATE_WRITE) == 0;
}

// Only whole pages inside the range are made present, on however many
// threads, and they read as the zeros they would have been written over.
TEST(PresentPages, TheWholePagesInsideTheRangeArePresentAndStillZero) {
  if (!kernel_populates()) GTEST_SKIP() << "this kernel cannot populate pages (MADV_POPULATE_WRITE)";
  struct Case {
    std::size_t threads;
  };
  for (const Case c : {Case{1}, Case{4}, Case{64}}) {
    SCOPED_TRACE(c.threads);
    FreshMapping mapping(40);
    ASSERT_TRUE(mapping.made());
    const std::size_t page = mapping.page();
    // From inside page 1 to inside page 38: pages 2 to 37 lie wholly within.
    base::make_pages_present(mapping.at(page + 100), 37 * page, c.threads);
    const std::vector<bool> present = mapping.present();
    ASSERT_EQ(present.size(), 40u);
    for (std::size_t i = 0; i < present.size(); ++i) EXPECT_EQ(present[i], i >= 2 && i <= 37) << "page " << i;
    for (std::size_t offset = 2 * page; offset < 38 * page; offset += 97) ASSERT_EQ(*mapping.at(offset), 0);
  }
}

TEST(PresentPages, ARangeWithinOnePageOrEmptyMakesNothingPresent) {
  FreshMapping mapping(4);
  ASSERT_TRUE(mapping.made());
  base::make_pages_present(mapping.at(10), mapping.page() - 20, 4);
  base::make_pages_present(mapping.at(mapping.page()), 0, 4);
  for (const bool page_present : mapping.present()) EXPECT_FALSE(page_present);
}

// The whole pages inside the range go, and read as zeros again; the pages
// at its ends, which the range shares with what lies beside it, keep theirs.
TEST(PresentPages, PagesLetGoAreTheWholeOnesInsideTheRangeAndReadAsZeros) {
  FreshMapping mapping(8);
  ASSERT_TRUE(mapping.made());
  const std::size_t page = mapping.page();
  for (std::size_t i = 0; i < 8; ++i) *mapping.at(i * page + 5) = 7;
  base::let_pages_go(mapping.at(page + 100), 5 * page);  // pages 2 to 5 lie wholly within
  const std::vector<bool> present = mapping.present();
  ASSERT_EQ(present.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const bool kept = i < 2 || i > 5;
    EXPECT_EQ(present[i], kept) << "page " << i;
    EXPECT_EQ(*mapping.at(i * page + 5), kept ? 7 : 0) << "page " << i;
  }
}

}  // namespace
