/*
 * Checks how plan_sync sorts every item of a base, a local and a remote manifest into transfers,
 * deletions, purges and conflicts, and how the default rules settle a conflict. Small builders
 * make entries whose id, content and device are each set by one small value, and outcome_of
 * reduces a plan to sorted item numbers that can be compared at once. A table covers the single
 * decisions, and a seeded generator then looks for combinations in which an id would be placed
 * twice.
 */
#include "sync_core/engine/planner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace planner_test {

using sync_core::engine::ConflictDecision;
using sync_core::engine::ConflictKind;
using sync_core::engine::SyncConflict;
using sync_core::engine::SyncPlan;
using sync_core::manifest::SyncManifest;
using sync_core::manifest::SyncManifestItem;

// The number goes into the last byte, where numbers() and outcome_of read it back. It must fit in
// 0 to 255, or two items would share an id.
base::Uuid id_of(int n) {
  base::Uuid id{};
  id.bytes[0] = 0x01;
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}
// Only the first byte varies, so it decides which device is larger. The tests use 0x10 against
// 0x90 because a comparison of signed bytes would take 0x90 as negative and reverse the answer.
base::Uuid device(std::uint8_t first) {
  base::Uuid id{};
  id.bytes[0] = first;
  return id;
}

// The state letter fills the whole hash, so equal letters mean equal content and different letters
// an edit. The version is 1 throughout, so these plans cannot come from comparing item versions.
SyncManifestItem live(int n, char state, std::int64_t at = 1, std::uint8_t dev = 1) {
  SyncManifestItem item;
  item.id = id_of(n);
  item.version = 1;
  item.blob_hash.bytes.fill(static_cast<std::uint8_t>(state));
  item.updated_at = at;
  item.last_modifier = device(dev);
  return item;
}
// A tombstone keeps its hash, which tells the planner what content was deleted. The deletion time
// equals updated_at, so a test cannot set the two apart through this builder.
SyncManifestItem tomb(int n, char state, std::int64_t at = 1, std::uint8_t dev = 1) {
  SyncManifestItem item = live(n, state, at, dev);
  item.deleted_at = at;
  return item;
}
// A purge record is also a tombstone: both deleted_at and purged_at are set. Time and device stay
// at the builder's defaults.
SyncManifestItem purged(int n, char state) {
  SyncManifestItem item = tomb(n, state);
  item.purged_at = 2;
  return item;
}

SyncManifest manifest_of(std::vector<SyncManifestItem> items) {
  SyncManifest m;
  m.items = std::move(items);
  return m;
}

