// The sessions' in-memory indexes: items for a URL and deep search follow
// what another handle writes, and locking wipes what the index held.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace session_index_test {

// Any thread that lets a secret go tells it (the lock's own and the
// background work it stops), so the sizes are noted under a lock.
std::mutex wiped_sizes_lock;
std::vector<std::size_t>* wiped_sizes = nullptr;
void note_wiped_size(const void*, std::size_t size) {
  const std::lock_guard hold(wiped_sizes_lock);
  if (wiped_sizes != nullptr) wiped_sizes->push_back(size);
}

class SessionIndex : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }
  std::vector<std::string> for_url(std::string_view address) {
    return ids_of(value_of(items::find_items_for_url(state, address)));
  }
  std::vector<std::string> deep(std::string_view query) {
    return ids_of(value_of(items::search_items(state, query, items::SearchDepth::content)));
  }
  // Sizes of the blocks wiped while the lock ran.
  std::vector<std::size_t> sizes_wiped_by_lock() {
    std::vector<std::size_t> sizes;
    {
      const std::lock_guard hold(wiped_sizes_lock);
      wiped_sizes = &sizes;
    }
    base::testing::set_wipe_observer(note_wiped_size);
    auto locked = session::run_lock_steps(state, session::lock_steps());
    base::testing::set_wipe_observer(nullptr);
    const std::lock_guard hold(wiped_sizes_lock);
    wiped_sizes = nullptr;
    EXPECT_TRUE(locked);
    return sizes;
  }
  // The block the index holds a note's lower-cased content in: the text,
  // its end byte and the terminator.
  static std::size_t held_block(const std::string& content) { return content.size() + 2; }
  // A vault_core ItemPayload for the second handle's update.
  vault_core::ItemPayload login_payload(std::string_view title, std::string_view url) {
    vault_core::ItemPayload payload;
    payload.title = vault_core::Text(title);
    vault_core::LoginBody body;
    body.urls.push_back(vault_core::LoginUrl{vault_core::Text(url), vault_core::UrlMatchMode::BaseDomain});
    payload.body = std::move(body);
    return payload;
  }
};

TEST_F(SessionIndex, ItemsForAUrlFollowAnotherHandlesWrites) {
  const std::string shop = create(input_of("Shop", login_at("https://shop.example.com")));
  EXPECT_EQ(for_url("https://www.example.com/"), std::vector<std::string>{shop});

  auto& other = handle();
  auto id = base::parse_uuid(shop).value();
  ASSERT_TRUE(other.manager.edits().update_item(other.keys, id, login_payload("Shop", "https://shop.example.org"), 1));
  EXPECT_TRUE(for_url("https://www.example.com/").empty());
  EXPECT_EQ(for_url("https://example.org/cart"), std::vector<std::string>{shop});

  auto added = other.manager.edits().create_item(other.keys, login_payload("Second", "https://example.org/"));
  ASSERT_TRUE(added);
  EXPECT_EQ(for_url("https://example.org/cart").size(), 2u);
  ASSERT_TRUE(other.manager.edits().trash_item(other.keys, id));
  EXPECT_EQ(for_url("https://example.org/cart"), std::vector<std::string>{added->id.to_string()});
}

TEST_F(SessionIndex, LockWipesTheDecryptedTextsTheIndexHeld) {
  // A content text of a length nothing else in the vault has, found by deep
  // search only: the index keeps its lower-cased copy until the lock, as the
  // note's one search text with its end byte.
  const std::string content(777, 'q');
  const std::string note = create(input_of("Plain title", note_body(content)));
  EXPECT_EQ(deep("qqqq"), std::vector<std::string>{note});
  const auto sizes = sizes_wiped_by_lock();
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), held_block(content)), sizes.end());
}

TEST_F(SessionIndex, WithoutADeepSearchNoContentTextIsHeld) {
  const std::string content(777, 'q');
  create(input_of("Plain title", note_body(content)));
  EXPECT_TRUE(value_of(items::search_items(state, "qqqq", items::SearchDepth::manifest)).empty());
  const auto sizes = sizes_wiped_by_lock();
  EXPECT_EQ(std::find(sizes.begin(), sizes.end(), held_block(content)), sizes.end());
}

}  // namespace session_index_test
}  // namespace safecore::test
