// nlohmann/json as an independent judge of what we read and write.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

#include "base/json/json.hpp"

namespace json_oracle_test {

namespace j = base::json;
using nlohmann::json;

// Random valid UTF-8 text with controls, quotes, backslashes and non-ASCII.
std::string random_text(std::mt19937_64& rng) {
  // Each piece is a complete UTF-8 sequence, so pieces joined in any order stay valid text. A
  // character split over two entries would break that and hand the writer text that is not valid
  // JSON content.
  static constexpr std::string_view pieces[] = {"a",
                                                "Z",
                                                "0",
                                                " ",
                                                "\"",
                                                "\\",
                                                "/",
                                                "\n",
                                                "\t",
                                                "\x01",
                                                "\x1f",
                                                "\x7f",
                                                "\xC3\xA9",
                                                "\xE2\x82\xAC",
                                                "\xF0\x9F\x98\x80",
                                                "key",
                                                "\r\b\f"};
  std::string s;
  const std::size_t n = rng() % 8;
  for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
  return s;
}

// A random document; `floats` adds doubles (whose text forms may differ).
j::Value random_value(std::mt19937_64& rng, int depth, bool floats) {
  // Past depth 4 the choice is limited to 0 through 5, the scalars, which ends the recursion:
  // arrays and objects appear at depths 0 to 4, and the deepest of them hold scalars at depth 5.
  const int choice = static_cast<int>(rng() % (depth > 4 ? 6 : 8));
  switch (choice) {
    case 0: return j::Value();
    case 1: return j::Value(rng() % 2 == 0);
    // The random shift of 0 to 63 bits spreads the magnitudes; without it nearly all numbers would
    // be 19 or 20 digits long.
    case 2: return j::Value(static_cast<std::uint64_t>(rng() >> (rng() % 64)));
    // A shift of at least 1 leaves at most 2^63-1, so neither the cast nor the negation overflows.
    // That largest draw gives -(2^63-1)-1, the smallest int64, and a draw of 0 gives -1, so the
    // result is negative in every case.
    case 3: return j::Value(-static_cast<std::int64_t>(rng() >> (1 + rng() % 63)) - 1);
    case 4: return j::Value(std::string_view(random_text(rng)));
    case 5:
      // The draw minus 50000.5 ends in .5 and is never zero. Scaling by 2^-20 to 2^19 is exact,
      // and a power of 1 or more makes the number whole: -50000.5 times 2 is -100001, which must
      // still be written as a float for same() to accept it.
      if (floats)
        return j::Value(std::ldexp(static_cast<double>(rng() % 100000) - 50000.5, static_cast<int>(rng() % 40) - 20));
      return j::Value(std::uint64_t{0});
    case 6: {
      j::Array a;
      const std::size_t n = rng() % 5;
      for (std::size_t i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1, floats));
      return j::Value(std::move(a));
    }
    default: {
      j::Object o;
      const std::size_t n = rng() % 5;
      // A repeated random key replaces the earlier value, so the object may end up with fewer than
      // n members.
      for (std::size_t i = 0; i < n; ++i) o.insert_or_assign(random_text(rng), random_value(rng, depth + 1, floats));
      return j::Value(std::move(o));
    }
  }
}

// Whether an nlohmann value means the same as ours.
bool same(const json& n, const j::Value& v) {
  switch (v.type()) {
    case j::ValueType::null: return n.is_null();
    case j::ValueType::boolean: return n.is_boolean() && n.get<bool>() == *v.if_bool();
    // nlohmann's is_number_integer() is true for its unsigned numbers too, so this case accepts
    // either storage, while the unsigned case below insists on the unsigned one.
    case j::ValueType::signed_integer: return n.is_number_integer() && n.get<std::int64_t>() == *v.if_signed();
    case j::ValueType::unsigned_integer: return n.is_number_unsigned() && n.get<std::uint64_t>() == *v.if_unsigned();
    case j::ValueType::floating: return n.is_number_float() && n.get<double>() == *v.if_double();
    case j::ValueType::string: return n.is_string() && n.get_ref<const std::string&>() == v.if_string()->view();
    case j::ValueType::array: {
      if (!n.is_array() || n.size() != v.if_array()->size()) return false;
      for (std::size_t i = 0; i < n.size(); ++i)
        if (!same(n[i], (*v.if_array())[i])) return false;
      return true;
    }
    // Equal sizes plus a match in n for every member of v make the two key sets equal, so no
    // second pass over n is needed. Member order plays no part.
    case j::ValueType::object: {
      if (!n.is_object() || n.size() != v.if_object()->size()) return false;
      for (const auto& m : *v.if_object()) {
        auto it = n.find(std::string(m.key.view()));
        if (it == n.end() || !same(*it, m.value)) return false;
      }
      return true;
    }
  }
  return false;
}

