// The structure scan that finds an array member's elements without parsing
// them: exact spans for plain texts, none for anything it cannot vouch for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json/member_array.hpp"

namespace json_member_array_test {

using base::json::find_member_array;

std::vector<std::string> elements_of(std::string_view text) {
  auto found = find_member_array(text, "items", 32);
  EXPECT_TRUE(found) << text;
  std::vector<std::string> out;
  if (!found) return out;
  EXPECT_EQ(text[found->open], '[');
  EXPECT_EQ(text[found->close], ']');
  for (const auto& [at, length] : found->elements) out.emplace_back(text.substr(at, length));
  return out;
}

TEST(JsonMemberArray, FindsEachElementWhateverItsStringsHold) {
  EXPECT_EQ(elements_of(R"({"a":"items","items":[ {"t":"x,]}"} ,[1,[2]],"s\"],\\" , 3 ],"b":[4,5]})"),
            (std::vector<std::string>{R"({"t":"x,]}"})", "[1,[2]]", R"("s\"],\\")", "3"}));
  EXPECT_EQ(elements_of(R"({"b":{"items":[9]},"items":[]})"), std::vector<std::string>{});
  EXPECT_EQ(elements_of("\n{ \"items\" :\t[\n1\n]\n}\n"), std::vector<std::string>{"1"});
}

TEST(JsonMemberArray, RefusesWhatItCannotVouchFor) {
  const std::vector<std::string_view> refused = {
      R"({"other":[1]})",                // no such member
      R"({"o":{"items":[1]}})",          // not at the top level
      R"([{"items":[1]}])",              // the top level is not an object
      R"({"items":{"a":1}})",            // not an array
      R"({"items":"[1]"})",              // a string holding brackets
      R"({"it\u0065ms":[1]})",           // the key written with an escape
      R"({"items":[1],"items":[2]})",    // twice
      R"({"items":[1,]})",               // an empty element
      R"({"items":[,1]})",               //
      R"({"items":[1,,2]})",             //
      R"({"items":[1})",                 // brackets that do not pair
      R"({"items":[1]]})",               //
      R"({"items":[1])",                 // never closed
      R"({"items":["open]})",            // a string that never ends
      R"({"items":[[[[[[[[1]]]]]]]]})",  // deeper than allowed here
  };
  for (std::string_view text : refused) EXPECT_FALSE(find_member_array(text, "items", 8)) << text;
}

}  // namespace json_member_array_test
