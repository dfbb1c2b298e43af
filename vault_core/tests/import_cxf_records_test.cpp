/*
 * JSON texts are read into the Credential Exchange record types and checked for either the record
 * that comes out or the exact error text. The tables pass through one helper that hands every row
 * to the shared row check, together with the depth limit of this format. A row with an empty error
 * text expects success, and its callback, where there is one, then looks into the record. The last
 * two tests call the readers directly, because they are about the position in an error and about
 * which depth limit applies.
 */
#include <gtest/gtest.h>

#include <string>

#include "vault_core/import/cxf/records.hpp"
#include "vault_core/tests/import_test_support.hpp"

namespace import_cxf_records_test {

namespace cx = vault_core::import::cxf;
using import_test_support::expect_row;
using import_test_support::Row;

// An absent text matches nothing, not even an empty expected string, so a row can tell a null or
// missing key from "". The test of t has to come first because the second half dereferences it.
bool text_is(const cx::Text& t, std::string_view expected) { return t && t->view() == expected; }

// T is deduced from the row type and decides which record the JSON is read as; N is deduced from
// the array, so a table can grow without a count to keep in step.
template <class T, std::size_t N>
void expect_cxf_rows(const Row<T> (&rows)[N]) {
  for (const Row<T>& row : rows) expect_row(row, cx::max_depth);
}

TEST(CxfRecords, ExportAndItem) {
  // A record may also be written as an array of its members in order, and the list of items is the
  // first member of an export. So in [[{"title":"a"}]] the outer array is the export and the inner
  // one its items, while [{"title":"a"}] puts an object where that list belongs and fails.
  const Row<cx::CxfExport> exports[] = {
      {R"({"version":1,"items":[]})", "", [](const cx::CxfExport& e) { EXPECT_TRUE(e.items.empty()); }},
      {R"({})", ""},
      {R"([[{"title":"a"}]])", "", [](const cx::CxfExport& e) { EXPECT_EQ(e.items.at(0).title.view(), "a"); }},
      // A bare array of items is not a document.
      {R"([{"title":"a"}])", "invalid type: an object, expected a sequence"},
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"items":{}})", "invalid type: an object, expected a sequence"},
      {R"({"items":[null]})", "invalid type: null, expected struct CxfItem"},
  };
  expect_cxf_rows(exports);
  // Null is accepted where a member is optional (subtitle, card, wifi, api_key, ssh_key) and reads
  // as absent. For title, favorite, tags, urls, passkeys and fields it is an error, though leaving
  // the key out is fine. Keys match exactly: userName, apiKey and Title are unknown and skipped
  // whatever they hold. An unknown key may even repeat, as x does, but a known one may not.
  const Row<cx::CxfItem> items[] = {
      {R"({})", "", [](const cx::CxfItem& i) { EXPECT_TRUE(i == cx::CxfItem{}); }},
      {R"({"title":null})", "invalid type: null, expected a string"},
      {R"({"favorite":null})", "invalid type: null, expected a boolean"},
      {R"({"favorite":1})", "invalid type: a number, expected a boolean"},
      {R"({"favorite":true,"subtitle":null,"username":"u","password":"p","totp":"t","notes":"n"})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(i.favorite && !i.subtitle && text_is(i.totp, "t")); }},
      {R"({"tags":["a",null]})", "invalid type: null, expected a string"},
      {R"({"tags":null})", "invalid type: null, expected a sequence"},
      {R"({"urls":[1]})", "invalid type: a number, expected a string"},
      {R"({"urls":["https://a","https://b"]})", "", [](const cx::CxfItem& i) { EXPECT_EQ(i.urls.size(), 2u); }},
      {R"({"card":null,"wifi":null,"api_key":null,"ssh_key":null})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(i == cx::CxfItem{}); }},
      {R"({"passkeys":null})", "invalid type: null, expected a sequence"},
      {R"({"fields":null})", "invalid type: null, expected a sequence"},
      {R"({"card":{"number":"4111"}})", "",
       [](const cx::CxfItem& i) {
         // The whole card is compared, not just its number, so that members the input does not
         // name are held to their defaults too.
         cx::CxfCard expected;
         expected.number = base::SecretString("4111");
         EXPECT_TRUE(i.card == expected);
       }},
      {R"({"card":"4111"})", "invalid type: a string, expected struct CxfCard"},
      {R"({"api_key":{"key":"k","user_name":"u","key_type":"bearer","url":"https://a","expiry":"2030"}})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(text_is(i.api_key->key_type, "bearer")); }},
      {R"({"api_key":[1]})", "invalid type: a number, expected a string"},
      {R"({"ssh_key":{"private_key":"-----BEGIN","comment":"c"}})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(text_is(i.ssh_key->comment, "c") && !i.ssh_key->key_type); }},
      {R"({"ssh_key":true})", "invalid type: a boolean, expected struct CxfSshKey"},
      {R"({"fields":[{"label":"L"},{"value":"v","concealed":true}]})", "",
       [](const cx::CxfItem& i) {
         // The first field has only a label: a missing concealed reads as false and a missing
         // value as an empty text. The rows below show that null does not get the same treatment.
         EXPECT_FALSE(i.fields.at(0).concealed);
         EXPECT_EQ(i.fields.at(0).value.view(), "");
         EXPECT_TRUE(i.fields.at(1).concealed);
       }},
      {R"({"fields":[{"concealed":null}]})", "invalid type: null, expected a boolean"},
      {R"({"fields":[{"label":null}]})", "invalid type: null, expected a string"},
      {R"({"fields":[5]})", "invalid type: a number, expected struct CxfField"},
      {R"({"userName":"u","apiKey":{"key":1},"Title":2})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(i == cx::CxfItem{}); }},
      {R"({"title":"a","title":"a"})", "duplicate field `title`", nullptr, true},
      {R"({"card":{"pin":"1","pin":"2"}})", "duplicate field `pin`", nullptr, true},
      {R"({"x":1,"x":2,"x":[{"y":{}}]})", ""},
  };
  expect_cxf_rows(items);
}

TEST(CxfRecords, PasskeysAndWifi) {
  // A passkey must have its rp_id, credential_id and algorithm, though an empty string counts as
  // given. The algorithm is a 32-bit integer: -2147483648 is the lowest accepted value, 2147483648
  // is one too high, and -7.0 and "-7" fail by type. In array form a passkey needs exactly six
  // elements, whereas a wifi record may leave out its last one, hidden, which is then false.
  const Row<cx::CxfItem> rows[] = {
      {R"({"passkeys":[{"rp_id":"a.example","credential_id":"Y3I","private_key":"cGs","algorithm":-7}]})", "",
       [](const cx::CxfItem& i) {
         const cx::CxfPasskey& p = i.passkeys.at(0);
         EXPECT_EQ(p.rp_id.view(), "a.example");
         // The user name and user handle may be missing and then read as empty texts.
         EXPECT_EQ(p.user_name.view(), "");
         EXPECT_EQ(p.user_handle.view(), "");
         EXPECT_EQ(p.algorithm, -7);
       }},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"","private_key":"","algorithm":-8}]})", "",
       [](const cx::CxfItem& i) { EXPECT_EQ(i.passkeys.at(0).credential_id.view(), ""); }},
      {R"({"passkeys":[]})", ""},
      {R"({"passkeys":[{"rp_id":"r","user_name":null,"credential_id":"c","private_key":"k","algorithm":-7}]})",
       "invalid type: null, expected a string"},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k","algorithm":2147483648}]})",
       "invalid value: an integer out of range, expected i32"},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k","algorithm":-2147483648}]})", "",
       [](const cx::CxfItem& i) { EXPECT_EQ(i.passkeys.at(0).algorithm, INT32_MIN); }},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k","algorithm":-7.0}]})",
       "invalid type: a floating-point number, expected i32"},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k","algorithm":"-7"}]})",
       "invalid type: a string, expected i32"},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k","algorithm":null}]})",
       "invalid type: null, expected i32"},
      {R"({"passkeys":[{"user_name":"u","algorithm":-7}]})", "missing field `rp_id`"},
      {R"({"passkeys":[{"rp_id":"r","algorithm":-7}]})", "missing field `credential_id`"},
      {R"({"passkeys":[{"rp_id":"r","credential_id":"c","private_key":"k"}]})", "missing field `algorithm`"},
      {R"({"passkeys":[{"rp_id":"r","rp_id":"r","credential_id":"c","private_key":"k","algorithm":-7}]})",
       "duplicate field `rp_id`", nullptr, true},
      {R"({"passkeys":[["r","u","h","c","k",-7]]})", "",
       [](const cx::CxfItem& i) { EXPECT_EQ(i.passkeys.at(0).user_handle.view(), "h"); }},
      {R"({"passkeys":[["r","u","h","c","k"]]})", "invalid length 5, expected struct CxfPasskey with 6 elements"},
      {R"({"passkeys":[["r","u","h","c","k",-7,0]]})", "invalid length 7, expected struct CxfPasskey with 6 elements"},
      {R"({"passkeys":[null]})", "invalid type: null, expected struct CxfPasskey"},
      {R"({"wifi":{"ssid":null,"password":"p","note":"x"}})", "",
       [](const cx::CxfItem& i) { EXPECT_TRUE(!i.wifi->ssid && text_is(i.wifi->password, "p") && !i.wifi->hidden); }},
      {R"({"wifi":{"hidden":null}})", "invalid type: null, expected a boolean"},
      {R"({"wifi":{"hidden":"yes"}})", "invalid type: a string, expected a boolean"},
      {R"({"wifi":["n","p","wpa2"]})", "", [](const cx::CxfItem& i) { EXPECT_FALSE(i.wifi->hidden); }},
      {R"({"wifi":["n","p","wpa2",true]})", "", [](const cx::CxfItem& i) { EXPECT_TRUE(i.wifi->hidden); }},
      {R"({"wifi":["n","p"]})", "invalid length 2, expected struct CxfWifi with 4 elements"},
      {R"({"wifi":["n","p","w",false,1]})", "invalid length 5, expected struct CxfWifi with 4 elements"},
      {R"({"wifi":3})", "invalid type: a number, expected struct CxfWifi"},
      {R"({"wifi":{"ssid":"a","ssid":"a"}})", "duplicate field `ssid`", nullptr, true},
  };
  expect_cxf_rows(rows);
}

