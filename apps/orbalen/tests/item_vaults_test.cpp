#include "apps/orbalen/services/item_vaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace apps::orbalen::services {
namespace item_vaults_test {

// The core's own ids, other texts a UI record may carry, and two texts of
// one UUID that are two ids to the window.
const std::string core_id = "0190b5c4-7a2e-7c3d-9f00-1234567890ab";
const std::string core_id_upper = "0190B5C4-7A2E-7C3D-9F00-1234567890AB";
const std::string core_id_plain = "0190b5c47a2e7c3d9f001234567890ab";
const std::string draft_id = "draft";
const std::string other_core_id = "0190b5c4-7a2e-7c3d-9f00-1234567890ac";

TEST(ItemVaults, EachIdTextKeepsItsOwnVaultUntilNotedAgainOrCleared) {
  ItemVaults vaults;
  for (const std::string* id : {&core_id, &core_id_upper, &core_id_plain, &draft_id}) {
    SCOPED_TRACE(*id);
    EXPECT_EQ(vaults.of(*id), std::nullopt);
    vaults.note(*id, "vault-" + *id);
    ASSERT_NE(vaults.find(*id), nullptr);
    EXPECT_EQ(*vaults.find(*id), "vault-" + *id);
  }
  // Each text is an id of its own: none of the others was changed by it.
  for (const std::string* id : {&core_id, &core_id_upper, &core_id_plain, &draft_id})
    EXPECT_EQ(vaults.of(*id), "vault-" + *id);
  EXPECT_EQ(vaults.of(other_core_id), std::nullopt);

  vaults.note(core_id, std::nullopt);  // an absent vault leaves what is known
  EXPECT_EQ(vaults.of(core_id), "vault-" + core_id);
  vaults.note(core_id, std::string("moved"));
  vaults.note(draft_id, std::string("moved"));
  EXPECT_EQ(vaults.of(core_id), "moved");
  EXPECT_EQ(vaults.of(draft_id), "moved");
  EXPECT_EQ(vaults.of(core_id_upper), "vault-" + core_id_upper);

  vaults.clear();
  for (const std::string* id : {&core_id, &core_id_upper, &core_id_plain, &draft_id})
    EXPECT_EQ(vaults.find(*id), nullptr);
}

// A whole list noted elsewhere takes over: what it names as it says, what
// it does not name as it was known.
TEST(ItemVaults, AListNotedElsewhereTakesOverAndKeepsWhatItDoesNotName) {
  ItemVaults known;
  known.note(core_id, std::string("first screen"));
  known.note(draft_id, std::string("draft vault"));
  known.note(other_core_id, std::string("elsewhere"));
  ItemVaults listed;
  listed.note(core_id, std::string("listed"));
  listed.note(core_id_upper, std::string("listed"));
  known.take_over(std::move(listed));
  EXPECT_EQ(known.of(core_id), "listed");
  EXPECT_EQ(known.of(core_id_upper), "listed");
  EXPECT_EQ(known.of(draft_id), "draft vault");
  EXPECT_EQ(known.of(other_core_id), "elsewhere");
  EXPECT_EQ(known.size(), 4u);
}

}  // namespace item_vaults_test
}  // namespace apps::orbalen::services
