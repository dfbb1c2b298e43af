/*
 * Keeps listings behind one mutex as shared pointers, in the order they were added. Expired ones
 * go whenever find or keep runs, or through drop_expired. A reader holding a pointer from find can
 * finish its page even if the listing is dropped here meanwhile.
 */
#include "safecore/native_socket/listing_snapshots.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace safecore::native_socket {

bool ListingAsk::same(const ListingAsk& other) const noexcept {
  return kind == other.kind && as_ai == other.as_ai && filter == other.filter && granted == other.granted;
}

bool ListingSnapshots::drop_old(base::BootTime now) {
  return std::erase_if(kept_, [&](const Kept& kept) { return now.since_boot - kept.used.since_boot > keep_for; }) > 0;
}

std::shared_ptr<const ListingSnapshot> ListingSnapshots::find(const ListingAsk& ask, std::string_view stamp,
                                                              base::BootTime now) {
  const lock::MutexLock lock(mutex_);
  drop_old(now);
  for (Kept& kept : kept_)
    if (kept.snapshot->served_stamp == stamp && kept.snapshot->ask.same(ask)) {
      // Renews the age only; the place in `kept_` stays, so keep pushes out by order of arrival,
      // not of last use.
      kept.used = now;
      return kept.snapshot;
    }
  return nullptr;
}

void ListingSnapshots::keep(std::shared_ptr<const ListingSnapshot> snapshot, base::BootTime now) {
  const lock::MutexLock lock(mutex_);
  drop_old(now);
  // The same listing asked again from its start replaces the one kept.
  std::erase_if(kept_, [&](const Kept& kept) {
    return kept.snapshot->served_stamp == snapshot->served_stamp && kept.snapshot->ask.same(snapshot->ask);
  });
  std::size_t items = snapshot->items.size();
  for (const Kept& kept : kept_) items += kept.snapshot->items.size();
  // With a bound of 200,000, listings of 90,000 and 80,000 kept and 50,000 new make 220,000: the
  // front one goes and 130,000 remain.
  while (!kept_.empty() && (kept_.size() >= most_kept || items > most_items_)) {
    items -= kept_.front().snapshot->items.size();
    kept_.erase(kept_.begin());
  }
  kept_.push_back(Kept{std::move(snapshot), now});
}

void ListingSnapshots::read_to_end(const std::shared_ptr<const ListingSnapshot>& snapshot) {
  const lock::MutexLock lock(mutex_);
  // Compares the pointer, not the ask, so the end of an old read leaves a newer listing for the
  // same ask in place.
  std::erase_if(kept_, [&](const Kept& kept) { return kept.snapshot == snapshot; });
}

bool ListingSnapshots::drop_expired(base::BootTime now) {
  const lock::MutexLock lock(mutex_);
  return drop_old(now);
}

std::size_t ListingSnapshots::kept() const {
  const lock::MutexLock lock(mutex_);
  return kept_.size();
}

std::size_t ListingSnapshots::items_kept() const {
  const lock::MutexLock lock(mutex_);
  std::size_t items = 0;
  for (const Kept& kept : kept_) items += kept.snapshot->items.size();
  return items;
}

void ListingSnapshots::forget_all() noexcept {
  // Declared outside the inner block so that the listings are released after the mutex is.
  std::vector<Kept> dropped;
  {
    const lock::MutexLock lock(mutex_);
    dropped.swap(kept_);
  }
}

namespace {

std::atomic<std::uint64_t> listings_made_count{0};

}  // namespace

// Relaxed order is enough, as the count guards no other data.
void count_listing_made() noexcept { listings_made_count.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t listings_made() noexcept { return listings_made_count.load(std::memory_order_relaxed); }

}  // namespace safecore::native_socket
