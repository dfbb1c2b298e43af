// The manifests read while locked, for the next unlock: a lock starts the
// read, the unlock takes it, what changed on disk in between is what the
// unlock shows, a mistyped password reads again for the next try, and
// nothing read ahead stays while unlocked or once the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::test {
namespace manifest_prereader_test {

base::SecretString password(std::string_view text = test_password) { return base::SecretString(text); }

std::vector<std::string> titles(session::CoreState& state) {
  std::vector<std::string> found;
  auto listed = items::list_items_all(state, api::vault::ItemFilter{});
  EXPECT_TRUE(listed);
  if (listed)
    for (const auto& summary : *listed) found.push_back(summary.title);
  std::sort(found.begin(), found.end());
  return found;
}

void add(session::CoreState& state, std::string title) {
  ASSERT_TRUE(items::create_item(state, input_of(std::move(title), note_body()), {}));
}

class ManifestPrereader : public ::testing::Test, public DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
    add(state, "Bank");
    prereader().set_enabled(true);
  }
  void TearDown() override { state.stop_background_work(); }

  session::ManifestPrereader& prereader() { return state.manifest_prereader(); }
  void lock_and_wait_for_the_read() {
    ASSERT_TRUE(api::vault::lock_vault(state));
    prereader().wait_until_read();
    ASSERT_TRUE(prereader().holding());
  }
};

TEST_F(ManifestPrereader, ALockReadsEveryVaultAheadAndTheNextUnlockTakesIt) {
  lock_and_wait_for_the_read();
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt));
  EXPECT_EQ(prereader().reads_taken(), 1);
  EXPECT_FALSE(prereader().holding());
  EXPECT_EQ(titles(state), std::vector<std::string>{"Bank"});
  add(state, "Mail");
  EXPECT_EQ(titles(state), (std::vector<std::string>{"Bank", "Mail"}));
}

// Another program of the same data folder (here a second state) writes while
// this one is locked: the files read ahead are no longer the ones on disk.
TEST_F(ManifestPrereader, WhatAnotherProgramWroteWhileLockedIsWhatTheUnlockShows) {
  lock_and_wait_for_the_read();
  {
    session::CoreState other;
    ASSERT_TRUE(api::vault::unlock(other, password(), "default"));
    add(other, "Mail");
    ASSERT_TRUE(api::vaults::set_active_vault(other, "v_b"));
    add(other, "Shop");
    ASSERT_TRUE(api::vault::lock_vault(other));
  }
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt));
  EXPECT_EQ(prereader().reads_taken(), 1);
  EXPECT_EQ(titles(state), (std::vector<std::string>{"Bank", "Mail", "Shop"}));
}

TEST_F(ManifestPrereader, AMistypedPasswordReadsAheadAgainForTheNextTry) {
  lock_and_wait_for_the_read();
  EXPECT_EQ(error_of(api::vault::unlock(state, password("wrong"), std::nullopt)),
            FfiError(FfiError::InvalidCredentials{}));
  EXPECT_EQ(prereader().reads_taken(), 1);
  prereader().wait_until_read();
  EXPECT_TRUE(prereader().holding());
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt));
  EXPECT_EQ(prereader().reads_taken(), 2);
  EXPECT_EQ(titles(state), std::vector<std::string>{"Bank"});
}

TEST_F(ManifestPrereader, NothingIsReadAheadWhileOffNorKeptOnceTheProgramEnds) {
  prereader().set_enabled(false);
  ASSERT_TRUE(api::vault::lock_vault(state));
  EXPECT_FALSE(prereader().holding());

  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt));
  prereader().set_enabled(true);
  lock_and_wait_for_the_read();
  state.stop_background_work();
  EXPECT_FALSE(prereader().holding());
  ASSERT_TRUE(api::vault::unlock(state, password(), std::nullopt));
  ASSERT_TRUE(api::vault::lock_vault(state));
  EXPECT_FALSE(prereader().holding());
  EXPECT_EQ(prereader().reads_taken(), 0);
}

}  // namespace manifest_prereader_test
}  // namespace safecore::test
