/*
 * Feeds small JSON texts to the one_pux record readers and checks either the resulting record or
 * the exact error message. Most tests are tables handed to expect_rows: a row holds the JSON, the
 * expected error ("" for success) and, where useful, a check on the parsed record. The tables
 * cover two input forms, objects matched by key and arrays matched by position, and how absent,
 * null and wrongly typed values differ. The closing tests look at the key tables, at the walk over
 * section fields and at read_root, where error positions and the nesting limit show.
 */
#include <gtest/gtest.h>

#include <string>

#include "vault_core/import/one_pux/records.hpp"
#include "vault_core/tests/import_test_support.hpp"

namespace import_one_pux_records_test {

namespace px = vault_core::import::one_pux;
using import_test_support::expect_row;
using import_test_support::expect_rows;
using import_test_support::Row;

// Absent text matches nothing, not even "". So text_is(x, "") proves that the text is present and
// empty, and a plain false check on the member proves that it is absent.
bool text_is(const px::Text& t, std::string_view expected) { return t && t->view() == expected; }

TEST(OnePuxRecords, RootAccountVaultAndAttrs) {
  // A missing accounts key and an empty array both give an empty list, but an explicit null is an
  // error, so null is not a synonym for missing here. Keys are case-sensitive: "Accounts" is
  // unknown and its 5 is skipped unchecked. In that row the nested brackets are, from outside in,
  // the accounts list, one account by position, its vaults list and then the vault object.
  const Row<px::PxRoot> roots[] = {
      {"{}", "", [](const px::PxRoot& r) { EXPECT_TRUE(r.accounts.empty()); }},
      {"[]", "", [](const px::PxRoot& r) { EXPECT_TRUE(r.accounts.empty()); }},
      {R"({"accounts":[]} )"},
      {R"({"accounts":[{"attrs":{"x":1},"extra":[[]]}]})", "",
       [](const px::PxRoot& r) { EXPECT_TRUE(r.accounts.at(0).vaults.empty()); }},
      {R"({"accounts":[],"accounts":[]})", "duplicate field `accounts`", nullptr, true},
      {R"({"accounts":{}})", "invalid type: an object, expected a sequence"},
      {R"({"accounts":null})", "invalid type: null, expected a sequence"},
      {R"("x")", "invalid type: a string, expected struct PxRoot"},
      {R"({"Accounts":5,"accounts":[[[{"attrs":{"name":"V"}}]]]})", "",
       [](const px::PxRoot& r) { EXPECT_TRUE(text_is(r.accounts.at(0).vaults.at(0).attrs.name, "V")); }},
      {R"([[], 1])", "invalid length 2, expected struct PxRoot with 1 element"},
  };
  expect_rows(roots);
  // attrs is the one required key of a vault: leaving it out or giving null fails, while {} is
  // enough because the name inside may be absent. By position the same rule reads as a length:
  // [{"name":"W"}] fills attrs and leaves items empty, but [] fails with length 0. The attrs
  // record itself also refuses [], although it accepts {}.
  const Row<px::PxVault> vaults[] = {
      {R"({"items":[]})", "missing field `attrs`"},
      {R"({"attrs":null})", "invalid type: null, expected struct PxVaultAttrs"},
      {R"({"attrs":"V"})", "invalid type: a string, expected struct PxVaultAttrs"},
      {R"({"attrs":{}})", "",
       [](const px::PxVault& v) {
         // An absent name is not an error at this stage; the caller gets an empty optional and
         // must check it.
         EXPECT_FALSE(v.attrs.name);
         EXPECT_TRUE(v.items.empty());
       }},
      {R"({"attrs":{"name":null}})", "", [](const px::PxVault& v) { EXPECT_FALSE(v.attrs.name); }},
      {R"({"attrs":{"name":3}})", "invalid type: a number, expected a string"},
      {R"({"attrs":[]})", "invalid length 0, expected struct PxVaultAttrs with 1 element"},
      {R"({"attrs":["Work"]})", "", [](const px::PxVault& v) { EXPECT_TRUE(text_is(v.attrs.name, "Work")); }},
      {R"({"attrs":["Work",null]})", "invalid length 2, expected struct PxVaultAttrs with 1 element"},
      {R"([{"name":"W"}])", "", [](const px::PxVault& v) { EXPECT_TRUE(v.items.empty()); }},
      {R"([])", "invalid length 0, expected struct PxVault with 2 elements"},
      {R"({"attrs":{},"items":null})", "invalid type: null, expected a sequence"},
  };
  expect_rows(vaults);
}

TEST(OnePuxRecords, Item) {
  // favIndex takes 0 to 4294967295, and one more is refused instead of wrapping to 0. The written
  // form decides the type: 1e2 equals 100 but counts as floating point and fails. trashed accepts
  // a boolean or text, and no number. By position an item needs at least its first element, which
  // may be null, and takes seven at most.
  const Row<px::PxItem> rows[] = {
      {R"({"state":"active","createdAt":1})", "",
       [](const px::PxItem& i) {
         EXPECT_TRUE(text_is(i.state, "active"));
         // Keys that do not appear must leave their members as a default-built PxItem has them.
         EXPECT_TRUE(i.category_uuid == px::PxItem{}.category_uuid && !i.overview && !i.trashed);
       }},
      {R"({"createdAt":1})", "", [](const px::PxItem& i) { EXPECT_TRUE(i == px::PxItem{}); }},
      {R"(["001"])", "", [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.category_uuid, "001")); }},
      {R"([null])", "", [](const px::PxItem& i) { EXPECT_FALSE(i.category_uuid); }},
      {R"([])", "invalid length 0, expected struct PxItem with 7 elements"},
      {R"(["001",null,null,null,null,[],"archived"])", "",
       [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.state, "archived")); }},
      {R"(["001",null,null,null,null,[],null,7])", "invalid length 8, expected struct PxItem with 7 elements"},
      {R"({"favIndex":0})", "", [](const px::PxItem& i) { EXPECT_EQ(i.fav_index, 0u); }},
      {R"({"favIndex":4294967295})", "", [](const px::PxItem& i) { EXPECT_EQ(i.fav_index, 4294967295u); }},
      {R"({"favIndex":null})", "", [](const px::PxItem& i) { EXPECT_FALSE(i.fav_index); }},
      {R"({"favIndex":-1})", "invalid value: an integer out of range, expected u32"},
      {R"({"favIndex":4294967296})", "invalid value: an integer out of range, expected u32"},
      {R"({"favIndex":1.5})", "invalid type: a floating-point number, expected u32"},
      {R"({"favIndex":1e2})", "invalid type: a floating-point number, expected u32"},
      {R"({"favIndex":"1"})", "invalid type: a string, expected u32"},
      // Older exports write the mark as a boolean.
      {R"({"trashed":true})", "", [](const px::PxItem& i) { EXPECT_TRUE(i.trashed && i.trashed->is_set()); }},
      {R"({"trashed":false})", "", [](const px::PxItem& i) { EXPECT_TRUE(i.trashed && !i.trashed->is_set()); }},
      {R"({"trashed":"Y"})", "", [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.trashed->text, "Y")); }},
      {R"({"trashed":""})", "", [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.trashed->text, "")); }},
      {R"({"trashed":1})", "invalid type: a number, expected a string"},
      {R"({"overview":null,"details":null})", "",
       [](const px::PxItem& i) {
         // Null means absent for these nested records. The filesRefs rows below differ: a list
         // refuses null, and so does an entry in it.
         EXPECT_FALSE(i.overview);
         EXPECT_FALSE(i.details);
       }},
      {R"({"overview":"t"})", "invalid type: a string, expected struct PxOverview"},
      {R"({"filesRefs":null})", "invalid type: null, expected a sequence"},
      {R"({"filesRefs":[null]})", "invalid type: null, expected struct PxFileRef"},
      {R"({"filesRefs":[{"name":"a.pdf"}]})", "",
       [](const px::PxItem& i) {
         // A file reference needs none of its keys, so code that uses the uuid must be ready for
         // it to be missing.
         const px::PxFileRef& f = i.files_refs.at(0);
         EXPECT_TRUE(text_is(f.name, "a.pdf"));
         EXPECT_FALSE(f.uuid);
         EXPECT_FALSE(f.document_attributes);
       }},
      {R"({"filesRefs":[{"documentAttributes":{}},{"documentAttributes":null},["id","n",["f"]]]})", "",
       [](const px::PxItem& i) {
         // {} gives attributes that are present but empty, while null gives none at all. The third
         // entry is read by position on both levels: "id" and "n" are the uuid and the name, and
         // ["f"] is the attributes record with its file name.
         EXPECT_TRUE(i.files_refs.at(0).document_attributes && !i.files_refs.at(0).document_attributes->file_name);
         EXPECT_FALSE(i.files_refs.at(1).document_attributes);
         EXPECT_TRUE(text_is(i.files_refs.at(2).document_attributes->file_name, "f"));
       }},
      {R"({"categoryuuid":"001","CategoryUuid":"002","FAVINDEX":-1})", "",
       [](const px::PxItem& i) { EXPECT_FALSE(i.category_uuid); }},
      {R"({"x":1,"x":{"y":[1,{"z":null}]},"categoryUuid":"001"})", "",
       [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.category_uuid, "001")); }},
      {R"({"categoryUuid":"001","categoryUuid":"001"})", "duplicate field `categoryUuid`", nullptr, true},
      {R"({"catego\u0072yUuid":"001"})", "", [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.category_uuid, "001")); }},
      {"7", "invalid type: a number, expected struct PxItem"},
  };
  expect_rows(rows);
}