// The plan by item numbers, each list sorted.
struct Outcome {
  // The empty initialisers let a case name just the lists it expects to be filled. An expected {}
  // therefore means that nothing at all is to be done.
  std::vector<int> downloads{};
  std::vector<int> uploads{};
  // The two delete lists are named for the side on which the deletion was made, not the side it is
  // applied to. A remote tombstone over an unchanged local item lands here, and a local one over
  // an unchanged remote item in local_deletes.
  std::vector<int> remote_deletes{};
  std::vector<int> local_deletes{};
  std::vector<int> purges_to_push{};
  std::vector<int> remote_purges{};
  // Purges given up because the other side edited the item. Such an id is also in downloads or
  // uploads, which brings the edited entry across.
  std::vector<int> withdraw{};
  std::vector<std::pair<int, ConflictKind>> conflicts{};
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Sorting makes the comparison independent of the planner's order. Repeats are kept, so an id put
// twice into one list still shows.
std::vector<int> numbers(const std::vector<base::Uuid>& ids) {
  std::vector<int> out;
  for (const auto& id : ids) out.push_back(id.bytes[15]);
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<int> numbers(const std::vector<SyncManifestItem>& items) {
  std::vector<base::Uuid> ids;
  for (const auto& i : items) ids.push_back(i.id);
  return numbers(ids);
}

Outcome outcome_of(const SyncPlan& plan) {
  // Filled by position, so the order must follow the members of Outcome. The lists share one type,
  // and the compiler would not notice two of them swapped.
  Outcome o{numbers(plan.downloads),      numbers(plan.uploads),
            numbers(plan.remote_deletes), numbers(plan.local_deletes),
            numbers(plan.purges_to_push), numbers(plan.remote_purges),
            numbers(plan.withdraw_purge), {}};
  for (const auto& c : plan.conflicts) o.conflicts.emplace_back(c.id.bytes[15], c.kind);
  // Orders by item number and then by kind, as the pair comparison does, to match the order in
  // which the cases are written.
  std::sort(o.conflicts.begin(), o.conflicts.end());
  return o;
}

struct PlanCase {
  std::string name;
  std::vector<SyncManifestItem> base, local, remote;
  Outcome expected;
};

TEST(SyncPlanner, Table) {
  using K = ConflictKind;
  // Entries are given as base, local, remote. In row 3 the local side purged 'a' while the remote
  // moved on to 'b', so the edit is fetched and the purge withdrawn. When a tombstone and a live
  // entry have the same new hash, time decides: deletion at 9 over content at 5 stands, deletion
  // at 5 under content at 9 yields, and 5 against 5 remains a conflict. In the repeated-id case
  // the later entries are local 'a' and remote 'c', which gives a download; the earlier ones would
  // have given an upload.
  const std::vector<PlanCase> cases = {
      {"identical", {live(1, 'a')}, {live(1, 'a')}, {live(1, 'a')}, {}},
      {"row 1 both purged", {live(1, 'a')}, {purged(1, 'a')}, {purged(1, 'b')}, {}},
      {"row 2 local purge, remote as base", {live(1, 'a')}, {purged(1, 'a')}, {live(1, 'a')}, {.purges_to_push = {1}}},
      {"row 2 local purge, no base", {}, {purged(1, 'a')}, {live(1, 'b')}, {.purges_to_push = {1}}},
      {"row 3 local purge, remote edited",
       {live(1, 'a')},
       {purged(1, 'a')},
       {live(1, 'b')},
       {.downloads = {1}, .withdraw = {1}}},
      {"row 4 remote purge, local edited",
       {live(1, 'a')},
       {live(1, 'b')},
       {purged(1, 'a')},
       {.uploads = {1}, .withdraw = {1}}},
      {"row 5 remote purge, local unchanged", {live(1, 'a')}, {live(1, 'a')}, {purged(1, 'a')}, {.remote_purges = {1}}},
      {"row 5 remote purge, no base", {}, {live(1, 'b')}, {purged(1, 'a')}, {.remote_purges = {1}}},
      {"row 6 same hash, other versions and times", {live(1, 'a')}, {live(1, 'b', 5)}, {live(1, 'b', 9, 2)}, {}},
      {"row 7 newer local tombstone", {live(1, 'a')}, {tomb(1, 'b', 9)}, {tomb(1, 'c', 5)}, {.uploads = {1}}},
      {"row 7 newer remote tombstone", {live(1, 'a')}, {tomb(1, 'b', 5)}, {tomb(1, 'c', 9)}, {.downloads = {1}}},
      {"row 7 equal times, larger local device",
       {},
       {tomb(1, 'b', 5, 0x90)},
       {tomb(1, 'c', 5, 0x10)},
       {.uploads = {1}}},
      {"row 7 equal times, larger remote device",
       {},
       {tomb(1, 'b', 5, 0x10)},
       {tomb(1, 'c', 5, 0x90)},
       {.downloads = {1}}},
      {"row 7 equal times and devices", {}, {tomb(1, 'b', 5)}, {tomb(1, 'c', 5)}, {}},
      {"row 8 delete against edit",
       {live(1, 'a')},
       {tomb(1, 'a')},
       {live(1, 'b')},
       {.conflicts = {{1, K::DeleteEdit}}}},
      {"row 8 deletion of the remote's bytes, newer",
       {live(1, 'a')},
       {tomb(1, 'b', 9)},
       {live(1, 'b', 5)},
       {.local_deletes = {1}}},
      {"row 8 remote's bytes put back after the deletion",
       {live(1, 'a')},
       {tomb(1, 'b', 5)},
       {live(1, 'b', 9)},
       {.downloads = {1}}},
      {"row 8 same bytes at the same time",
       {live(1, 'a')},
       {tomb(1, 'b', 5)},
       {live(1, 'b', 5)},
       {.conflicts = {{1, K::DeleteEdit}}}},
      {"row 9 local delete", {live(1, 'a')}, {tomb(1, 'a')}, {live(1, 'a')}, {.local_deletes = {1}}},
      {"row 10 remote revives a tombstone", {tomb(1, 'a')}, {tomb(1, 'a')}, {live(1, 'b')}, {.downloads = {1}}},
      {"row 11 edit against delete",
       {live(1, 'a')},
       {live(1, 'b')},
       {tomb(1, 'a')},
       {.conflicts = {{1, K::EditDelete}}}},
      {"row 11 deletion of the local bytes, newer",
       {live(1, 'a')},
       {live(1, 'b', 5)},
       {tomb(1, 'b', 9)},
       {.remote_deletes = {1}}},
      {"row 11 local bytes put back after the deletion",
       {live(1, 'a')},
       {live(1, 'b', 9)},
       {tomb(1, 'b', 5)},
       {.uploads = {1}}},
      {"row 12 remote delete", {live(1, 'a')}, {live(1, 'a')}, {tomb(1, 'a')}, {.remote_deletes = {1}}},
      {"row 13 local revives a tombstone", {tomb(1, 'a')}, {live(1, 'b')}, {tomb(1, 'a')}, {.uploads = {1}}},
      {"row 14 both edited", {live(1, 'a')}, {live(1, 'b', 1)}, {live(1, 'c', 9)}, {.conflicts = {{1, K::EditEdit}}}},
      {"row 15 remote edit", {live(1, 'a')}, {live(1, 'a')}, {live(1, 'b')}, {.downloads = {1}}},
      {"row 16 local edit", {live(1, 'a')}, {live(1, 'b')}, {live(1, 'a')}, {.uploads = {1}}},
      {"empty remote",
       {},
       {live(1, 'a'), tomb(2, 'b'), purged(3, 'c')},
       {},
       {.uploads = {1, 2}, .purges_to_push = {3}}},
      {"empty local", {}, {}, {live(1, 'a'), tomb(2, 'b'), purged(3, 'c')}, {.downloads = {1, 2}}},
      {"missing remotely is sent again", {live(1, 'a')}, {live(1, 'a')}, {}, {.uploads = {1}}},
      {"missing locally is fetched again", {live(1, 'a')}, {}, {live(1, 'a')}, {.downloads = {1}}},
      {"no base: differences conflict",
       {},
       {live(1, 'a'), live(2, 'a'), tomb(3, 'a')},
       {live(1, 'b'), live(2, 'a'), live(3, 'b')},
       {.conflicts = {{1, K::EditEdit}, {3, K::DeleteEdit}}}},
      {"an id listed twice plans its later entry",
       {live(1, 'a')},
       {live(1, 'b'), live(1, 'a')},
       {live(1, 'a'), live(1, 'c')},
       {.downloads = {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncPlan plan =
        sync_core::engine::plan_sync(manifest_of(c.base), manifest_of(c.local), manifest_of(c.remote));
    // An EXPECT, so the remaining cases still run after a mismatch, and the trace names the one
    // that failed.
    EXPECT_EQ(outcome_of(plan), c.expected);
  }
}

// The table compares numbers only. Here item 1 is edited locally and item 2 remotely, each with
// its own time and device, so an entry taken from the base or the wrong side would differ.
TEST(SyncPlanner, ListsCarryTheWholeEntryOfTheirSide) {
  const auto local = live(1, 'b', 7, 3);
  const auto remote = live(2, 'c', 8, 4);
  const SyncPlan plan =
      sync_core::engine::plan_sync(manifest_of({live(1, 'a'), live(2, 'a')}), manifest_of({local, live(2, 'a')}),
                                   manifest_of({live(1, 'a'), remote}));
  EXPECT_EQ(plan.uploads, std::vector<SyncManifestItem>{local});
  EXPECT_EQ(plan.downloads, std::vector<SyncManifestItem>{remote});
}

TEST(SyncPlanner, ConflictRules) {
  struct Rule {
    std::string name;
    ConflictKind kind;
    SyncManifestItem local, remote;
    ConflictDecision expected;
  };
  // A deletion loses to an edit even when it is newer, as the times 9 and 1 show. Between two
  // edits the later time wins, with -5 correctly before 3, then the larger device, and a full tie
  // keeps the local entry.
  const std::vector<Rule> rules = {
      {"delete-edit takes the edit", ConflictKind::DeleteEdit, tomb(1, 'a', 9), live(1, 'b', 1),
       ConflictDecision::TakeRemote},
      {"edit-delete keeps the edit", ConflictKind::EditDelete, live(1, 'a', 1), tomb(1, 'b', 9),
       ConflictDecision::KeepLocal},
      {"newer remote edit", ConflictKind::EditEdit, live(1, 'a', -5), live(1, 'b', 3), ConflictDecision::TakeRemote},
      {"newer local edit", ConflictKind::EditEdit, live(1, 'a', 3), live(1, 'b', -5), ConflictDecision::KeepLocal},
      {"equal times, larger remote device", ConflictKind::EditEdit, live(1, 'a', 3, 0x10), live(1, 'b', 3, 0x90),
       ConflictDecision::TakeRemote},
      {"equal times, larger local device", ConflictKind::EditEdit, live(1, 'a', 3, 0x90), live(1, 'b', 3, 0x10),
       ConflictDecision::KeepLocal},
      {"equal times and devices", ConflictKind::EditEdit, live(1, 'a', 3), live(1, 'b', 3),
       ConflictDecision::KeepLocal},
  };
  for (const auto& r : rules) {
    SCOPED_TRACE(r.name);
    const SyncConflict conflict{r.kind, r.local.id, r.local, r.remote};
    EXPECT_EQ(sync_core::engine::default_conflict_decision(conflict), r.expected);
    // Deferring ignores kind, times and devices: every rule's conflict comes back undecided.
    EXPECT_EQ(sync_core::engine::defer_conflict_decision(conflict), ConflictDecision::Undecided);
  }
  // Shows that the default rule fits the type used for passing a decider. The entries are left
  // empty because a delete against an edit is decided by its kind alone.
  const sync_core::engine::ConflictDecider decider = sync_core::engine::default_conflict_decision;
  EXPECT_EQ(decider(SyncConflict{ConflictKind::DeleteEdit, id_of(1), {}, {}}), ConflictDecision::TakeRemote);
}

// One side's entry for an id drawn from a few states: absent, live,
// tombstone or purge record, over two hashes.
std::optional<SyncManifestItem> random_entry(std::mt19937& random, int n) {
  // All four draws are made before the switch, so each call uses the same amount of the random
  // sequence whatever it returns. Of seven picks, one is absent and two each are live, tombstone
  // and purged.
  const int pick = static_cast<int>(random() % 7);
  const char state = (random() % 2) == 0 ? 'a' : 'b';
  // Three times and two devices are few enough that ties, the hardest cases to order, come up
  // often.
  const auto at = static_cast<std::int64_t>(random() % 3);
  const auto dev = static_cast<std::uint8_t>(random() % 2);
  switch (pick) {
    case 0: return std::nullopt;
    case 1:
    case 2: return live(n, state, at, dev);
    case 3:
    case 4: return tomb(n, state, at, dev);
    default: return purged(n, state);
  }
}

TEST(SyncPlanner, GeneratedTriplesPlaceEachIdOnce) {
  // The standard fixes the sequence of mt19937 for a given seed, so a failing round and id can be
  // reproduced on any platform.
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    SyncManifest base, local, remote;
    for (int n = 0; n < 60; ++n) {
      // The base gets no purge records: a purged draw leaves the id out of the base, as an absent
      // one does.
      if (auto e = random_entry(random, n); e && !e->is_purged()) base.items.push_back(*e);
      if (auto e = random_entry(random, n)) local.items.push_back(*e);
      if (auto e = random_entry(random, n)) remote.items.push_back(*e);
    }
    const SyncPlan plan = sync_core::engine::plan_sync(base, local, remote);
    std::map<int, int> placed;
    const Outcome o = outcome_of(plan);
    // The withdraw list is left out of the count because its ids are meant to be in a second list
    // as well.
    for (const auto* list :
         {&o.downloads, &o.uploads, &o.remote_deletes, &o.local_deletes, &o.purges_to_push, &o.remote_purges})
      for (int n : *list) ++placed[n];
    for (const auto& [n, kind] : o.conflicts) ++placed[n];
    // Ids in no list never enter the map, so this shows that none is placed twice, not that each
    // is placed. An item equal on both sides rightly needs nothing.
    for (const auto& [n, count] : placed) EXPECT_EQ(count, 1) << "round " << round << " id " << n;
    for (int n : o.withdraw) {
      // The binary search relies on numbers() having sorted both lists.
      const bool moved = std::binary_search(o.downloads.begin(), o.downloads.end(), n) ||
                         std::binary_search(o.uploads.begin(), o.uploads.end(), n);
      EXPECT_TRUE(moved) << "round " << round << " id " << n;
    }
    // A purge record must travel through the purge lists and never as an ordinary transfer. This
    // looks at the plan's own entries, since the outcome keeps only their numbers.
    for (const auto& item : plan.downloads) EXPECT_FALSE(item.is_purged());
    for (const auto& item : plan.uploads) EXPECT_FALSE(item.is_purged());
  }
}

}  // namespace planner_test