// Each value is read back twice, by nlohmann and by our own parser, because a writer and reader
// sharing one misreading would still agree with each other. Doubles take part, so the text must
// carry enough digits to restore the exact value.
TEST(JsonOracle, WrittenTextMeansTheSameToAnotherParser) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 400; ++i) {
    const j::Value v = random_value(rng, 0, true);
    for (auto layout : {j::Layout::compact, j::Layout::pretty}) {
      const auto text = j::write_value(v, layout);
      json parsed;
      ASSERT_NO_THROW(parsed = json::parse(text.view())) << text.view();
      ASSERT_TRUE(same(parsed, v)) << text.view();
      auto back = j::parse_value(text.view());
      ASSERT_TRUE(back) << back.error().to_string();
      ASSERT_EQ(*back, v) << text.view();
    }
  }
}

TEST(JsonOracle, LayoutsMatchTheOtherWritersBytes) {
  // Without doubles both writers agree byte for byte: same escapes, same
  // key order (byte order), same two-space layout.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 400; ++i) {
    const j::Value v = random_value(rng, 0, false);
    // Since n is built from our own text, n.dump() shows how nlohmann writes the very same value.
    const json n = json::parse(j::write_value(v).view());
    ASSERT_EQ(j::write_value(v).view(), n.dump());
    ASSERT_EQ(j::write_value(v, j::Layout::pretty).view(), n.dump(2));
  }
}

TEST(JsonOracle, OtherWritersTextParsesToTheSameValue) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 400; ++i) {
    const j::Value v = random_value(rng, 0, true);
    const json n = json::parse(j::write_value(v).view());
    for (const std::string& text : {n.dump(), n.dump(4), n.dump(-1, ' ', true)}) {
      auto ours = j::parse_value(text);
      ASSERT_TRUE(ours) << text;
      ASSERT_TRUE(same(n, *ours)) << text;
    }
  }
}

TEST(JsonOracle, BothRefuseBrokenText) {
  // Texts that are not JSON at all: both parsers refuse them.
  for (std::string_view bad : {"[1,]", "{\"a\":}", "\"\\ud800\"", "\"\xff\"", "01", "[1 2]", "tru", "\"a\nb\"",
                               "{\"a\" 1}", "[", "1.", ".5", "--1", "\"\\u12\""}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_FALSE(j::parse_value(bad));
    EXPECT_FALSE(json::accept(bad));
  }
}

TEST(JsonOracle, MutatedTextsAcceptedExactlyWhenTheOtherParserAccepts) {
  // Random edits of valid documents: both parsers agree on what is JSON, and
  // whatever we accept writes back to the same value.
  const std::string seeds[] = {
      R"({"a":[1,2.5e-3,-0,true,false,null,"x\u00e9\ud83d\ude00\n"],"b":{"c":{}}})",
      R"([[],{},"",0,-1.0E+2,{"k":"v"}])",
      "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
  };
  // Edits work on single bytes, and the alphabet holds a bare \x80 and \xff and the two halves of
  // \xC3\xA9, so they can tear characters apart and exercise the UTF-8 checks as well as the
  // grammar.
  static constexpr std::string_view alphabet = "{}[],:\"\\/ 0123456789.eE+-tfnulrsau\xC3\xA9\x80\xff\x01\n";
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[rng() % std::size(seeds)];
    for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) {
      const std::size_t at = rng() % (text.size() + 1);
      const char c = alphabet[rng() % alphabet.size()];
      // The position may equal the size, which lets an insertion append. Erasing and replacing do
      // nothing there, since text[size] is the terminator and must not be overwritten.
      switch (rng() % 3) {
        case 0:
          if (at < text.size()) text.erase(at, 1);
          break;
        case 1: text.insert(at, 1, c); break;
        default:
          if (at < text.size()) text[at] = c;
      }
    }
    auto ours = j::parse_value(text);
    ASSERT_EQ(ours.has_value(), json::accept(text)) << text;
    if (ours) {
      auto again = j::parse_value(j::write_value(*ours).view());
      ASSERT_TRUE(again);
      ASSERT_EQ(*again, *ours) << text;
    }
  }
}

}  // namespace json_oracle_test
