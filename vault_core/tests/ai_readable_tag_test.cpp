/*
 * Checks which tag text counts as the AI-readable mark and how a scan picks the marked entries.
 * The match takes the whole string and ignores ASCII case, but not added spaces or a changed
 * hyphen. The scan advances the caller's iterator, so repeated calls with one iterator walk the
 * range.
 */
#include "vault_core/payloads/ai_readable_tag.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ai_readable_tag_test {

using vault_core::has_ai_readable_tag;

TEST(AiReadableTag, ExactTextIgnoringAsciiCase) {
  EXPECT_TRUE(has_ai_readable_tag("ai-readable"));
  EXPECT_TRUE(has_ai_readable_tag("AI-READABLE"));
  EXPECT_TRUE(has_ai_readable_tag("Ai-Readable"));
  EXPECT_FALSE(has_ai_readable_tag(" ai-readable"));
  EXPECT_FALSE(has_ai_readable_tag("ai-readable "));
  EXPECT_FALSE(has_ai_readable_tag("ai_readable"));
  EXPECT_FALSE(has_ai_readable_tag("ai-readabl"));
  EXPECT_FALSE(has_ai_readable_tag(""));
}

struct Entry {
  int id;
  std::vector<std::string> tags;
  std::optional<long> deleted_at;
};

TEST(AiReadableTag, FindsTaggedEntriesOutsideTheTrashInOrder) {
  const std::vector<Entry> entries = {
      {1, {"work"}, std::nullopt},
      {2, {"AI-Readable"}, 5},  // trashed
      {3, {"x", "ai-readable"}, std::nullopt},
      {4, {}, std::nullopt},
      {5, {"AI-READABLE"}, std::nullopt},
  };
  auto it = entries.begin();
  // Entry 2 has the tag but also a deletion time, so 3 comes first and the iterator then stands on
  // entry 4.
  EXPECT_EQ(vault_core::find_ai_readable_tagged(it, entries.end()), 3);
  EXPECT_EQ(it - entries.begin(), 3);  // just after the match
  EXPECT_EQ(vault_core::find_ai_readable_tagged(it, entries.end()), 5);
  EXPECT_EQ(vault_core::find_ai_readable_tagged(it, entries.end()), std::nullopt);
  EXPECT_EQ(it, entries.end());
}

}  // namespace ai_readable_tag_test
