// The reader options for peers' texts, and the optional fields whose array
// element is still needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/json/codec.hpp"

namespace json_read_options_test {

struct Pair {
  std::uint32_t count = 0;
  std::optional<std::string> note;   // its element is needed in the array form
  std::optional<std::string> extra;  // may be left off the array's end
};

struct Float {
  // The default is not zero, so a field left unread could not pass for the -0 that the test looks
  // for.
  double value = 1;
};

}  // namespace json_read_options_test

namespace base::json {
template <>
struct Record<json_read_options_test::Pair> {
  using R = json_read_options_test::Pair;
  static constexpr std::string_view name = "Pair";
  // The tuple's order is the order of the array form: count, note, extra. A nullable key may be
  // absent from an object, but its array element may not, so [1] fails while {"count":1} reads.
  static constexpr auto fields =
      std::make_tuple(required("count", &R::count), nullable("note", &R::note), optional("extra", &R::extra));
};
template <>
struct Record<json_read_options_test::Float> {
  using R = json_read_options_test::Float;
  static constexpr std::string_view name = "Float";
  static constexpr auto fields = std::make_tuple(required("value", &R::value));
};
}  // namespace base::json

namespace json_read_options_test {

namespace j = base::json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// With the option set, -0 counts as a floating-point token, so an integer field refuses it by type
// and a double field keeps the sign. A plain 0 still reads as an integer.
TEST(JsonReadOptions, MinusZeroIsAFloatOnlyWhenAsked) {
  EXPECT_TRUE(j::read<Pair>(R"({"count":-0})"));
  const j::ReadOptions options{.minus_zero_is_float = true};
  auto refused = j::read<Pair>(R"({"count":-0})", options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, j::ErrorKind::invalid_type);
  auto as_float = j::read<Float>(R"({"value":-0})", options);
  ASSERT_TRUE(as_float);
  EXPECT_TRUE(std::signbit(as_float->value));
  EXPECT_TRUE(j::read<Pair>(R"({"count":0})", options));
}

TEST(JsonReadOptions, SkippedValuesNestWithoutLimitOnlyWhenAsked) {
  // No field of Pair is called "other", so its 200 nested arrays are skipped and not stored, which
  // is the case the option lifts the limit for.
  const std::string deep_unknown = R"({"count":1,"other":)" + nested(200) + "}";
  auto limited = j::read<Pair>(deep_unknown);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().kind, j::ErrorKind::recursion_limit);
  const j::ReadOptions options{.unlimited_skipped_nesting = true};
  EXPECT_TRUE(j::read<Pair>(deep_unknown, options));
  // A value read into a field keeps the limit, also after a deep skip.
  auto deep_known = j::read<j::Value>(nested(200), options);
  ASSERT_FALSE(deep_known);
  EXPECT_EQ(deep_known.error().kind, j::ErrorKind::recursion_limit);
  const std::string skip_then_deep = R"([{"x":)" + nested(200) + "}," + nested(130) + "]";
  auto after = j::read<j::Value>(skip_then_deep, options);
  EXPECT_FALSE(after);
}

TEST(JsonReadOptions, NullableFieldsNeedTheirArrayElement) {
  struct Case {
    std::string_view text;
    bool accepted;
    std::string_view error;
  };
  // The message speaks of all three elements although two would do, and column 3 is the closing
  // bracket, where the array turns out to be too short.
  const Case cases[] = {
      {R"([1])", false, "invalid length 1, expected struct Pair with 3 elements at line 1 column 3"},
      {R"([1,null])", true, ""},
      {R"([1,"n"])", true, ""},
      {R"([1,null,"e"])", true, ""},
      {R"({"count":1})", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto read = j::read<Pair>(c.text);
    ASSERT_EQ(read.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(read.error().to_string(), c.error);
    }
  }
}

}  // namespace json_read_options_test
