// The masker of `orbalen run`: the written forms of a value, matching across
// reads, longest pattern first, and the pump over a real pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/run/mask.hpp"

namespace run_mask_test {

using cli::run::MaskRule;
using cli::run::MaskTable;

// The rules keep the order of the values and, within one value, the order mask_forms gives. The
// tie between equal patterns in the table below is settled by that order.
std::vector<MaskRule> rules_for(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<MaskRule> rules;
  for (const auto& [label, value] : values)
    for (auto& form : cli::run::mask_forms(value)) rules.push_back(MaskRule{label, std::move(form)});
  return rules;
}

// Feeds `reads` one after the other as the pump does, then the final pass.
std::string masked(const MaskTable& table, const std::vector<std::string>& reads) {
  std::string pending;
  std::string out;
  for (const auto& read : reads) {
    pending += read;
    const auto result = cli::run::mask_chunk(pending, table, false);
    out += result.produced.view();
    // consumed counts bytes of the input, not of the masked output, so exactly that many leave the
    // front. After "xx s3c" three bytes go and "s3c" stays to meet "r3t yy".
    pending.erase(0, result.consumed);
  }
  out += cli::run::mask_chunk(pending, table, true).produced.view();
  return out;
}

TEST(RunMaskForms, FormsInOrderWithoutRepeats) {
  struct Case {
    std::string value;
    std::vector<std::string> forms;
  };
  // Up to four forms come out: the value itself, its JSON escape with the slash escaped too, and
  // two percent encodings, the second leaving marks such as ' and ! as they are. Equal forms
  // collapse: "abcd" gives one, and "a/b c" gives three because its two percent encodings agree.
  const std::vector<Case> cases = {
      {"abcd", {"abcd"}},
      {"a/b c", {"a/b c", "a\\/b c", "a%2Fb%20c"}},
      {"x'y\"z", {"x'y\"z", "x'y\\\"z", "x%27y%22z", "x'y%22z"}},
      {"t\n\x01!", {"t\n\x01!", "t\\n\\u0001!", "t%0A%01%21", "t%0A%01!"}},
      {"s/é", {"s/é", "s\\/é", "s%2F%C3%A9"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& form : cli::run::mask_forms(c.value)) got.emplace_back(form.view());
    EXPECT_EQ(got, c.forms) << c.value.size();
  }
}

TEST(RunMaskChunk, Table) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> reads;
    std::string expected;
  };
  // In the "longest first" case "pass" also begins "password1"; tried first, it would leave
  // "word1" readable behind the label.
  const std::vector<Case> cases = {
      {"plain", {{"TOKEN", "s3cr3t"}}, {"a s3cr3t b\n"}, "a ****(TOKEN) b\n"},
      {"split across reads", {{"TOKEN", "s3cr3t"}}, {"xx s3c", "r3t yy"}, "xx ****(TOKEN) yy"},
      {"split one byte at a time", {{"T", "abcdef"}}, {"-", "a", "b", "c", "d", "e", "f", "-"}, "-****(T)-"},
      {"held tail never completes", {{"T", "abcdef"}}, {"zz abc"}, "zz abc"},
      {"longest first", {{"SHORT", "pass"}, {"LONG", "password1"}}, {"password1 pass"}, "****(LONG) ****(SHORT)"},
      {"equal length keeps collection order", {{"FIRST", "same"}, {"SECOND", "same"}}, {"same"}, "****(FIRST)"},
      {"json slash form", {{"URL", "a/b/c"}}, {"\"a\\/b\\/c\""}, "\"****(URL)\""},
      {"percent forms", {{"P", "a b!"}}, {"a%20b%21 a%20b!"}, "****(P) ****(P)"},
      {"repeated and adjacent", {{"T", "wxyz"}}, {"wxyzwxyz"}, "****(T)****(T)"},
      {"no match keeps bytes", {{"T", "wxyz"}}, {"wxy wxz"}, "wxy wxz"},
  };
  for (const auto& c : cases) {
    const MaskTable table(rules_for(c.values));
    EXPECT_EQ(masked(table, c.reads), c.expected) << c.what;
  }
}

TEST(RunMaskChunk, HoldsBackOnlyAPossiblePrefix) {
  const MaskTable table(rules_for({{"T", "abcdef"}}));
  // The last three bytes could begin "abcdef", so 7 - 3 = 4 bytes are released. With "abq" no tail
  // can grow into a match and all 7 go; the final pass releases the tail as well, since nothing
  // more can follow.
  const auto held = cli::run::mask_chunk("xyz abc", table, false);
  EXPECT_EQ(held.consumed, 4u);
  EXPECT_EQ(held.produced.view(), "xyz ");
  const auto none = cli::run::mask_chunk("xyz abq", table, false);
  EXPECT_EQ(none.consumed, 7u);
  EXPECT_EQ(cli::run::mask_chunk("xyz abc", table, true).consumed, 7u);
}

TEST(RunMaskChunk, EmptyPatternsAreInactive) {
  std::vector<MaskRule> rules;
  // An empty pattern would match at every position, so the table drops it and counts as empty.
  rules.push_back(MaskRule{"E", base::SecretString()});
  const MaskTable table(std::move(rules));
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(cli::run::mask_chunk("text", table, false).produced.view(), "text");
}

TEST(RunMaskPump, MasksAPipeWrittenInSmallPieces) {
  int child_out[2];
  int ours[2];
  ASSERT_EQ(::pipe(child_out), 0);
  ASSERT_EQ(::pipe(ours), 0);
  auto table = std::make_shared<const MaskTable>(rules_for({{"KEY", "topsecretvalue"}}));
  std::thread pump(cli::run::pump_output, child_out[0], ours[1], table);
  // The writer closes its end when done. That end of file is what lets the pump finish; without it
  // pump.join() would wait for ever.
  std::thread writer([fd = child_out[1]] {
    std::string big(20000, 'a');
    big += "topsecret";
    for (const std::string& piece : {big, std::string("value!\n")}) (void)!::write(fd, piece.data(), piece.size());
    ::close(fd);
  });
  // Nothing reads the masked side until both threads have ended, so the whole output, 20011 bytes
  // here, must fit in the pipe's buffer. A much larger text would block the pump in its write and
  // hang the join.
  writer.join();
  pump.join();
  ::close(ours[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ours[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(ours[0]);
  EXPECT_EQ(got, std::string(20000, 'a') + "****(KEY)!\n");
}

}  // namespace run_mask_test