TEST(OnePuxRecords, Overview) {
  // The lists may be left out but not given as null, and their entries may not be null either.
  // Title and url are optional texts, yet the array form needs a place for both: ["T"] fails with
  // length 1, [null,null] passes with empty lists, and a fifth element fails.
  const Row<px::PxItem> rows[] = {
      {R"({"overview":{"title":"T","url":"https://a","urls":[{"u":"https://b"},{"url":"x"},["https://c"],[]],"tags":["a",""]}})",
       "",
       [](const px::PxItem& i) {
         const px::PxOverview& o = *i.overview;
         EXPECT_TRUE(text_is(o.title, "T"));
         EXPECT_TRUE(text_is(o.url, "https://a"));
         // The count must stop the check on failure, since the lines below index the list
         // directly.
         ASSERT_EQ(o.urls.size(), 4u);
         EXPECT_TRUE(text_is(o.urls[0].u, "https://b"));
         // The members u and url stay apart in the record; the reader does not copy one into the
         // other. Choosing between them is left to the conversion.
         EXPECT_FALSE(o.urls[1].u);
         EXPECT_TRUE(text_is(o.urls[1].url, "x"));
         // The array form fills u first, and an empty array is a valid entry with neither member
         // set.
         EXPECT_TRUE(text_is(o.urls[2].u, "https://c"));
         EXPECT_FALSE(o.urls[3].u);
         ASSERT_EQ(o.tags.size(), 2u);
         // The reader keeps an empty tag as it is. Dropping it is the work of the conversion.
         EXPECT_EQ(o.tags[1].view(), "");
       }},
      {R"({"overview":{}})", "", [](const px::PxItem& i) { EXPECT_TRUE(i.overview && i.overview->urls.empty()); }},
      {R"({"overview":{"urls":null}})", "invalid type: null, expected a sequence"},
      {R"({"overview":{"tags":null}})", "invalid type: null, expected a sequence"},
      {R"({"overview":{"tags":["a",null]}})", "invalid type: null, expected a string"},
      {R"({"overview":{"tags":["a",1]}})", "invalid type: a number, expected a string"},
      {R"({"overview":{"title":1}})", "invalid type: a number, expected a string"},
      {R"({"overview":{"title":""}})", "", [](const px::PxItem& i) { EXPECT_TRUE(text_is(i.overview->title, "")); }},
      {R"({"overview":["T"]})", "invalid length 1, expected struct PxOverview with 4 elements"},
      {R"({"overview":[null,null]})", "",
       [](const px::PxItem& i) { EXPECT_TRUE(i.overview && !i.overview->title && !i.overview->url); }},
      {R"({"overview":[null,null,[],[],0]})", "invalid length 5, expected struct PxOverview with 4 elements"},
      {R"({"overview":{"urls":[null]}})", "invalid type: null, expected struct PxOverviewUrl"},
      {R"({"overview":{"urls":[{"u":"a","u":"b"}]}})", "duplicate field `u`", nullptr, true},
  };
  expect_rows(rows);
}

