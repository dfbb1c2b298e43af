/*
 * Checks that a secret placed in a JSON document shows up neither in an error message nor in
 * memory handed back through the wiping allocator. Documents are written as patterns with a
 * placeholder, which one helper fills in before they are read as records, both straight from text
 * and by way of a parsed value. The memory tests share a fixture that installs an observer for the
 * length of a test and counts blocks that still hold a nonzero byte. Those counts mean something
 * only once the records, values and errors under test have been destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/tests/json_test_records.hpp"

namespace json_secrecy_test {

using namespace json_test;

// Contains no quote or backslash, so putting it inside a JSON string leaves the string's syntax
// unchanged.
constexpr std::string_view secret = "Tr0ub4dor&3-hunter2";

// Each pass searches again from the start and swaps one six-character placeholder. The loop ends
// because the secret does not itself contain the placeholder.
std::string with_secret(std::string_view pattern) {
  std::string text(pattern);
  for (std::size_t at; (at = text.find("SECRET")) != std::string::npos;) text.replace(at, 6, secret);
  return text;
}

TEST(JsonSecrecy, SecretInTheWrongPlaceNeverReachesTheError) {
  // Each document puts the secret where the schema wants something else.
  const std::string_view body_cases[] = {
      R"({"type":"SECRET"})",
      R"(["SECRET"])",
      R"({"type":"login","urls":[{"url":"u","match_mode":"SECRET"}]})",
      R"({"type":"login","urls":[{"url":"u","match_mode":{"SECRET":null}}]})",
      R"({"type":"login","urls":[["u","SECRET"]]})",
      R"({"type":"server","host":"h","port":"SECRET"})",
      R"(["server","h","SECRET"])",
      R"({"type":"login","urls":"SECRET"})",
      R"({"type":"login","username":["SECRET"]})",
      R"({"type":"project","values":[{"value":{"kind":"SECRET"}}]})",
      R"({"type":"project","values":[{"value":{"kind":"ref","item_id":"SECRET","field":"f"}}]})",
      R"({"type":"login","password":"SECRET)",
      R"({"type":"login","password":"SECRET\x"})",
      R"({"type":"login","password":"SECRET"} trailing SECRET)",
      R"({"type":"login","SECRET":1,"SECRET":2,"username":5})",
  };
  // The trace shows the pattern, not the filled-in text, so a failing case can be recognised by
  // its placeholder.
  for (auto pattern : body_cases) {
    const std::string text = with_secret(pattern);
    SCOPED_TRACE(std::string(pattern));
    auto from_text = j::read<Body>(text);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().to_string().find(secret), std::string::npos) << from_text.error().to_string();
    // Cases that are not well-formed JSON, such as the unterminated string, stop at this parse.
    // Those that do parse must fail again when read from the value.
    if (auto value = j::parse_value(text)) {
      auto from_value = j::from_value<Body>(*value);
      ASSERT_FALSE(from_value);
      EXPECT_EQ(from_value.error().to_string().find(secret), std::string::npos) << from_value.error().to_string();
    }
  }
  // Every scalar kind given the secret as its text.
  const std::string_view sample_cases[] = {
      R"({"text":"t","small":"SECRET"})",           R"({"text":"t","small":1,"flag":"SECRET"})",
      R"({"text":"t","small":1,"mode":"SECRET"})",  R"({"text":"t","small":1,"id":"SECRET"})",
      R"({"text":"t","small":1,"bytes":"SECRET"})", R"(["t","","SECRET","SECRET"])",
  };
  // Array form goes by field order: in the last case the third element fills the optional text,
  // and the fourth hands the secret to the flag, which wants a boolean. The object cases set text
  // and small so that the field under test is what fails.
  for (auto pattern : sample_cases) {
    SCOPED_TRACE(std::string(pattern));
    auto r = j::read<Sample>(with_secret(pattern));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string().find(secret), std::string::npos) << r.error().to_string();
  }
}

// Every block handed back through the wiping allocator.
struct Observed {
  std::size_t blocks = 0;
  std::size_t dirty = 0;
};
// The callback receives just a pointer and a size, so it reaches the running test's counts through
// this global.
Observed* observed = nullptr;
// Runs while the block is still readable. A block of size zero counts as seen but not dirty,
// because all_of holds for an empty range.
void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* p = static_cast<const unsigned char*>(data);
  ++observed->blocks;
  if (!std::all_of(p, p + size, [](unsigned char b) { return b == 0; })) ++observed->dirty;
}

class JsonWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is set before the observer is installed, and TearDown undoes the two in reverse,
    // so no block arrives without a counter and the pointer does not outlive the fixture.
    observed = &seen;
    base::testing::set_wipe_observer(observe);
  }
  void TearDown() override {
    base::testing::set_wipe_observer(nullptr);
    observed = nullptr;
  }
  Observed seen;
};

TEST_F(JsonWipe, DroppedRecordsAndValuesLeaveOnlyZeros) {
  // The tag comes last, so the earlier fields are read before the record type is known, and the
  // escapes in notes make its decoded text differ from the source.
  const std::string text = with_secret(
      R"({"urls":[{"url":"https://SECRET.example"}],"password":"SECRET","notes":"SECRET\n\u00e9SECRET","type":"login"})");
  {
    auto body = j::read<Body>(text);
    ASSERT_TRUE(body);
    auto compact = j::to_text(*body);
    auto value = j::to_value(*body);
    auto parsed = j::parse_value(text);
    ASSERT_TRUE(parsed);
    auto pretty = j::write_value(*parsed, j::Layout::pretty);
  }
  // Without a minimum count the next check would pass even if the observer had never been called.
  EXPECT_GE(seen.blocks, 10u);
  EXPECT_EQ(seen.dirty, 0u);
}

TEST_F(JsonWipe, FailedReadsLeaveOnlyZeros) {
  // The failures are a repeated url in the second entry, a number for username, six elements after
  // the tag where a login has five fields, and a string that never ends.
  const std::string_view failing[] = {
      // a complete url entry, then a failure further on
      R"({"type":"login","password":"SECRET","urls":[{"url":"SECRET"},{"url":"SECRET","url":"x"}]})",
      R"({"password":"SECRET","notes":"SECRET","username":5,"type":"login"})",
      R"(["login","SECRET","SECRET",[["SECRET"]],"SECRET","SECRET","SECRET"])",
      R"({"type":"login","password":"SECRETSECRETSECRETSECRETSECRET)",
  };
  for (auto pattern : failing) {
    SCOPED_TRACE(std::string(pattern));
    const std::string text = with_secret(pattern);
    // The result is a temporary, so whatever it holds is gone by the end of the statement, ahead
    // of the counts below.
    EXPECT_FALSE(j::read<Body>(text));
    // In value form a repeated key has collapsed, so some of these read.
    if (auto v = j::parse_value(text)) (void)j::from_value<Body>(*v);
  }
  EXPECT_GE(seen.blocks, 8u);
  EXPECT_EQ(seen.dirty, 0u);
}

}  // namespace json_secrecy_test
