/*
 * Checks the tree form of JSON, j::Value, from parsing through editing to conversion. Most tests
 * parse a literal with parse_value, look into the tree through find, if_object or if_array, and
 * compare with expected keys, kinds or error messages. Records cross over with to_value and
 * from_value, and write_value turns a tree back into text to show that number kinds and keys
 * survived.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/json_test_records.hpp"

namespace json_value_test {

using namespace json_test;

TEST(JsonValue, KeysIterateInByteOrderAndTheLastDuplicateWins) {
  // Six members leave five keys, since the later "b":4 replaces "b":1. Byte order puts B (0x42)
  // before b (0x62), and the escaped letter, stored as the bytes C3 A9, after all ASCII keys.
  auto v = j::parse_value(R"({"password":"p","notes":"n","b":1,"B":2,"\u00e9":3,"b":4})").value();
  std::vector<std::string> keys;
  for (const auto& m : *v.if_object()) keys.emplace_back(m.key.view());
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "b", "notes", "password", "\xC3\xA9"}));
  EXPECT_EQ(*v.find("b"), j::Value(4));
  // Records in value form iterate the same way, whatever their field order.
  LoginBody login;
  login.password = std::string_view("p");
  auto value = j::to_value(login);
  keys.clear();
  for (const auto& m : *value.if_object()) keys.emplace_back(m.key.view());
  EXPECT_EQ(keys, (std::vector<std::string>{"notes", "password", "totp", "urls", "username"}));
}

TEST(JsonValue, SignedAndUnsignedKeptApartButEqualByValue) {
  // Here 5 reads as unsigned, -5 as signed and 5.0 as floating; the two long integers are the
  // outer limits of the 64-bit kinds.
  auto v = j::parse_value("[5,-5,5.0,18446744073709551615,-9223372036854775808,1e-400]").value();
  const auto& a = *v.if_array();
  EXPECT_EQ(a[0].type(), j::ValueType::unsigned_integer);
  EXPECT_EQ(a[1].type(), j::ValueType::signed_integer);
  EXPECT_EQ(a[2].type(), j::ValueType::floating);
  EXPECT_EQ(*a[3].if_unsigned(), UINT64_MAX);
  EXPECT_EQ(*a[4].if_signed(), INT64_MIN);
  EXPECT_EQ(*a[5].if_double(), 0.0);  // below the smallest double
  // Overflow and underflow differ: 1e400 is refused, while 1e-400 above became 0.0.
  EXPECT_EQ(j::parse_value("[1e400]").error().message, "number out of range");
  EXPECT_EQ(j::parse_value("-12e999999999999").error().message, "number out of range");

  EXPECT_EQ(j::Value(std::int64_t{5}), j::Value(std::uint64_t{5}));
  EXPECT_EQ(j::Value(std::int64_t{5}), j::Value(5.0));
  EXPECT_EQ(a[0], a[2]);
  // Converting -1 to unsigned gives UINT64_MAX, so a comparison that merely cast one side would
  // call these equal.
  EXPECT_NE(j::Value(std::int64_t{-1}), j::Value(std::uint64_t{UINT64_MAX}));
  // 2^53 + 1 is not a double: no rounding makes it equal to 2^53.
  EXPECT_NE(j::Value(std::uint64_t{(1ull << 53) + 1}), j::Value(9007199254740992.0));
  EXPECT_NE(j::Value(1), j::Value(true));
  EXPECT_NE(j::Value("1"), j::Value(1));
  // Kinds survive writing.
  EXPECT_EQ(j::write_value(v).view(), "[5,-5,5.0,18446744073709551615,-9223372036854775808,0.0]");
}

TEST(JsonValue, RecordsReadFromValuesLikeFromText) {
  auto value = j::parse_value(R"({"small":300,"text":"t"})").value();
  EXPECT_EQ(j::from_value<Sample>(value).error().message, "invalid value: an integer out of range, expected u8");
  // The parser gives 200 as unsigned; the signed kind must fit the u8 field as well.
  value.if_object()->insert_or_assign("small", j::Value(std::int64_t{200}));
  auto s = j::from_value<Sample>(value);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->small, 200);
  value.if_object()->insert_or_assign("small", j::Value(200.0));
  EXPECT_EQ(j::from_value<Sample>(value).error().message, "invalid type: a floating-point number, expected u8");
  // A valid number goes back in first, so that the missing text is the one error left to report.
  value.if_object()->insert_or_assign("small", j::Value(std::uint64_t{0}));
  value.if_object()->erase("text");
  EXPECT_EQ(j::from_value<Sample>(value).error().message, "missing field `text`");
  // Positional form in value form.
  auto entry = j::from_value<UrlEntry>(j::parse_value(R"(["u","host",1])").value());
  EXPECT_EQ(entry.error().message, "invalid length 3, expected struct LoginUrl with 2 elements");
}

TEST(JsonValue, ObjectEditing) {
  j::Object o;
  o["z"] = j::Value(1);
  o.insert_or_assign("a", j::Value("x"));
  o.insert_or_assign("z", j::Value(2));
  EXPECT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()->key.view(), "a");
  EXPECT_EQ(*o.find("z"), j::Value(2));
  EXPECT_TRUE(o.erase("a"));
  EXPECT_FALSE(o.erase("a"));
  EXPECT_FALSE(o.contains("a"));
  auto copy = o;
  EXPECT_EQ(j::Value(copy), j::Value(o));
}

TEST(JsonValue, WipeStringsEmptiesEveryStringButKeepsKeys) {
  auto v = j::parse_value(R"({"a":["s1",{"b":"s2"}],"n":3})").value();
  // Strings inside nested arrays and objects are emptied too, and the number stays.
  j::wipe_strings(v);
  EXPECT_EQ(j::write_value(v).view(), R"({"a":["",{"b":""}],"n":3})");
}

}  // namespace json_value_test