TEST(OnePuxRecords, DetailsLoginFieldsAndSections) {
  // A login field written as an array needs exactly four elements: three are too few and five too
  // many, although the object form may leave keys out. A section is more lenient and accepts [],
  // because its single list can default to empty.
  const Row<px::PxDetails> rows[] = {
      {R"({"loginFields":[{"designation":"username","value":"u"}],"notesPlain":"n","sections":[]})", "",
       [](const px::PxDetails& d) {
         const px::PxLoginField& f = d.login_fields.at(0);
         EXPECT_TRUE(text_is(f.designation, "username"));
         EXPECT_TRUE(text_is(f.value, "u"));
         // Keys left out of the object form give absent members, not empty text.
         EXPECT_FALSE(f.name);
         EXPECT_FALSE(f.type);
         EXPECT_TRUE(text_is(d.notes_plain, "n"));
       }},
      {R"({"loginFields":[["password","pw","s3","P"]]})", "",
       [](const px::PxDetails& d) {
         // The positional order is designation, name, value, type. All four are texts, so a swap
         // in the record's declaration would raise no type error, and these comparisons are what
         // would notice it.
         const px::PxLoginField& f = d.login_fields.at(0);
         EXPECT_TRUE(text_is(f.designation, "password") && text_is(f.name, "pw") && text_is(f.value, "s3") &&
                     text_is(f.type, "P"));
       }},
      {R"({"loginFields":[["password","pw","s3"]]})", "invalid length 3, expected struct PxLoginField with 4 elements"},
      {R"({"loginFields":[["a","b","c","d","e"]]})", "invalid length 5, expected struct PxLoginField with 4 elements"},
      {R"({"loginFields":[null]})", "invalid type: null, expected struct PxLoginField"},
      {R"({"loginFields":null})", "invalid type: null, expected a sequence"},
      {R"({"sections":null})", "invalid type: null, expected a sequence"},
      {R"({"sections":[null]})", "invalid type: null, expected struct PxSection"},
      {R"({"sections":[{"title":"S","name":"s","fields":[{"title":"a"}]},{},[]]})", "",
       [](const px::PxDetails& d) {
         // The title and name of a section are skipped as unknown keys, so its fields are all that
         // remains. {} and [] both give a section without fields, and such sections still count in
         // the list.
         ASSERT_EQ(d.sections.size(), 3u);
         EXPECT_EQ(d.sections[0].fields.size(), 1u);
         EXPECT_TRUE(d.sections[1].fields.empty());
         EXPECT_TRUE(d.sections[2].fields.empty());
       }},
      {R"({"sections":[[[],[]]]})", "invalid length 2, expected struct PxSection with 1 element"},
      {R"({"sections":[{"fields":null}]})", "invalid type: null, expected a sequence"},
      {R"({"sections":[{"fields":[{"title":"a","title":"b"}]}]})", "duplicate field `title`", nullptr, true},
      {R"({"sections":[{"fields":[{"title":"a","Title":"b","TITLE":1}]}]})", ""},
      {R"({"sections":[{"fields":[{"value":null},{}]}]})", "",
       [](const px::PxDetails& d) {
         // A null value and a missing one end up the same, so later code has one case to handle.
         EXPECT_FALSE(d.sections[0].fields[0].value);
         EXPECT_FALSE(d.sections[0].fields[1].value);
       }},
      {R"({"notesPlain":false})", "invalid type: a boolean, expected a string"},
      // The password category's password and a document item's file.
      {R"({"password":"pw","documentAttributes":{"fileName":"a.png","documentId":"d1","decryptedSize":5}})", "",
       [](const px::PxDetails& d) {
         EXPECT_TRUE(text_is(d.password, "pw"));
         // The two lines below look inside the optional, so the check has to stop here when it is
         // empty. The decryptedSize key in the input is unknown and skipped.
         ASSERT_TRUE(d.document_attributes);
         EXPECT_TRUE(text_is(d.document_attributes->file_name, "a.png"));
         EXPECT_TRUE(text_is(d.document_attributes->document_id, "d1"));
       }},
      {R"({"documentAttributes":"a.png"})", "invalid type: a string, expected struct PxDocAttrs"},
  };
  expect_rows(rows);
}

