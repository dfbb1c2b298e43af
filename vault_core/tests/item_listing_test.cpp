/*
 * Checks what a vault lists and what its searches find, down to the text helpers beneath them. The
 * vault tests write manifest entries or create items through the fixture, then compare what comes
 * back, order included, with what they expect. The others build joined texts and a session index
 * by hand. Entries set straight into the manifest get no item contents, so they suit the plain
 * listing and search, while the deep search test creates whole items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_fixture.hpp"

namespace item_listing_test {

using namespace vault_core;
using namespace vault_core::testing;
using manager::ItemListFilter;

class Listing : public VaultTest {
 protected:
  // Entries written straight into the manifest, so times and order are exact.
  void set_entries(std::vector<ItemMetadata> entries) {
    // The loaded manifest is changed rather than a new one made, so its other fields stay as the
    // vault wrote them. A failed ASSERT returns from this helper alone, and the calling test
    // carries on.
    ManifestPayload manifest = *vault().load_manifest(keys_);
    manifest.items.assign(entries.begin(), entries.end());
    ASSERT_TRUE(vault().write_manifest(keys_, manifest));
  }
  static ItemMetadata entry(std::string title, std::int64_t updated_at) {
    ItemMetadata e;
    e.id = *base::generate_uuid_v7();
    e.title = Text(title);
    e.updated_at = updated_at;
    return e;
  }
  // A failed result is recorded as a failure and yields an empty list, so a test that expects no
  // titles still fails when the call itself went wrong.
  std::vector<std::string> titles(const VaultResult<std::vector<ItemMetadata>>& result) {
    EXPECT_TRUE(result) << error_text(result);
    std::vector<std::string> out;
    if (result)
      for (const auto& e : *result) out.emplace_back(e.title.view());
    return out;
  }
  std::vector<std::string> list(const ItemListFilter& filter) {
    return titles(vault().listing().list_items(keys_, filter));
  }
  std::vector<std::string> search(std::string_view q) { return titles(vault().listing().search_items(keys_, q)); }
  std::vector<std::string> deep(std::string_view q) { return titles(vault().listing().search_items_deep(keys_, q)); }
};

TEST_F(Listing, FiltersAndNewestFirstWithStableTies) {
  auto live_old = entry("live old", 10);
  auto live_new = entry("live new", 30);
  auto tie_a = entry("tie a", 20);
  auto tie_b = entry("tie b", 20);
  tie_b.favorite = true;
  tie_b.tags = {Text("Work")};
  auto archived = entry("archived", 40);
  archived.archived_at = 1;
  archived.item_type = ItemKind::SecureNote;
  // An entry with both marks counts as trashed: include_archived leaves it out and include_trashed
  // brings it in, though the merely archived entry stays hidden then.
  auto trashed_archived = entry("trashed archived", 50);
  trashed_archived.archived_at = 1;
  trashed_archived.deleted_at = 2;
  // Both ties have the time 20, so their order here, tie a first, must survive the sort.
  set_entries({live_old, tie_a, live_new, tie_b, archived, trashed_archived});

  using V = std::vector<std::string>;
  EXPECT_EQ(list({}), (V{"live new", "tie a", "tie b", "live old"}));
  EXPECT_EQ(list({.include_archived = true}), (V{"archived", "live new", "tie a", "tie b", "live old"}));
  EXPECT_EQ(list({.include_trashed = true}), (V{"trashed archived", "live new", "tie a", "tie b", "live old"}));
  EXPECT_EQ(list({.favorites_only = true}), (V{"tie b"}));
  EXPECT_EQ(list({.tag = Text("Work")}), (V{"tie b"}));
  EXPECT_EQ(list({.tag = Text("work")}), V{});
  // A kinds list that is present but empty lets nothing through, whereas one left unset, as in the
  // first listing, does not filter at all.
  EXPECT_EQ(list({.kinds = std::vector<ItemKind>{}}), V{});
  EXPECT_EQ(list({.kinds = std::vector<ItemKind>{ItemKind::SecureNote}, .include_archived = true}), (V{"archived"}));
}

// The order is kept between listings: a write here, or through another
// handle, must still move an entry.
TEST_F(Listing, TheNewestFirstOrderFollowsEveryWrite) {
  using V = std::vector<std::string>;
  auto first = entry("first", 10);
  auto second = entry("second", 20);
  auto third = entry("third", 30);
  set_entries({first, second, third});
  EXPECT_EQ(list({}), (V{"third", "second", "first"}));

  ManifestPayload manifest = *vault().load_manifest(keys_);
  manifest.items[0].updated_at = 40;
  ASSERT_TRUE(vault().write_manifest(keys_, manifest));
  EXPECT_EQ(list({}), (V{"first", "third", "second"}));

  manager::VaultManager other = reopen();
  manifest = *other.load_manifest(keys_);
  // Index 1 is second, raised from 20 to 50. With fourth at 45, first at 40 and third at 30, time
  // alone settles the order, although fourth was appended last.
  manifest.items[1].updated_at = 50;
  manifest.items.push_back(entry("fourth", 45));
  ASSERT_TRUE(other.write_manifest(keys_, manifest));
  EXPECT_EQ(list({}), (V{"second", "fourth", "first", "third"}));

  manifest.items.erase(manifest.items.begin() + 1);
  ASSERT_TRUE(other.write_manifest(keys_, manifest));
  EXPECT_EQ(list({}), (V{"fourth", "first", "third"}));
}

TEST_F(Listing, SearchMatchesTitleSubtitleAndTagsInAnyCase) {
  auto umlaut = entry("müller bank", 10);
  auto by_subtitle = entry("plain", 20);
  by_subtitle.subtitle = Text("Alice@Example.com");
  auto by_tag = entry("tagged", 30);
  by_tag.tags = {Text("Finance-2024")};
  auto by_host_only = entry("hosted", 40);
  by_host_only.host = Text("bank.example");
  auto archived = entry("archived bank", 50);
  archived.archived_at = 1;
  auto trashed = entry("trashed bank", 60);
  trashed.deleted_at = 1;
  set_entries({umlaut, by_subtitle, by_tag, by_host_only, archived, trashed});

  using V = std::vector<std::string>;
  EXPECT_EQ(search("  MÜLLER "), (V{"müller bank"}));
  EXPECT_EQ(search("BANK"), (V{"archived bank", "müller bank"}));  // archived found, trashed never
  EXPECT_EQ(search("alice@"), (V{"plain"}));
  EXPECT_EQ(search("nce-20"), (V{"tagged"}));
  EXPECT_EQ(search("FINANCE"), (V{"tagged"}));
  EXPECT_EQ(search("example"), (V{"plain"}));  // the host is not searched
  // The tab and both kinds of space are trimmed away, leaving an empty query. That gives the plain
  // listing, so the archived entry, which the query BANK did find, is left out.
  EXPECT_EQ(search(" \t\u3000"), (V{"hosted", "tagged", "plain", "müller bank"}));
}

TEST_F(Listing, LowerCasingUsesTheFullUnicodeMapping) {
  // Lower-casing depends on context and can change the length: the last sigma of a word becomes ς
  // while the first becomes σ, and İ becomes an i followed by a combining dot.
  EXPECT_EQ(manager::lower_case("ÄÖÜ ΣΑΣ İ").view(), "äöü σας i̇");
  EXPECT_EQ(manager::normalized_query("\u00a0 ABC \u2003").view(), "abc");
  // Every ASCII byte lowers as it does beside a letter that takes the full mapping.
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  // The appended letter makes the text more than ASCII. The 128 ASCII bytes must keep their count,
  // so the lowered é starts at offset 128 and the part before it can be compared.
  const std::string beside(manager::lower_case(ascii + "\u00C9").view());
  EXPECT_EQ(beside.substr(ascii.size()), "\u00E9");
  EXPECT_EQ(manager::lower_case(ascii).view(), beside.substr(0, ascii.size()));
  EXPECT_EQ(manager::lower_case("Login 42 @[Z]`{A}").view(), "login 42 @[z]`{a}");
  for (const std::string text : {"Mail.EXAMPLE.com", "Ada@Example.ORG"})
    EXPECT_EQ(std::string(manager::lower_case(text).view()) + "\u00e9", manager::lower_case(text + "\u00c9").view())
        << text;
  EXPECT_EQ(manager::lower_case("Istanbul IZMIR").view(), "istanbul izmir");  // the root locale, not Turkish
}

TEST_F(Listing, DeepSearchLooksInsideButNotAtSecrets) {
  const ItemRecord login = create(login_payload("Mail", "", "hunter2"));
  ItemPayload custom = note_payload("Custom");
  // Labels are searched even on a hidden field, but its value is not: Door code is found by DOOR
  // and not by supersecret. The Text field is found by its value, Building Seven.
  custom.custom_fields.push_back(
      CustomField{*base::generate_uuid_v7(), Text("Server room"), CustomFieldType::Text, Text("Building Seven"), 0});
  custom.custom_fields.push_back(
      CustomField{*base::generate_uuid_v7(), Text("Door code"), CustomFieldType::Concealed, Text("supersecret"), 1});
  custom.custom_fields.push_back(
      CustomField{*base::generate_uuid_v7(), Text("Backup"), CustomFieldType::Password, Text("otherpass"), 2});
  create(std::move(custom));
  ItemPayload user = login_payload("Forum", "Zed Username");
  // Without a subtitle the username is absent from the manifest entry, so the plain search misses
  // it and the deep search must take it from the item's contents.
  user.subtitle.reset();
  create(std::move(user));

  using V = std::vector<std::string>;
  EXPECT_EQ(deep("zed user"), (V{"Forum"}));
  EXPECT_EQ(search("zed user"), V{});
  EXPECT_EQ(deep("seven"), (V{"Custom"}));
  EXPECT_EQ(deep("DOOR"), (V{"Custom"}));
  EXPECT_EQ(deep("supersecret"), V{});
  EXPECT_EQ(deep("otherpass"), V{});
  EXPECT_EQ(deep("hunter2"), V{});
  // The item's texts are held joined: a query across two of them finds nothing.
  EXPECT_EQ(deep("room building"), V{});
  // The byte 0xFF cannot occur in UTF-8, and a query using it to bridge two texts finds nothing
  // either. The literal is split because the b of building is a hex digit and would extend the
  // escape.
  EXPECT_EQ(deep("room\xFF"
                 "building"),
            V{});
  EXPECT_EQ(deep("room"), (V{"Custom"}));
  // An item that cannot be read does not fail the search.
  write_text(item_path(root_, login.id), "garbage");
  EXPECT_EQ(deep("seven"), (V{"Custom"}));
}

TEST(JoinedTexts, AQueryIsFoundOnlyWithinOneOfTheTexts) {
  // The empty middle text must still keep its neighbours apart, so roombuilding is not found, and
  // sevens must not match by running past the end of the last text.
  const manager::JoinedTexts texts(TextList{Text("server room"), Text(""), Text("building seven")});
  struct Case {
    const char* query;
    bool found;
  };
  for (const Case& c :
       {Case{"server room", true}, Case{"room", true}, Case{"seven", true}, Case{"", true}, Case{"roombuilding", false},
        Case{"room building", false}, Case{"room\xFF", false}, Case{"sevens", false}})
    EXPECT_EQ(texts.any_contains(c.query), c.found) << c.query;
  EXPECT_FALSE(manager::JoinedTexts().any_contains(""));  // no text holds even the empty query
  EXPECT_TRUE(manager::JoinedTexts(TextList{Text("")}).any_contains(""));
  EXPECT_EQ(texts.first(), "server room");
  EXPECT_EQ(manager::JoinedTexts(TextList{Text(""), Text("x")}).first(), "");
  EXPECT_EQ(manager::JoinedTexts().first(), "");
}

TEST(JoinedTexts, TextsLoweredOneAtATimeAreTheTextsLowered) {
  // One of these grows when lowered: İ takes two bytes in UTF-8 and its lowered form three, so
  // lengths cannot be carried over from the source.
  const std::vector<std::string> texts = {"Server ROOM", "",         "École STRASSE Straße",
                                          "İstanbul",    "中文 ABC", "MiXeD 123"};
  manager::JoinedTexts one_at_a_time;
  TextList lowered;
  for (const auto& text : texts) {
    one_at_a_time.append_lowered(text);
    lowered.push_back(manager::lower_case(text));
  }
  EXPECT_EQ(one_at_a_time.joined(), manager::JoinedTexts(lowered).joined());
  EXPECT_EQ(one_at_a_time.first(), "server room");
  EXPECT_TRUE(one_at_a_time.any_contains("école strasse straße"));
}

// What a lock kept of the index goes back by id, wherever the manifest of
// the next session lists each item, and never for one it no longer lists.
TEST(KeptTexts, TakenBackForTheListedItemsWhereverTheManifestNowHasThem) {
  manager::SessionIndex before;
  std::vector<ItemMetadata> entries;
  for (int i = 0; i < 5; ++i) {
    ItemMetadata e;
    e.id = *base::generate_uuid_v7();
    e.title = Text("Item " + std::to_string(i));
    entries.push_back(e);
    manager::ItemTexts texts;
    texts.settled = true;
    texts.readable = true;
    texts.stamp.version = e.version;
    texts.search_texts = manager::JoinedTexts(TextList{Text("content " + std::to_string(i))});
    before.items.emplace(e.id, std::move(texts));
  }
  before.manifest.items.assign(entries.begin(), entries.end());
  const base::SecretBytes kept = before.kept_texts();

  manager::SessionIndex after;
  const std::vector<ItemMetadata> now = {entries[4], entries[2], entries[0], entries[3]};  // one gone, others moved
  // The manifest has to be filled before the kept texts are adopted, since its entries decide
  // which ids are taken back; of the five kept, four are listed.
  after.manifest.items.assign(now.begin(), now.end());
  after.adopt_kept_texts(kept);
  EXPECT_EQ(after.items.size(), 4u);
  EXPECT_FALSE(after.items.contains(entries[1].id));
  for (const int i : {0, 2, 3, 4}) {
    ASSERT_TRUE(after.items.contains(entries[i].id)) << i;
    EXPECT_EQ(after.items.at(entries[i].id).search_texts.joined(),
              before.items.at(entries[i].id).search_texts.joined());
  }
}

TEST_F(Listing, GetItemFallsBackToTheTrash) {
  const ItemRecord r = create(note_payload("N", "body"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, r.id));
  auto p = vault().get_item(keys_, r.id);
  ASSERT_TRUE(p) << error_text(p);
  EXPECT_EQ(p->title.view(), "N");
  EXPECT_EQ(error_text(vault().get_item(keys_, *base::generate_uuid_v7())), "item not found");
}

}  // namespace item_listing_test
