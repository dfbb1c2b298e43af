#include <gtest/gtest.h>

#include <string>

#include "vault_core/import/bitwarden/records.hpp"
#include "vault_core/tests/import_test_support.hpp"

namespace import_bitwarden_records_test {

namespace bw = vault_core::import::bitwarden;
using import_test_support::expect_rows;
using import_test_support::Row;

bool text_is(const bw::Text& t, std::string_view expected) { return t && t->view() == expected; }

TEST(BitwardenRecords, Export) {
  const Row<bw::BwExport> rows[] = {
      {R"({"encrypted":false,"folders":[{"id":"f1","name":"Work"}],"items":[]})", "",
       [](const bw::BwExport& e) {
         ASSERT_EQ(e.folders.size(), 1u);
         EXPECT_TRUE(text_is(e.folders[0].id, "f1") && text_is(e.folders[0].name, "Work"));
       }},
      {R"({})", "", [](const bw::BwExport& e) { EXPECT_TRUE(e.folders.empty() && e.items.empty()); }},
      {R"([[{"id":"f"}],[{}]])", "", [](const bw::BwExport& e) { EXPECT_EQ(e.items.size(), 1u); }},
      {R"([[]])", ""},
      {R"([[],[],[],null,null,0])", "invalid length 6, expected struct BwExport with 5 elements"},
      {R"({"items":{}})", "invalid type: an object, expected a sequence"},
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"folders":null})", "invalid type: null, expected a sequence"},
      {R"({"items":[null]})", "invalid type: null, expected struct BwItem"},
      {R"({"folders":[{"id":null,"name":7}]})", "invalid type: a number, expected a string"},
      {R"({"items":[],"items":[]})", "duplicate field `items`", nullptr, true},
  };
  expect_rows(rows);
}

TEST(BitwardenRecords, Item) {
  const Row<bw::BwItem> rows[] = {
      {R"({})", "", [](const bw::BwItem& i) { EXPECT_TRUE(i == bw::BwItem{}); }},
      {R"({"type":1,"name":"n","notes":"x","favorite":true,"folderId":"f"})", "",
       [](const bw::BwItem& i) {
         EXPECT_EQ(i.type, 1u);
         EXPECT_EQ(i.favorite, true);
         EXPECT_TRUE(text_is(i.folder_id, "f"));
       }},
      {R"({"type":4294967295})", "", [](const bw::BwItem& i) { EXPECT_EQ(i.type, 4294967295u); }},
      {R"({"type":"1"})", "invalid type: a string, expected u32"},
      {R"({"type":-1})", "invalid value: an integer out of range, expected u32"},
      {R"({"type":1.5})", "invalid type: a floating-point number, expected u32"},
      {R"({"type":1e0})", "invalid type: a floating-point number, expected u32"},
      {R"({"type":4294967296})", "invalid value: an integer out of range, expected u32"},
      {R"({"favorite":"true"})", "invalid type: a string, expected a boolean"},
      {R"({"favorite":1})", "invalid type: a number, expected a boolean"},
      {R"({"favorite":null})", "", [](const bw::BwItem& i) { EXPECT_FALSE(i.favorite); }},
      {R"({"login":null,"card":null,"identity":null,"secureNote":null,"folderId":null})", "",
       [](const bw::BwItem& i) { EXPECT_TRUE(i == bw::BwItem{}); }},
      {R"({"login":"x"})", "invalid type: a string, expected struct BwLogin"},
      {R"({"card":5})", "invalid type: a number, expected struct BwCard"},
      {R"({"identity":true})", "invalid type: a boolean, expected struct BwIdentity"},
      {R"({"secureNote":{"type":0}})", "", [](const bw::BwItem& i) { EXPECT_TRUE(i.secure_note); }},
      {R"({"secureNote":3})", "", [](const bw::BwItem& i) { EXPECT_TRUE(i.secure_note); }},
      {R"({"fields":null})", "", [](const bw::BwItem& i) { EXPECT_FALSE(i.fields); }},
      {R"({"fields":{}})", "invalid type: an object, expected a sequence"},
      {R"({"folderid":"a","FolderId":"b"})", "", [](const bw::BwItem& i) { EXPECT_FALSE(i.folder_id); }},
      {R"({"name":"a","name":"a"})", "duplicate field `name`", nullptr, true},
      {R"({"revisionDate":1,"revisionDate":{"a":[[[{}]]]},"name":"n"})", "",
       [](const bw::BwItem& i) { EXPECT_TRUE(text_is(i.name, "n")); }},
      {R"({"name":"n","type":2})", "", [](const bw::BwItem& i) { EXPECT_EQ(i.type, 2u); }},
      {R"({"type":2,"name":"n"})", "", [](const bw::BwItem& i) { EXPECT_TRUE(text_is(i.name, "n")); }},
      {R"([2,"n"])", "", [](const bw::BwItem& i) { EXPECT_EQ(i.type, 2u); }},
  };
  expect_rows(rows);
}

