// UTF-8 well-formedness against Python's strict decoder, the lossy form
// shown for file names and file text, and White_Space against ICU.
#include "base/utf8.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/tests/temp_dir.hpp"

namespace utf8_test {

// Byte strings dense in lead bytes, continuation bytes and the boundary
// values (C0, C1, E0, ED, F0, F4, F5), so that every rule is hit often.
std::vector<std::string> tricky_byte_strings(std::size_t count) {
  static constexpr unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                           0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(7);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string bytes(1 + random() % 6, '\0');
    for (char& c : bytes) c = static_cast<char>(pool[random() % sizeof pool]);
    out.push_back(std::move(bytes));
  }
  return out;
}

TEST(Utf8, WellFormedExactlyWhenPythonsStrictDecoderAccepts) {
  const auto samples = tricky_byte_strings(4000);
  base::testing::TempDir dir;
  const auto input = dir.path() / "samples.txt";
  {
    std::ofstream out(input);
    for (const auto& bytes : samples)
      out << base::hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << '\n';
  }
  const std::string command =
      "python3 -c \"import sys\nfor line in open(sys.argv[1]):\n"
      "    b = bytes.fromhex(line.strip())\n"
      "    try:\n        b.decode('utf-8'); print(1)\n"
      "    except UnicodeDecodeError:\n        print(0)\" '" +
      input.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::size_t checked = 0;
  std::size_t valid = 0;
  int verdict = 0;
  while (checked < samples.size() && std::fscanf(pipe, "%d", &verdict) == 1) {
    EXPECT_EQ(base::is_valid_utf8(samples[checked]), verdict == 1) << "sample " << checked;
    valid += verdict;
    ++checked;
  }
  ::pclose(pipe);
  EXPECT_EQ(checked, samples.size());
  EXPECT_GT(valid, 100U);  // both answers are well represented
}

// A byte that starts no sequence is one replacement and one character.
TEST(Utf8, LossyFormReplacesEachByteThatStartsNoSequence) {
  const struct {
    std::string bytes;
    std::string text;
    std::size_t characters;
  } cases[] = {
      {"plain.txt", "plain.txt", 9},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x94\x91", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x94\x91", 8},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       3},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // surrogate
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // cut short
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::lossy_utf8(c.bytes), c.text)
        << base::hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    EXPECT_TRUE(base::is_valid_utf8(base::lossy_utf8(c.bytes)));
    EXPECT_EQ(base::utf8_char_count(c.bytes), c.characters);
    EXPECT_EQ(base::utf8_char_count(c.text), c.characters);
  }
  // Sequence by sequence, as the definition reads.
  for (const auto& bytes : tricky_byte_strings(2000)) {
    std::string expected;
    for (std::string_view rest = bytes; !rest.empty();) {
      const std::size_t length = base::utf8_sequence_length(rest);
      expected += length == 0 ? std::string_view("\xEF\xBF\xBD") : rest.substr(0, length);
      rest.remove_prefix(length == 0 ? 1 : length);
    }
    EXPECT_EQ(base::lossy_utf8(bytes), expected);
  }
}

// Lengths as UTF-16 counts them: a scalar above U+FFFF is a surrogate pair,
// and a stray byte counts as the one replacement character it is shown as.
TEST(Utf8, Utf16LengthCountsSurrogatePairsAndStrayBytesAsShown) {
  const struct {
    std::string bytes;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xE4\xB8\xAD\xF0\x9F\x98\x80", 4},  // a, U+4E2D, U+1F600
      {"\xF4\x8F\xBF\xBF", 2},               // U+10FFFF
      {"a\xFF", 2},
      {"\xE4\xB8", 2},  // cut short: two stray bytes
  };
  for (const auto& c : cases) EXPECT_EQ(base::utf16_length(c.bytes), c.units) << c.bytes;
  for (const auto& bytes : tricky_byte_strings(2000))
    EXPECT_EQ(base::utf16_length(bytes), base::utf16_length(base::lossy_utf8(bytes)));
}

TEST(Utf8, WhiteSpaceIsIcusWhiteSpaceProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    ASSERT_EQ(base::is_white_space(c), bool(u_isUWhiteSpace(UChar32(c)))) << std::hex << std::uint32_t(c);
}

TEST(Utf8, TrimmingWhiteSpaceKeepsStrayBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n", ""},
      {"  a b  ", "a b"},
      {"\u3000\u00a0x\u2028\u205f", "x"},
      {"\xc2\x85x\xc2\x85", "x"},  // NEL, encoded
      {"\x85x\xa0", "\x85x\xa0"},  // the same values as stray bytes are no space
      {" \xff ", "\xff"},
      {" \xe2\x80 ", "\xe2\x80"},          // a cut-off sequence stays
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not White_Space
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base::trim_white_space(input), expected) << input;
}

// Against ICU's UTF-16 strings, compared by code unit as QString does: every
// pair of short texts made of scalars at the edges of each UTF-8 length and
// on both sides of the surrogates, where UTF-8 and UTF-16 orders part.
TEST(Utf8, Utf16OrderAndItsHeadsAreIcusCodeUnitOrderOfTheSameTexts) {
  const char32_t scalars[] = {U'a',   U'Z',   0x7F,   0x80,   0xE9,   0x7FF,   0x800,   0x4E2D,  0xD7FF,
                              0xE000, 0xF8FF, 0xFF21, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::vector<std::string> texts = {""};
  std::vector<std::string> ones;
  for (const char32_t c : scalars) {
    std::string one;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(one);
    ones.push_back(one);
  }
  for (const auto& first : ones) {
    texts.push_back(first);
    for (const auto& second : ones) texts.push_back(first + second);
  }
  // Past each half of a head, and a zero byte against a text's end.
  for (const std::string start : {"Login 0", "Login 00", "Account 1234567", "Account 12345678", "a"}) {
    texts.push_back(start);
    for (const auto& one : ones) texts.push_back(start + one);
    texts.push_back(start + std::string(1, '\0'));
    texts.push_back(start + std::string(1, '\0') + "b");
  }
  for (const auto& a : texts)
    for (const auto& b : texts) {
      const bool expected = icu::UnicodeString::fromUTF8(a).compare(icu::UnicodeString::fromUTF8(b)) < 0;
      const auto hex = [](const std::string& text) {
        return base::hex_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      };
      ASSERT_EQ(base::utf16_order_less(a, b), expected) << hex(a) << " " << hex(b);
      // Heads that differ order the texts as the texts do.
      const base::Utf16OrderHead head_a = base::utf16_order_head(a);
      const base::Utf16OrderHead head_b = base::utf16_order_head(b);
      if (head_a != head_b) ASSERT_EQ(head_a < head_b, expected) << hex(a) << " " << hex(b);
    }
}

}  // namespace utf8_test
