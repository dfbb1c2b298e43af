/*
 * Pins down the three-way merge of JSON values, where a base, ours and theirs go in and one value
 * comes out. The table gives each case as JSON text, which is parsed, merged and compared as
 * values. The payload tests start from one login, edit copies of it, and send base, current and
 * conflict through JSON, the merge and back into a payload. There the current item stands as ours
 * and the conflict as theirs, so the current one wins where both changed the same value. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "vault_core/merge/merge_json.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace merge_json_test {

using namespace vault_core;
namespace json = base::json;

// Text that does not parse is recorded as a failure that shows the text, and a default value is
// returned so the calling test goes on. A typing error in a table row therefore shows up under its
// own text, beside any mismatch it causes.
json::Value parse(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

// The written text is copied into a string of its own, so that the result does not depend on the
// value it was written from.
std::string text_of(const json::Value& value) { return std::string(json::write_value(value).view()); }

// One row of the table, as JSON texts. The order of the fields matters, because the merge is not
// symmetric: for base 1, ours 2 and theirs 3 the result is 2, and with ours and theirs exchanged
// the row would have to expect 3.
struct MergeCase {
  const char* name;
  const char* base;
  const char* ours;
  const char* theirs;
  // Parsed before it is compared, so its spacing does not count, but the order of elements in a
  // list does.
  const char* merged;
};

// Many rows change an extra x or y that has nothing to do with their name. It makes both sides
// differ from the base; if one side equalled the base, taking the other side whole could satisfy
// the row without the member rule it is about ever being reached. Keep such a change when editing
// a row.
TEST(MergeJsonValues, Table) {
  // A member missing from one side counts as null there. With r 5 in base and ours and no r in
  // theirs, theirs made the only change and the result holds r as null. A member missing from both
  // sides stays out, even if the base had it, except tags, which then give an empty list. List
  // elements without an id, or that are not objects, all share one null identity: ours with n 1
  // against theirs with n 2 and n 3 gives just ours, since that identity is already present.
  const std::vector<MergeCase> cases = {
      {"theirs unchanged keeps ours", R"({"a":1})", R"({"a":2})", R"({"a":1})", R"({"a":2})"},
      {"ours unchanged takes theirs", R"({"a":1})", R"({"a":1})", R"({"a":3})", R"({"a":3})"},
      {"equal sides keep ours", R"(1)", R"(2)", R"(2)", R"(2)"},
      {"both changed a scalar: ours wins", R"(1)", R"(2)", R"(3)", R"(2)"},
      {"disjoint members merge", R"({"a":1,"b":1})", R"({"a":2,"b":1})", R"({"a":1,"b":3})", R"({"a":2,"b":3})"},
      {"nested objects merge", R"({"o":{"x":1,"y":1}})", R"({"o":{"x":2,"y":1}})", R"({"o":{"x":1,"y":2}})",
       R"({"o":{"x":2,"y":2}})"},
      {"member added by theirs", R"({"a":1})", R"({"a":2})", R"({"a":1,"n":5})", R"({"a":2,"n":5})"},
      {"member removed by theirs is kept as null", R"({"a":1,"r":5})", R"({"a":2,"r":5})", R"({"a":1})",
       R"({"a":2,"r":null})"},
      {"member both removed stays out", R"({"a":1,"r":5})", R"({"a":2})", R"({"a":1})", R"({"a":2})"},
      {"member set to null by theirs stays null", R"({"a":1,"r":5})", R"({"a":2,"r":5})", R"({"a":1,"r":null})",
       R"({"a":2,"r":null})"},
      {"differing type keeps ours whole", R"({"type":"a","x":1})", R"({"type":"a","x":2})",
       R"({"type":"b","x":1,"y":1})", R"({"type":"a","x":2})"},
      {"one-sided type keeps ours whole", R"({"x":1})", R"({"type":"a","x":2})", R"({"x":1,"y":1})",
       R"({"type":"a","x":2})"},
      {"same type merges", R"({"type":"a","x":1,"y":1})", R"({"type":"a","x":2,"y":1})", R"({"type":"a","x":1,"y":2})",
       R"({"type":"a","x":2,"y":2})"},
      {"base not an object keeps ours", R"(null)", R"({"x":2})", R"({"y":1})", R"({"x":2})"},
      {"arrays are one value", R"({"l":[1],"a":1})", R"({"l":[1,2],"a":1})", R"({"l":[3],"a":2})",
       R"({"l":[1,2],"a":2})"},
      {"reminder taken whole from theirs", R"({"reminder":{"d":1,"n":1},"a":1})", R"({"reminder":{"d":1,"n":1},"a":2})",
       R"({"reminder":{"d":2,"n":1},"a":1})", R"({"reminder":{"d":2,"n":1},"a":2})"},
      {"reminder never merged inside", R"({"reminder":{"d":1,"n":1},"a":1})", R"({"reminder":{"d":1,"n":2},"a":2})",
       R"({"reminder":{"d":2,"n":1},"a":1})", R"({"reminder":{"d":1,"n":2},"a":2})"},
      {"tags merged by value", R"({"tags":["a","b"],"x":1})", R"({"tags":["a","b","c"],"x":1})",
       R"({"tags":["b","d"],"x":2})", R"({"tags":["b","c","d"],"x":2})"},
      {"tags not an array count as empty", R"({"tags":5,"x":1})", R"({"tags":["a"],"x":2})",
       R"({"tags":"no","x":1,"y":1})", R"({"tags":["a"],"x":2,"y":1})"},
      {"attachments by id keep ours' content", R"({"attachments":[{"id":1,"n":"b"}],"x":1})",
       R"({"attachments":[{"id":1,"n":"ours"}],"x":2})",
       R"({"attachments":[{"id":1,"n":"theirs"},{"id":2,"n":"new"}],"x":1})",
       R"({"attachments":[{"id":1,"n":"ours"},{"id":2,"n":"new"}],"x":2})"},
      {"attachment removed by theirs goes", R"({"attachments":[{"id":1},{"id":2}],"x":1})",
       R"({"attachments":[{"id":1},{"id":2},{"id":3}],"x":2})", R"({"attachments":[{"id":2}],"x":1})",
       R"({"attachments":[{"id":2},{"id":3}],"x":2})"},
      {"attachment removed by ours stays removed", R"({"attachments":[{"id":1},{"id":2}],"x":1})",
       R"({"attachments":[{"id":2}],"x":2})", R"({"attachments":[{"id":1},{"id":2}],"x":1,"y":1})",
       R"({"attachments":[{"id":2}],"x":2,"y":1})"},
      {"elements without id share the null identity", R"({"attachments":[],"x":1})",
       R"({"attachments":[{"n":1}],"x":2})", R"({"attachments":[{"n":2},{"n":3}],"x":1,"y":1})",
       R"({"attachments":[{"n":1}],"x":2,"y":1})"},
      {"theirs' repeated additions taken once", R"({"tags":[],"x":1})", R"({"tags":[],"x":2})",
       R"({"tags":["n","n"],"x":1,"y":1})", R"({"tags":["n"],"x":2,"y":1})"},
      // The edge cases a conflict merge meets in practice.
      {"all three equal give ours", R"({"a":[1,{"b":null}]})", R"({"a":[1,{"b":null}]})", R"({"a":[1,{"b":null}]})",
       R"({"a":[1,{"b":null}]})"},
      {"key order does not make values differ", R"({"a":1,"b":2})", R"({"b":2,"a":1})", R"({"a":1,"b":2})",
       R"({"a":1,"b":2})"},
      {"tags: a removed by theirs, c and d added", R"({"tags":["a","b"]})", R"({"tags":["a","b","c"]})",
       R"({"tags":["b","d"]})", R"({"tags":["b","c","d"]})"},
      {"ours' duplicate tags are kept", R"({"tags":["a"],"x":1})", R"({"tags":["a","c","c"],"x":2})",
       R"({"tags":["a","d"],"x":1})", R"({"tags":["a","c","c","d"],"x":2})"},
      {"tag theirs added that ours also added comes once", R"({"tags":["a"],"x":1})", R"({"tags":["a","n"],"x":2})",
       R"({"tags":["a","n","n"],"x":1})", R"({"tags":["a","n"],"x":2})"},
      {"tags nested deeper merge the same way", R"({"o":{"tags":["a","b"]},"x":1})",
       R"({"o":{"tags":["a","b","c"]},"x":2})", R"({"o":{"tags":["b","d"]},"x":1})",
       R"({"o":{"tags":["b","c","d"]},"x":2})"},
      {"tags removed on both sides give an empty list", R"({"tags":["a"],"x":1})", R"({"x":2})", R"({"x":1,"y":1})",
       R"({"tags":[],"x":2,"y":1})"},
      {"attachments added on both sides come once per id", R"({"attachments":[],"x":1})",
       R"({"attachments":[{"id":1,"n":"ours"},{"id":2}],"x":2})",
       R"({"attachments":[{"id":3},{"id":1,"n":"theirs"},{"id":3,"n":"again"}],"x":1})",
       R"({"attachments":[{"id":1,"n":"ours"},{"id":2},{"id":3}],"x":2})"},
      {"attachment without id that theirs removed goes", R"({"attachments":[{"n":0}],"x":1})",
       R"({"attachments":[{"n":1}],"x":2})", R"({"attachments":[],"x":1})", R"({"attachments":[],"x":2})"},
      {"a non-object attachment has the null identity", R"({"attachments":[],"x":1})",
       R"({"attachments":[{"n":1}],"x":2})", R"({"attachments":["raw",{"id":4}],"x":1})",
       R"({"attachments":[{"n":1},{"id":4}],"x":2})"},
      {"reminder changed on both sides in different fields: ours whole",
       R"({"reminder":{"kind":"expiry","due":1,"lead":0}})", R"({"reminder":{"kind":"expiry","due":1,"lead":7}})",
       R"({"reminder":{"kind":"expiry","due":2,"lead":0}})", R"({"reminder":{"kind":"expiry","due":1,"lead":7}})"},
      {"reminder removed by ours, changed by theirs: ours' removal, as null", R"({"reminder":{"due":1},"x":1})",
       R"({"x":2})", R"({"reminder":{"due":2},"x":1})", R"({"reminder":null,"x":2})"},
      {"reminder removed by theirs is null", R"({"reminder":{"due":1},"x":1})", R"({"reminder":{"due":1},"x":2})",
       R"({"x":1})", R"({"reminder":null,"x":2})"},
      {"nested differing type keeps ours' object", R"({"body":{"type":"login","u":"a","p":"1"}})",
       R"({"body":{"type":"login","u":"b","p":"1"}})", R"({"body":{"type":"note","u":"a","p":"2"}})",
       R"({"body":{"type":"login","u":"b","p":"1"}})"},
      {"nested type only in theirs keeps ours' object", R"({"body":{"u":"a","p":"1"}})",
       R"({"body":{"u":"b","p":"1"}})", R"({"body":{"type":"note","u":"a","p":"2"}})", R"({"body":{"u":"b","p":"1"}})"},
      {"removed by ours, theirs unchanged: null, not missing", R"({"a":1,"r":5})", R"({"a":1})",
       R"({"a":1,"r":5,"y":1})", R"({"a":1,"r":null,"y":1})"},
      {"removed by ours, changed by theirs: ours' removal wins", R"({"a":1,"r":5})", R"({"a":2})", R"({"a":1,"r":6})",
       R"({"a":2,"r":null})"},
      {"changed by ours, removed by theirs: ours' change wins", R"({"a":1,"r":5})", R"({"a":1,"r":6})", R"({"a":2})",
       R"({"a":2,"r":6})"},
      {"ours' explicit null against missing elsewhere stays", R"({"a":1})", R"({"a":2,"r":null})", R"({"a":1,"y":1})",
       R"({"a":2,"r":null,"y":1})"},
      {"a null only base had is left out", R"({"a":1,"r":null})", R"({"a":2})", R"({"a":1,"y":1})", R"({"a":2,"y":1})"},
      {"added on both sides as objects without a base object: ours", R"({"x":1})", R"({"x":2,"o":{"p":1}})",
       R"({"x":1,"o":{"q":1}})", R"({"x":2,"o":{"p":1}})"},
  };
  // A failing row does not stop the loop, so one run reports each broken row by name.
  for (const auto& c : cases) {
    const json::Value merged = merge_json_values(parse(c.base), parse(c.ours), parse(c.theirs));
    EXPECT_EQ(merged, parse(c.merged)) << c.name << ": got " << text_of(merged);
  }
}

// Null, a number and a string are all not arrays. Each counts as an empty list, so the result is
// an empty array and not null or one of the inputs.
TEST(MergeJsonValues, ListMergeAlwaysGivesAnArray) {
  const json::Value merged = merge_lists_by_identity(json::Value(), json::Value(1), json::Value("x"), {});
  // Has to end the test on failure, because the next line dereferences what if_array returns.
  ASSERT_TRUE(merged.is_array());
  EXPECT_TRUE(merged.if_array()->empty());
}

// The common ancestor of the payload tests. It sets no custom fields, attachments or reminder, so
// a test about those adds them itself. Changing a value here can turn a test's edit into no change
// at all, for example if the username became the one a test assigns.
ItemPayload base_login() {
  ItemPayload p;
  p.title = Text("Bank");
  LoginBody body;
  body.username = Text("alice");
  body.password = Text("old");
  body.notes = Text("notes");
  body.urls.push_back(LoginUrl{Text("https://bank.example/"), UrlMatchMode::BaseDomain});
  // The body is moved from here, so its fields must be filled in before this line.
  p.body = std::move(body);
  p.tags = {"a", "b"};
  return p;
}

// Returns a reference into the payload, so assigning through it edits that payload. std::get
// throws if the body is of another kind, so this is only for payloads that hold a login.
LoginBody& login(ItemPayload& p) { return std::get<LoginBody>(p.body.value); }

// Takes its arguments in the order base, ours, theirs; exchanging the last two changes who wins.
// Reading the merged JSON back also checks that it still forms a valid payload. If it does not,
// the failure is recorded and an empty payload returned, so the caller's own checks fail too.
ItemPayload merge_payloads(const ItemPayload& base, const ItemPayload& current, const ItemPayload& conflict) {
  auto merged = ItemPayload::from_json_value(
      merge_json_values(base.to_json_value(), current.to_json_value(), conflict.to_json_value()));
  EXPECT_TRUE(merged) << (merged ? "" : merged.error().to_string());
  return merged ? std::move(*merged) : ItemPayload{};
}

// Each value is changed on one side only, so nothing has to give way. The two security flags sit
// in the same struct but are set by different sides, and both must survive, which shows that the
// struct is merged flag by flag.
TEST(MergePayloads, ChangesOnEachSideAreBothKept) {
  const ItemPayload base = base_login();
  ItemPayload current = base, conflict = base;
  login(current).notes = Text("current notes");
  conflict.title = Text("Bank (renamed)");
  conflict.favorite = true;
  conflict.security_flags.block_clipboard = true;
  current.security_flags.require_reauth = true;

  const ItemPayload merged = merge_payloads(base, current, conflict);
  EXPECT_EQ(merged.title.view(), "Bank (renamed)");
  EXPECT_TRUE(merged.favorite);
  // Reads through get_if because merged is const and login() needs a payload it can change.
  EXPECT_EQ(merged.body.get_if<LoginBody>()->notes->view(), "current notes");
  EXPECT_TRUE(merged.security_flags.block_clipboard);
  EXPECT_TRUE(merged.security_flags.require_reauth);
}

// The winner is chosen for each value, not for the whole body. Both sides changed the password, so
// p1 stays, while the username was changed only by the conflict, so bob arrives beside it.
TEST(MergePayloads, BothChangedTheSameValueCurrentWins) {
  const ItemPayload base = base_login();
  ItemPayload current = base, conflict = base;
  current.title = Text("current");
  conflict.title = Text("conflict");
  login(current).password = Text("p1");
  login(conflict).password = Text("p2");
  login(conflict).username = Text("bob");
  ItemPayload merged = merge_payloads(base, current, conflict);
  EXPECT_EQ(merged.title.view(), "current");
  EXPECT_EQ(login(merged).password->view(), "p1");
  EXPECT_EQ(login(merged).username->view(), "bob");
}

// These lists are not merged by element, unlike tags and attachments. The base has one URL and
// each side appends another; the result is the current list of two, not a list of three, and the
// conflict's URL is not in it.
TEST(MergePayloads, UrlsAndCustomFieldsAreOneValue) {
  const ItemPayload base = base_login();
  ItemPayload current = base, conflict = base;
  login(current).urls.push_back(LoginUrl{Text("https://current.example/"), UrlMatchMode::Host});
  login(conflict).urls.push_back(LoginUrl{Text("https://conflict.example/"), UrlMatchMode::Host});
  conflict.custom_fields.push_back(CustomField{base::Uuid{}, Text("PIN"), CustomFieldType::Concealed, Text("1"), 0});
  ItemPayload merged = merge_payloads(base, current, conflict);
  EXPECT_EQ(login(merged).urls, login(current).urls);
  EXPECT_EQ(merged.custom_fields, conflict.custom_fields);  // only the conflict changed them

  // Now both sides have changed the custom fields, so the conflict's PIN, taken in the first
  // merge, gives way to the current Code.
  current.custom_fields.push_back(CustomField{base::Uuid{}, Text("Code"), CustomFieldType::Text, Text("2"), 0});
  merged = merge_payloads(base, current, conflict);
  EXPECT_EQ(merged.custom_fields, current.custom_fields);
}

// Fields of different body kinds are never mixed. The changed notes make the current body differ
// from the base, so both sides have a change here, and the conflict's note text is dropped with
// the rest of its body.
TEST(MergePayloads, DifferentBodyKindsKeepTheCurrentBody) {
  const ItemPayload base = base_login();
  ItemPayload current = base, conflict = base;
  login(current).notes = Text("changed");
  conflict.body = ItemBody{SecureNoteBody{Text("now a note")}};
  const ItemPayload merged = merge_payloads(base, current, conflict);
  EXPECT_EQ(merged.body, current.body);
}

TEST(MergePayloads, TagsAndAttachmentsByIdentity) {
  const ItemPayload base = base_login();
  ItemPayload current = base, conflict = base;
  current.tags = {"a", "b", "c"};
  conflict.tags = {"b", "d"};
  const base::Uuid kept{{1}}, added{{2}}, dropped{{3}};
  AttachmentRef shared{kept, Text("scan.pdf"), Text("application/pdf"), 10, 1};
  AttachmentRef gone{dropped, Text("old.txt"), Text("text/plain"), 1, 1};
  // The base must hold both attachments. An id the base has and the conflict lacks counts as
  // removed by the conflict; without it in the base, the same id would look like an addition by
  // the current item and be kept.
  ItemPayload with_base_attachments = base;
  with_base_attachments.attachments = {shared, gone};
  current = with_base_attachments;
  conflict = with_base_attachments;
  current.tags = {"a", "b", "c"};
  conflict.tags = {"b", "d"};
  // The id stays the same, so this is still the shared attachment and not a new one.
  current.attachments[0].filename = Text("renamed.pdf");
  // Leaves out the attachment with the dropped id, which removes it, and adds a new one.
  conflict.attachments = {shared, AttachmentRef{added, Text("new.png"), Text("image/png"), 5, 2}};

  const ItemPayload merged = merge_payloads(with_base_attachments, current, conflict);
  // The current order is kept and additions follow: from a, b, c the a goes, because the base had
  // it and the conflict does not, then d is appended.
  EXPECT_EQ(merged.tags, (TextList{"b", "c", "d"}));
  ASSERT_EQ(merged.attachments.size(), 2u);
  // The shared attachment comes first with the current filename, and the conflict's new one is
  // appended after it.
  EXPECT_EQ(merged.attachments[0].id, kept);
  EXPECT_EQ(merged.attachments[0].filename.view(), "renamed.pdf");
  EXPECT_EQ(merged.attachments[1].id, added);
}

TEST(MergePayloads, ReminderAsOneValue) {
  ItemPayload base = base_login();
  // Set before the copies are made, so that both sides hold a reminder that can be edited through
  // the arrow below.
  base.reminder = Reminder{.kind = ReminderKind::Expiry, .due_at = 1000};
  ItemPayload current = base, conflict = base;
  conflict.reminder->due_at = 2000;
  conflict.reminder->lead_days = 5;
  EXPECT_EQ(merge_payloads(base, current, conflict).reminder, conflict.reminder);

  // With both sides changed, the current reminder is taken whole: due at 1000 with 7 lead days.
  // Merging it by field would give 2000 with 7, a reminder that neither side had set.
  current.reminder->lead_days = 7;
  EXPECT_EQ(merge_payloads(base, current, conflict).reminder, current.reminder);
}

// With one side equal to the base, the result must be exactly the other side. The second check
// compares JSON rather than payloads, so a member the merge added, such as a null, would show even
// if reading it back hid it.
TEST(MergePayloads, OnlyOneSideChanged) {
  const ItemPayload base = base_login();
  ItemPayload changed = base;
  changed.title = Text("changed");
  login(changed).password = Text("new");
  // Only the conflict changed: its payload whole.
  EXPECT_EQ(merge_payloads(base, base, changed), changed);
  // Only the current item changed: the current payload, so nothing to store.
  EXPECT_EQ(merge_json_values(base.to_json_value(), changed.to_json_value(), base.to_json_value()),
            changed.to_json_value());
}

}  // namespace merge_json_test
