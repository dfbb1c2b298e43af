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
  // A snapshot is kept this long after its last page was cut, and only the
  // newest few.
  static constexpr std::chrono::seconds keep_for{30};
  static constexpr std::size_t most_kept = 4;

  // The snapshot made for this ask whose first page carried `stamp`; none
  // when it was dropped (too old, pushed out, the vaults locked).
  std::shared_ptr<const ListingSnapshot> find(const ListingAsk& ask, std::string_view stamp, base::BootTime now);
  // Keeps a new snapshot (the newest replaces the oldest beyond `most_kept`).
  void keep(std::shared_ptr<const ListingSnapshot> snapshot, base::BootTime now);
  void forget_all() noexcept;

 private:
  void drop_old(base::BootTime now);

  std::mutex mutex_;
  struct Kept {
    std::shared_ptr<const ListingSnapshot> snapshot;
    base::BootTime used{};
  };
  std::vector<Kept> kept_;
};

// How many whole listings the socket's clients have had made in this
// process (each list or search of every vault counts one), so a reader can
// see how many one paged read costs.
void count_listing_made() noexcept;
std::uint64_t listings_made() noexcept;

}  // namespace safecore::native_socket