TEST(BitwardenRecords, LoginAndUris) {
  const Row<bw::BwLogin> rows[] = {
      {R"({"username":"u","password":"p","totp":"t"})", "",
       [](const bw::BwLogin& l) { EXPECT_TRUE(text_is(l.password, "p") && l.uris.empty()); }},
      {R"({"uris":[{"uri":"a","match":3}]})", "",
       [](const bw::BwLogin& l) {
         ASSERT_EQ(l.uris.size(), 1u);
         EXPECT_TRUE(text_is(l.uris[0].uri, "a"));
       }},
      {R"({"uris":[{"match":0},{"uri":null}]})", "",
       [](const bw::BwLogin& l) { EXPECT_TRUE(l.uris.size() == 2 && !l.uris[0].uri && !l.uris[1].uri); }},
      {R"({"uris":null})", "invalid type: null, expected a sequence"},
      {R"({"uris":[null]})", "invalid type: null, expected struct BwUri"},
      {R"({"uris":[{"uri":"a","uri":"b"}]})", "duplicate field `uri`", nullptr, true},
      {R"({"uris":[[]]})", "invalid length 0, expected struct BwUri with 2 elements"},
      {R"({"uris":[["a"]]})", "", [](const bw::BwLogin& l) { EXPECT_TRUE(text_is(l.uris.at(0).uri, "a")); }},
      {R"({"uris":[["a",3]]})", "", [](const bw::BwLogin& l) { EXPECT_EQ(l.uris.at(0).match, 3u); }},
      {R"({"uris":[{"uri":"a","match":"3"}]})", "invalid type: a string, expected u32"},
      {R"({"password":12})", "invalid type: a number, expected a string"},
  };
  expect_rows(rows);
}

