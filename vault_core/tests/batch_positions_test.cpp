// A batch finds its held entries through a table of positions; after every
// kind of change a save makes in place, the table finds exactly what a walk
// over the list finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vault_core/manager/batch_positions.hpp"

namespace batch_positions_test {

using vault_core::manager::BatchPositions;
using vault_core::records::ItemMetadata;
using vault_core::records::ManifestPayload;

// Only the last byte is set, so ids differ for n from 0 to 255.
base::Uuid id_of(int n) {
  base::Uuid id{};
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

ItemMetadata entry(int n) {
  ItemMetadata item;
  item.id = id_of(n);
  return item;
}

// One kind of change: touched is the id handed to follow as the saved one, and apply alters the
// list the way that save would.
struct Change {
  std::string name;
  int touched;
  std::function<void(ManifestPayload&)> apply;
};

TEST(BatchPositions, FindsWhatTheListHoldsAfterEveryChange) {
  const std::vector<Change> changes = {
      {"an entry appended for the saved id", 9, [](ManifestPayload& m) { m.items.push_back(entry(9)); }},
      {"an entry changed in place", 2, [](ManifestPayload&) {}},
      {"the first entry removed", 0, [](ManifestPayload& m) { m.items.erase(m.items.begin()); }},
      {"one removed and a new one put at the end", 10,
       [](ManifestPayload& m) {
         // One out and one in leaves the size at 6, so a change like this can't be noticed from
         // the size alone.
         m.items.erase(m.items.begin() + 1);
         m.items.push_back(entry(10));
       }},
      {"a second entry for an id already listed", 1, [](ManifestPayload& m) { m.items.push_back(entry(1)); }},
      {"the order turned round", 4, [](ManifestPayload& m) { std::reverse(m.items.begin(), m.items.end()); }},
      {"emptied", 5, [](ManifestPayload& m) { m.items.clear(); }},
  };
  for (const Change& change : changes) {
    ManifestPayload held;
    for (int n = 0; n < 6; ++n) held.items.push_back(entry(n));
    BatchPositions positions;
    (void)positions.find(held, id_of(0));
    // Has to be taken before apply, since follow is told how long the list was before the change.
    const std::size_t before = held.items.size();
    (void)positions.find(held, id_of(change.touched));
    change.apply(held);
    positions.follow(held, id_of(change.touched), before);
    // Ids 0 to 11 cover the six entries at the start, the added 9 and 10, and ids such as 6 and 11
    // that are in no list, for which both lookups must agree as well.
    for (int n = 0; n < 12; ++n)
      EXPECT_EQ(positions.find(held, id_of(n)), held.find(id_of(n))) << change.name << ", id " << n;
  }
}

}  // namespace batch_positions_test
