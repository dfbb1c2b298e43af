/*
 * Checks the three-way merge of an edited item: a common base, the user's version (mine) and the
 * stored one (theirs). The tests copy the base for each side and change the copies, so whatever
 * differs from the base is that side's edit. merge_item_edit returns the merged item and a flag
 * for edits that could not both be kept. The table covers items of unchanged kind, the two tests
 * after it a kind changed on one side or both.
 */
#include "app_core/models/item_merge.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace app_core::models {
namespace item_merge_test {

// The values matter to the cases: version 3 and time 100 differ from what either side sets in the
// bookkeeping row, and two tags and two extra entries let the removal of one be told from the loss
// of the list.
VaultItem base_login() {
  VaultItem item;
  item.id = "m1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.username = "ann";
  item.password = base::SecretString("old-pass");
  item.notes = "n";
  item.urls = {"https://mail.example"};
  item.tags = {"a", "b"};
  item.extra = {{"expiry_month", "04"}, {"brand", "x"}};
  item.custom_fields = {CustomField{.label = "pin", .value = "1234"}};
  item.version = 3;
  item.updated_at = 100;
  return item;
}

using Edit = std::function<void(VaultItem&)>;

// Both edits are applied to fresh copies of the base, so an empty edit means that side changed
// nothing. check looks at the merged item; the conflict flag is compared separately.
struct MergeCase {
  const char* what;
  Edit mine;
  Edit theirs;
  std::function<void(const VaultItem&)> check;
  bool conflict;
};

TEST(ItemMerge, FieldByFieldTable) {
  const std::vector<MergeCase> cases = {
      {"password mine, notes theirs", [](VaultItem& m) { m.password = base::SecretString("new"); },
       [](VaultItem& t) { t.notes = "theirs"; },
       [](const VaultItem& r) {
         EXPECT_EQ(r.password, base::SecretString("new"));
         EXPECT_EQ(r.notes, "theirs");
       },
       false},
      {"same new title both sides", [](VaultItem& m) { m.title = "Post"; }, [](VaultItem& t) { t.title = "Post"; },
       [](const VaultItem& r) { EXPECT_EQ(r.title, "Post"); }, false},
      {"different titles", [](VaultItem& m) { m.title = "Mine"; }, [](VaultItem& t) { t.title = "Theirs"; },
       [](const VaultItem& r) { EXPECT_EQ(r.title, "Mine"); }, true},
      {"favourite turned on elsewhere", [](VaultItem&) {}, [](VaultItem& t) { t.favorite = true; },
       [](const VaultItem& r) { EXPECT_TRUE(r.favorite); }, false},
      {"extra key removed, untouched elsewhere",
       [](VaultItem& m) {
         // A removal is expressed by leaving out a key the base has. Theirs still holds the base
         // value, so nothing is lost by dropping it.
         m.extra = {{"brand", "x"}};
       },
       [](VaultItem&) {},
       [](const VaultItem& r) {
         EXPECT_EQ(find_extra(r.extra, "expiry_month"), nullptr);
         EXPECT_NE(find_extra(r.extra, "brand"), nullptr);
       },
       false},
      {"extra key removed, changed elsewhere",
       [](VaultItem& m) {
         m.extra = {{"brand", "x"}};
       },
       [](VaultItem& t) {
         // Here theirs changed the value from 04 to 05. The removal still wins, but it discards
         // that edit, so the row expects a conflict.
         t.extra = {{"expiry_month", "05"}, {"brand", "x"}};
       },
       [](const VaultItem& r) { EXPECT_EQ(find_extra(r.extra, "expiry_month"), nullptr); }, true},
      {"extra key added elsewhere", [](VaultItem& m) { m.title = "Mine"; },
       [](VaultItem& t) { t.extra.emplace_back("issuer", "bank"); },
       [](const VaultItem& r) {
         // The two base entries stay in front and the added one follows, so its index is 2.
         ASSERT_EQ(r.extra.size(), 3u);
         EXPECT_EQ(r.extra[2].first, "issuer");
       },
       false},
      {"tags as sets",
       [](VaultItem& m) {
         m.tags = {"b", "c"};
       },
       [](VaultItem& t) {
         t.tags = {"a", "b", "d"};
       },
       [](const VaultItem& r) {
         // Against the base {a, b}, mine drops a and adds c, while theirs adds d. The result is
         // theirs without a, followed by mine's addition: b, d, c. Sets merge without a conflict.
         EXPECT_EQ(r.tags, (std::vector<std::string>{"b", "d", "c"}));
       },
       false},
      {"custom fields taken whole",
       [](VaultItem& m) { m.custom_fields.push_back(CustomField{.label = "extra", .value = "v", .order = 1}); },
       [](VaultItem& t) { t.custom_fields[0].value = base::SecretString("9999"); },
       [](const VaultItem& r) {
         // Fields are not merged one by one: mine's list of two replaces theirs, so the value 9999
         // is lost and a conflict is raised, although the edits touched different entries.
         ASSERT_EQ(r.custom_fields.size(), 2u);
         EXPECT_EQ(r.custom_fields[0].value.view(), "1234");
       },
       true},
      {"bookkeeping comes from theirs",
       [](VaultItem& m) {
         // Mine's lower version and time are ignored without a conflict, since these values are
         // not user edits.
         m.version = 1;
         m.updated_at = 1;
         m.deleted_at.reset();
       },
       [](VaultItem& t) {
         t.version = 7;
         t.updated_at = 900;
         t.deleted_at = 800;
         t.attachments = {AttachmentMeta{.id = "att"}};
       },
       [](const VaultItem& r) {
         EXPECT_EQ(r.version, 7);
         EXPECT_EQ(r.updated_at, 900);
         EXPECT_EQ(r.deleted_at, 800);
         EXPECT_EQ(r.attachments.size(), 1u);
       },
       false},
      {"url modes from theirs plus mine's new urls",
       [](VaultItem& m) {
         m.urls = {"https://mail.example", "https://new.example"};
         m.url_modes = {{"https://mail.example", UrlMatchMode::Never}, {"https://new.example", UrlMatchMode::Host}};
       },
       [](VaultItem& t) {
         t.url_modes = {{"https://mail.example", UrlMatchMode::Exact}};
       },
       [](const VaultItem& r) {
         // For the URL both sides list, theirs wins: Exact replaces mine's Never, without a
         // conflict. Only the URL that is new in mine brings its own mode along.
         EXPECT_EQ(r.url_modes, (UrlModes{{"https://mail.example", UrlMatchMode::Exact},
                                          {"https://new.example", UrlMatchMode::Host}}));
       },
       false},
      {"policy from theirs", [](VaultItem& m) { m.policy.local_only = true; },
       [](VaultItem& t) { t.policy.require_reauth = true; },
       [](const VaultItem& r) { EXPECT_EQ(r.policy, (ItemPolicy{.require_reauth = true})); }, false},
  };
  const VaultItem base = base_login();
  for (const auto& c : cases) {
    VaultItem mine = base;
    VaultItem theirs = base;
    c.mine(mine);
    c.theirs(theirs);
    const MergeResult result = merge_item_edit(base, mine, theirs);
    // The check functions print no row name themselves, so this trace supplies it. An ASSERT
    // inside a check leaves only that function, and the conflict flag is still compared.
    SCOPED_TRACE(c.what);
    c.check(result.item);
    EXPECT_EQ(result.conflict, c.conflict);
  }
}

// When mine changes the kind, its content is kept as a whole and theirs supplies the version.
TEST(ItemMerge, AConversionByMineKeepsMineWithTheirVersion) {
  const VaultItem base = base_login();
  VaultItem mine = base;
  mine.kind = ItemKind::Password;
  mine.urls.clear();
  VaultItem theirs = base;
  theirs.version = 8;

  // Theirs differs from the base only in its version, so the conversion loses nothing: version 8
  // is taken over and no conflict is raised.
  MergeResult untouched = merge_item_edit(base, mine, theirs);
  EXPECT_EQ(untouched.item.kind, ItemKind::Password);
  EXPECT_TRUE(untouched.item.urls.empty());
  EXPECT_EQ(untouched.item.version, 8);
  EXPECT_FALSE(untouched.conflict);

  // This edit has no place in the converted item, which keeps mine's 1234, so the loss has to be
  // flagged.
  theirs.custom_fields[0].value = base::SecretString("0000");
  MergeResult changed = merge_item_edit(base, mine, theirs);
  EXPECT_EQ(changed.item.kind, ItemKind::Password);
  EXPECT_EQ(changed.item.custom_fields[0].value.view(), "1234");
  EXPECT_TRUE(changed.conflict);

  // Fields the conversion rule does not compare raise nothing.
  theirs = base;
  theirs.tags = {"z"};
  theirs.favorite = true;
  EXPECT_FALSE(merge_item_edit(base, mine, theirs).conflict);
  // Both sides now changed the kind, to different ones, and that alone is a conflict.
  theirs.kind = ItemKind::SecureNote;
  EXPECT_TRUE(merge_item_edit(base, mine, theirs).conflict);
}

// The reverse case: theirs changed the kind, so its kind stands, and a conflict depends on whether
// mine edited anything.
TEST(ItemMerge, AKindChangedElsewhereFlagsMineContentEditsOnly) {
  const VaultItem base = base_login();
  VaultItem theirs = base;
  theirs.kind = ItemKind::Password;
  theirs.urls.clear();

  // Mine equals the base, so there is no edit to lose.
  VaultItem mine = base;
  MergeResult untouched = merge_item_edit(base, mine, theirs);
  EXPECT_EQ(untouched.item.kind, ItemKind::Password);
  EXPECT_FALSE(untouched.conflict);

  mine.urls = {"https://other.example"};  // a field the new kind lacks
  MergeResult edited = merge_item_edit(base, mine, theirs);
  EXPECT_EQ(edited.item.kind, ItemKind::Password);
  EXPECT_TRUE(edited.conflict);

  mine = base;
  // Tags count on this side: an edit to them by mine raises a conflict, while in the test above a
  // tag change by theirs did not.
  mine.tags = {"a", "b", "c"};
  EXPECT_TRUE(merge_item_edit(base, mine, theirs).conflict);
}

}  // namespace item_merge_test
}  // namespace app_core::models
