// The listings a client reads a page at a time, kept for the pages after the
// first: each later page is cut from the listing the first was cut from, so
// a large listing is made once per read rather than once per page, and a
// vault written between two pages does not send the reader back to the start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/time.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/socket_requests/cli_items.hpp"
#include "safecore/socket_requests/visibility.hpp"

namespace safecore::native_socket {

// Which listing: a list (by kind) or a search (by query), for a terminal or
// an AI caller.
struct ListingAsk {
  enum class Kind { list, search };
  Kind kind = Kind::list;
  base::SecretString filter;  // the kind's name or the query
  bool as_ai = false;
  // What an AI caller's grants of this unlock open: a page is cut from a
  // listing made under the same grants only, so one that ends between two
  // pages ends for the next.
  socket_requests::GrantedItems granted;

  bool same(const ListingAsk& other) const noexcept;
};

// One listing as its first page served it (for an AI caller, what its grants
// opened then, each labelled with how), with that page's stamp.
struct ListingSnapshot {
  ListingAsk ask;
  std::vector<pipe_records::CliItemSummary> items;
  std::string served_stamp;
};

class ListingSnapshots {
 public:
  // A snapshot is kept this long after a page was last cut from it, and only
  // the newest few, holding this many items together: a vault of 100,000
  // items makes listings of tens of megabytes each. One larger than that
  // alone is still kept, as the only one.
  static constexpr std::chrono::seconds keep_for{30};
  static constexpr std::size_t most_kept = 4;
  static constexpr std::size_t most_items_kept = 200'000;

  explicit ListingSnapshots(std::size_t most_items = most_items_kept) noexcept : most_items_(most_items) {}

  // The snapshot made for this ask whose first page carried `stamp`; none
  // when it was dropped (too old, pushed out, read to its end, the vaults
  // locked). A page asked again after that is cut from a listing made anew.
  std::shared_ptr<const ListingSnapshot> find(const ListingAsk& ask, std::string_view stamp, base::BootTime now);
  // Keeps a new snapshot (the newest replaces the oldest beyond the bounds).
  void keep(std::shared_ptr<const ListingSnapshot> snapshot, base::BootTime now);
  // Its reader has had its last page: nothing more is cut from it.
  void read_to_end(const std::shared_ptr<const ListingSnapshot>& snapshot);
  // Drops those kept past their time, as `find` and `keep` do, for a
  // listing nobody reads on; whether any went.
  bool drop_expired(base::BootTime now);
  void forget_all() noexcept;

  std::size_t kept() const;
  std::size_t items_kept() const;

 private:
  bool drop_old(base::BootTime now) REQUIRES(mutex_);

  const std::size_t most_items_;
  mutable lock::Mutex mutex_;
  struct Kept {
    std::shared_ptr<const ListingSnapshot> snapshot;
    base::BootTime used{};
  };
  std::vector<Kept> kept_ GUARDED_BY(mutex_);
};

// How many whole listings the socket's clients have had made in this
// process (each list or search of every vault counts one), so a reader can
// see how many one paged read costs.
void count_listing_made() noexcept;
std::uint64_t listings_made() noexcept;

}  // namespace safecore::native_socket