TEST(BitwardenRecords, CardIdentityAndFields) {
  const Row<bw::BwItem> rows[] = {
      {R"({"card":{}})", "", [](const bw::BwItem& i) { EXPECT_TRUE(i.card && *i.card == bw::BwCard{}); }},
      {R"({"card":{"expMonth":"07","expYear":"29"}})", "",
       [](const bw::BwItem& i) { EXPECT_TRUE(text_is(i.card->exp_month, "07") && text_is(i.card->exp_year, "29")); }},
      {R"({"card":{"expMonth":7}})", "invalid type: a number, expected a string"},
      {R"({"card":["Holder",null,null,null,null,null]})", "",
       [](const bw::BwItem& i) { EXPECT_TRUE(text_is(i.card->cardholder_name, "Holder") && !i.card->number); }},
      {R"({"card":["H","4111","visa","01","30","123"]})", "",
       [](const bw::BwItem& i) {
         EXPECT_TRUE(text_is(i.card->number, "4111") && text_is(i.card->brand, "visa") && text_is(i.card->code, "123"));
       }},
      {R"({"card":["Holder",null,null,null,null]})", "invalid length 5, expected struct BwCard with 6 elements"},
      {R"({"card":[null,null,null,null,null,null,null]})", "invalid length 7, expected struct BwCard with 6 elements"},
      {R"({"card":{"code":"1","code":"1"}})", "duplicate field `code`", nullptr, true},
      {R"({"identity":{"firstName":"A","postalCode":"1","passportNumber":"X"}})", "",
       [](const bw::BwItem& i) { EXPECT_TRUE(text_is(i.identity->postal_code, "1")); }},
      {R"({"identity":["F","L","e@x","555","a1","a2","a3","C","S","P","CO"]})", "",
       [](const bw::BwItem& i) {
         const bw::BwIdentity& id = *i.identity;
         EXPECT_TRUE(text_is(id.email, "e@x") && text_is(id.phone, "555") && text_is(id.address1, "a1") &&
                     text_is(id.country, "CO"));
       }},
      {R"({"identity":["F","L"]})", "invalid length 2, expected struct BwIdentity with 18 elements"},
      {R"({"fields":[{"name":"Level","value":"Gold","type":1}]})", "",
       [](const bw::BwItem& i) {
         ASSERT_EQ(i.fields->size(), 1u);
         EXPECT_TRUE(text_is((*i.fields)[0].name, "Level") && text_is((*i.fields)[0].value, "Gold"));
         EXPECT_EQ((*i.fields)[0].type, 1u);
       }},
      {R"({"fields":[{"type":null}]})", "", [](const bw::BwItem& i) { EXPECT_FALSE(i.fields->at(0).type); }},
      {R"({"fields":[{"type":"1"}]})", "invalid type: a string, expected u32"},
      {R"({"fields":[{"type":-2}]})", "invalid value: an integer out of range, expected u32"},
      {R"({"fields":[{"type":0.5}]})", "invalid type: a floating-point number, expected u32"},
      {R"({"fields":[null]})", "invalid type: null, expected struct BwField"},
      {R"({"fields":[["n","v"]]})", "invalid length 2, expected struct BwField with 3 elements"},
      {R"({"fields":[["n","v",0]]})", "", [](const bw::BwItem& i) { EXPECT_EQ(i.fields->at(0).type, 0u); }},
  };
  expect_rows(rows);
}

TEST(BitwardenRecords, ErrorTextsWithPositions) {
  auto quoted = bw::read_export("{\"items\":[\n  {\"type\":\"1\"}]}");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().to_string(), "invalid type: a string, expected u32 at line 2 column 11");
  auto dup = bw::read_export(R"({"items":[{"login":{"uris":[{"uri":"a","uri":"b"}]}}]})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "duplicate field `uri` at line 1 column 40");
  for (std::string_view bad : {R"({"items":[{"name" "x"}]})", R"({"items":[{"name":"x",}]})", R"({"items":[{"name":"x)",
                               R"({"items":[{"name":)"}) {
    SCOPED_TRACE(std::string(bad));
    auto r = bw::read_export(bad);
    ASSERT_FALSE(r);
    EXPECT_GT(r.error().line, 0u);
  }
}

TEST(BitwardenRecords, NestingStopsAt128Levels) {
  // The export object, "items" and an item: three levels before the value.
  const auto export_with = [](std::size_t depth) {
    return R"({"items":[{"secureNote":)" + import_test_support::nested_arrays(depth - 3) + "}]}";
  };
  EXPECT_TRUE(bw::read_export(export_with(127)));
  auto deep = bw::read_export(export_with(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, base::json::ErrorKind::recursion_limit);
}

TEST(BitwardenRecords, ListReadersLeaveTheReaderBehindTheArray) {
  const std::string text = R"({"folders":[{"id":"f"}],"items":[{"name":"a"},{"name":"b"}],"x":1})";
  base::json::TextSource source(text);
  ASSERT_TRUE(source.begin_object());
  base::SecretString key;
  std::size_t items = 0;
  std::size_t folders = 0;
  while (source.next_key(key).value()) {
    if (key.view() == "items") {
      auto r = bw::read_items(source);
      ASSERT_TRUE(r);
      items = r->size();
    } else if (key.view() == "folders") {
      auto r = bw::read_folders(source);
      ASSERT_TRUE(r);
      folders = r->size();
    } else {
      ASSERT_TRUE(source.skip());
    }
  }
  EXPECT_TRUE(source.finish());
  EXPECT_EQ(items, 2u);
  EXPECT_EQ(folders, 1u);
}

}  // namespace import_bitwarden_records_test
