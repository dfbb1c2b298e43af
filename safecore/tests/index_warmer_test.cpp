// The warming an unlock starts: calls made while it runs, and after it,
// answer as a fresh session does, changes behind it are still seen, and
// locking ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "safecore/items/listing.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace index_warmer_test {

using Titles = std::vector<std::string>;

class IndexWarming : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    // More items than one part of the warming holds, written in one batch.
    auto& h = handle("default");
    auto written = h.manager.run_batch(h.keys, [&]() -> vault_core::VaultResult<void> {
      for (int i = 0; i < 260; ++i) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Login " + std::to_string(i));
        vault_core::LoginBody body;
        body.username = vault_core::Text("user" + std::to_string(i));
        body.password = vault_core::Text("pw");
        body.urls.push_back(vault_core::LoginUrl{vault_core::Text("https://site" + std::to_string(i % 7) + ".example/"),
                                                 vault_core::UrlMatchMode::BaseDomain});
        payload.body = std::move(body);
        auto created = h.manager.create_item(h.keys, std::move(payload));
        if (!created) return std::unexpected(created.error());
        ids.push_back(created->id.to_string());
      }
      return {};
    });
    ASSERT_TRUE(written) << written.error().describe();
    state.index_warmer().set_enabled(true);
  }
  // A new session on the vault, as an unlock opens it, with its warming started.
  void unlock_again() {
    auto& h = handle("default");
    auto reopened = session::vault_folder_handle(folder("default"));
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(state.insert_session("default", session::Session{std::move(*reopened), h.keys.clone()}));
    state.index_warmer().start(state, {"default"});
  }
  Titles deep(std::string_view query) {
    Titles out;
    for (const auto& item : value_of(items::search_items(state, query, items::SearchDepth::content)))
      out.push_back(item.title);
    std::ranges::sort(out);
    return out;
  }
  Titles for_url(std::string_view url) {
    Titles out;
    for (const auto& item : value_of(items::find_items_for_url(state, url))) out.push_back(item.title);
    std::ranges::sort(out);
    return out;
  }
  std::vector<std::string> ids;
};

TEST_F(IndexWarming, CallsWhileAndAfterTheWarmingAnswerAsAFreshSession) {
  const Titles user_42 = deep("user42");
  const Titles site_3 = for_url("https://www.site3.example/login");
  ASSERT_EQ(user_42, (Titles{"Login 42"}));
  ASSERT_EQ(site_3.size(), 37u);
  for (int round = 0; round < 3; ++round) {
    unlock_again();
    EXPECT_EQ(deep("user42"), user_42);
    EXPECT_EQ(for_url("https://www.site3.example/login"), site_3);
    state.index_warmer().wait_until_done();
    EXPECT_EQ(deep("user42"), user_42);
    EXPECT_EQ(for_url("https://www.site3.example/login"), site_3);
  }
}

TEST_F(IndexWarming, AChangeBehindTheWarmedIndexIsSeen) {
  unlock_again();
  state.index_warmer().wait_until_done();
  auto& h = handle("default");
  auto payload = stored_payload(ids[42]);
  payload.body.get_if<vault_core::LoginBody>()->username = vault_core::Text("someone.else");
  ASSERT_TRUE(h.manager.update_item(h.keys, base::parse_uuid(ids[42]).value(), std::move(payload), 1));
  EXPECT_EQ(deep("user42"), Titles{});
  EXPECT_EQ(deep("someone.else"), (Titles{"Login 42"}));
}

TEST_F(IndexWarming, LockingEndsTheWarming) {
  unlock_again();
  lock_vault("default");
  state.index_warmer().wait_until_done();
  EXPECT_FALSE(items::search_items(state, "user42", items::SearchDepth::content));
}

}  // namespace index_warmer_test
}  // namespace safecore::test