TEST(CxfRecords, MissingPasskeyKeysNameRpIdFirst) {
  auto r = cx::read_export("{\"items\":[{\"passkeys\":[\n{\"user_name\":\"u\"}]}]}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "missing field `rp_id` at line 2 column 17");
}

// The document nests 128 levels and no more; every other format stops at 127.
TEST(CxfRecords, DocumentsNestOneLevelDeeper) {
  // The document object, "items", an item: three levels before the value.
  const auto document = [](std::size_t depth) {
    // For a depth of 128 this nests 125 arrays inside the three outer levels. The item has no
    // member x, so the test also shows that a skipped value counts towards the limit.
    return R"({"items":[{"x":)" + import_test_support::nested_arrays(depth - 3) + "}]}";
  };
  EXPECT_TRUE(cx::read_export(document(128)));
  auto deep = cx::read_export(document(129));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, base::json::ErrorKind::recursion_limit);
  base::json::Value value;
  const std::string at_128 = document(128);
  // The limit is given twice, once for reading the text into a value and once for turning the
  // value into records. The same value passes with max_depth and fails with the default limit, so
  // neither step can rely on the other.
  ASSERT_TRUE(base::json::TextSource(at_128, cx::max_depth).read_value(value));
  EXPECT_TRUE(vault_core::import::from_value<cx::CxfExport>(value, cx::max_depth));
  EXPECT_EQ(vault_core::import::from_value<cx::CxfExport>(value).error().kind, base::json::ErrorKind::recursion_limit);
  // This source is made without a depth and so has the default limit. The object is opened and its
  // first key taken because read_items starts at the value of "items". It keeps to the limit of
  // the source it is given, so a caller must make the source with max_depth to accept 128 levels.
  base::json::TextSource items_only(at_128);
  ASSERT_TRUE(items_only.begin_object());
  base::SecretString key;
  ASSERT_TRUE(items_only.next_key(key).value());
  EXPECT_EQ(cx::read_items(items_only).error().kind, base::json::ErrorKind::recursion_limit);
}

}  // namespace import_cxf_records_test