// The row type is an optional because the value itself may be null. Null gives no PxFieldValue,
// while {} gives one with nothing set, and so does an object whose keys are all unknown.
TEST(OnePuxRecords, FieldValue) {
  using V = std::optional<px::PxFieldValue>;
  // Dates cover the full signed 64-bit range: the lowest value passes and one past the highest is
  // refused. 1.0 and 1e3 are whole numbers but fail because of how they are written. The file
  // member stores whatever JSON it is given, whether object, array, number or string, and null
  // leaves it absent. The array form may stop early, as in ["s"], but sixteen elements are one too
  // many, even if all are null.
  const Row<V> rows[] = {
      {"null", "", [](const V& v) { EXPECT_FALSE(v); }},
      {R"({"string":"abc"})", "",
       [](const V& v) {
         // Comparing the whole record also shows that no other member was set along the way.
         px::PxFieldValue expected;
         expected.string = base::SecretString("abc");
         EXPECT_TRUE(*v == expected);
       }},
      {R"({"string":null})", "", [](const V& v) { EXPECT_TRUE(v && *v == px::PxFieldValue{}); }},
      {R"({})", "", [](const V& v) { EXPECT_TRUE(v && *v == px::PxFieldValue{}); }},
      {R"({"kind":"x","v":1})", "", [](const V& v) { EXPECT_TRUE(v && *v == px::PxFieldValue{}); }},
      {R"({"concealed":"c","totp":"t"})", "",
       [](const V& v) { EXPECT_TRUE(text_is(v->concealed, "c") && text_is(v->totp, "t")); }},
      {R"({"date":1700000000,"monthYear":-202401})", "",
       [](const V& v) {
         EXPECT_EQ(v->date, 1700000000);
         // A negative month and year passes the reader, which checks the integer type and not the
         // calendar. The month range is judged later, by the conversion.
         EXPECT_EQ(v->month_year, -202401);
       }},
      {R"({"date":-9223372036854775808})", "", [](const V& v) { EXPECT_EQ(v->date, INT64_MIN); }},
      {R"({"date":9223372036854775808})", "invalid value: an integer out of range, expected i64"},
      {R"({"date":1.0})", "invalid type: a floating-point number, expected i64"},
      {R"({"date":1e3})", "invalid type: a floating-point number, expected i64"},
      {R"({"monthYear":"202401"})", "invalid type: a string, expected i64"},
      {R"({"file":{"a":[1,{"b":null}]}})", "",
       [](const V& v) { EXPECT_EQ(*v->file, base::json::parse_value(R"({"a":[1,{"b":null}]})").value()); }},
      {R"({"file":[1]})", "", [](const V& v) { EXPECT_TRUE(v->file && v->file->is_array()); }},
      {R"({"file":2.5})", "", [](const V& v) { EXPECT_TRUE(v->file && v->file->is_number()); }},
      {R"({"file":"f"})", "", [](const V& v) { EXPECT_TRUE(v->file && v->file->is_string()); }},
      {R"({"file":null})", "", [](const V& v) { EXPECT_FALSE(v->file); }},
      {R"("text")", "invalid type: a string, expected struct PxFieldValue"},
      {R"(["s"])", "", [](const V& v) { EXPECT_TRUE(text_is(v->string, "s") && !v->concealed); }},
      {R"([null,"c"])", "", [](const V& v) { EXPECT_TRUE(!v->string && text_is(v->concealed, "c")); }},
      {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 16, expected struct PxFieldValue with 15 elements"},
      {R"({"string":"a","string":"b"})", "duplicate field `string`", nullptr, true},
      {R"({"phone":5551234})", "invalid type: a number, expected a string"},
      {R"({"email":null})", "", [](const V& v) { EXPECT_FALSE(v->email); }},
      {R"({"email":{"email_address":"a@b","kind":1}})", "",
       [](const V& v) { EXPECT_TRUE(text_is(v->email->email_address, "a@b")); }},
      {R"({"email":[]})", "", [](const V& v) { EXPECT_TRUE(v->email && !v->email->email_address); }},
      {R"({"email":"a@b"})", "invalid type: a string, expected struct PxEmail"},
      {R"({"address":["1 Main St","Town"]})", "",
       [](const V& v) {
         // The array fills street and city and then stops. The members after them stay absent and
         // cause no length error.
         EXPECT_TRUE(text_is(v->address->street, "1 Main St") && text_is(v->address->city, "Town"));
         EXPECT_FALSE(v->address->state || v->address->zip || v->address->country);
       }},
      {R"({"address":{"zip":12345}})", "invalid type: a number, expected a string"},
      {R"({"address":true})", "invalid type: a boolean, expected struct PxAddress"},
      {R"({"sshKey":{"privateKey":"k","metadata":null}})", "",
       [](const V& v) { EXPECT_TRUE(text_is(v->ssh_key->private_key, "k") && !v->ssh_key->metadata); }},
      {R"({"sshKey":{"metadata":["ssh-ed25519 AAAA"]}})", "",
       [](const V& v) {
         // One metadata element is enough and lands in public_key. Fingerprint and key type stay
         // absent.
         const auto& m = *v->ssh_key->metadata;
         EXPECT_TRUE(text_is(m.public_key, "ssh-ed25519 AAAA") && !m.fingerprint && !m.key_type);
       }},
      {R"({"sshKey":{"metadata":1}})", "invalid type: a number, expected struct PxSshKeyMeta"},
      {R"({"sshKey":"k"})", "invalid type: a string, expected struct PxSshKey"},
  };
  expect_rows(rows);
}

TEST(OnePuxRecords, KeyTablesComeFromTheDescriptors) {
  // The index returned for a key is also its place in the array form: "filesRefs" is 5, which is
  // why the item rows give the list as the sixth element. Reordering the fields of the record
  // would change which arrays are accepted, and this table would show it.
  const std::string_view item_keys[] = {"categoryUuid", "overview",  "details", "favIndex",
                                        "trashed",      "filesRefs", "state"};
  for (std::size_t i = 0; i < std::size(item_keys); ++i) EXPECT_EQ(px::PxItem::field_from_str(item_keys[i]), i);
  // There are fifteen keys, the same number as in the length error for a field value. "string" and
  // "concealed" come first, which matches the rows ["s"] and [null,"c"].
  const std::string_view value_keys[] = {"string",         "concealed", "date",   "monthYear", "email",
                                         "phone",          "url",       "totp",   "file",      "creditCardNumber",
                                         "creditCardType", "menu",      "gender", "address",   "sshKey"};
  for (std::size_t i = 0; i < std::size(value_keys); ++i)
    EXPECT_EQ(px::PxFieldValue::variant_from_str(value_keys[i]), i);
  // Near misses must not be found in either table: other letter case, snake_case, a trailing blank
  // and the empty key. Matching is exact, with no trimming or folding.
  for (std::string_view other : {"", "favindex", "FavIndex", "uuid", "String", "ssh_key", "string "}) {
    EXPECT_FALSE(px::PxItem::field_from_str(other));
    EXPECT_FALSE(px::PxFieldValue::variant_from_str(other));
  }
}

TEST(OnePuxRecords, SectionFieldsAreWalkedInOrder) {
  // The two sections between "b" and "c" have no fields, one for lack of the key and one with an
  // empty list. The walk must step over both and not take the first empty section for the end.
  auto details = vault_core::import::from_text<px::PxDetails>(
      R"({"sections":[{"fields":[{"id":"a"},{"id":"b"}]},{},{"fields":[]},{"fields":[{"id":"c"}]}]})");
  ASSERT_TRUE(details);
  // The walk takes the sections over by move, so details must not be used for them afterwards.
  px::SectionFields walk{std::move(details->sections)};
  std::string ids;
  while (auto field = px::next_section_field(walk)) ids += field->id->view();
  EXPECT_EQ(ids, "abc");
  // Asking again after the end gives nothing once more, so a caller may repeat the call without
  // harm.
  EXPECT_FALSE(px::next_section_field(walk));
  // A walk without sections ends at the first call.
  px::SectionFields empty;
  EXPECT_FALSE(px::next_section_field(empty));
}

TEST(OnePuxRecords, RootFromWholeTextOnly) {
  // Blanks, tabs and line ends after the root value are accepted; other text is not, as the next
  // case shows.
  EXPECT_TRUE(px::read_root("{} \t\r\n"));
  auto trailing = px::read_root("{} x");
  ASSERT_FALSE(trailing);
  // Columns count from 1: the braces are 1 and 2, the blank is 3 and the x is 4.
  EXPECT_EQ(trailing.error().to_string(), "trailing characters at line 1 column 4");
  auto syntax = px::read_root(R"({"accounts":[{"vaults":[{"attrs":{},}]}]})");
  ASSERT_FALSE(syntax);
  // The error points at the closing brace in column 37, not at the comma before it, because the
  // comma is wrong only once no key follows.
  EXPECT_EQ(syntax.error().to_string(), "trailing comma at line 1 column 37");
  auto missing = px::read_root("{\"accounts\":[{\"vaults\":[\n  {\"items\":[]}]}]}");
  ASSERT_FALSE(missing);
  // A missing key is known only when its object closes, so the position is that of the brace
  // ending the vault: column 14 of the second line, counted from the line start with its two
  // blanks.
  EXPECT_EQ(missing.error().to_string(), "missing field `attrs` at line 2 column 14");
}

TEST(OnePuxRecords, NestingStopsAt128Levels) {
  // The root object, accounts, an account, vaults, a vault: five levels
  // before the skipped value.
  const auto root_with = [](std::size_t depth) {
    // The deep value sits under an unknown key, so it is skipped and not stored. Skipping has to
    // count levels too, or such input could nest without limit.
    return R"({"accounts":[{"vaults":[{"attrs":{},"x":)" + import_test_support::nested_arrays(depth) + "}]}]}";
  };
  // Five levels and 122 arrays make 127, the deepest nesting that is accepted.
  EXPECT_TRUE(px::read_root(root_with(122)));
  // One array more makes 128, and the reader stops there with an error instead of going deeper.
  auto deep = px::read_root(root_with(123));
  ASSERT_FALSE(deep);
  // The kind is compared and not the message, so the wording and position of this error are left
  // open.
  EXPECT_EQ(deep.error().kind, base::json::ErrorKind::recursion_limit);
}

}  // namespace import_one_pux_records_test
