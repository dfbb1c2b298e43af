/*
 * Pins down two name rules of the history and attachment code. A history label is the 64-bit
 * FNV-1a hash of a copy's bytes as sixteen hex digits, and its validator is looser than its maker,
 * taking one to sixteen digits in either case. An attachment's stored name is cut to its last path
 * part or refused with InvalidArgument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_core/attachments/attachment_name.hpp"
#include "vault_core/history/labels.hpp"
#include "vault_core/store/files.hpp"

namespace history_label_test {

using namespace vault_core;

// Empty input gives the hash's start value, the FNV-1a offset basis.
TEST(HistoryLabel, PublishedFnv1aVectors) {
  EXPECT_EQ(history_label_of(as_bytes("")), "cbf29ce484222325");
  EXPECT_EQ(history_label_of(as_bytes("a")), "af63dc4c8601ec8c");
  EXPECT_EQ(history_label_of(as_bytes("foobar")), "85944171f73967e8");
}

TEST(HistoryLabel, AlwaysSixteenLowerCaseDigits) {
  // A hash with leading zero nibbles still gives 16 digits.
  for (int i = 0; i < 2000; ++i) {
    const std::string label = history_label_of(as_bytes(std::to_string(i)));
    ASSERT_EQ(label.size(), 16u);
    ASSERT_TRUE(is_valid_history_label(label)) << label;
    // The validator accepts capitals too, so lower case needs this check of its own.
    ASSERT_EQ(label.find_first_of("ABCDEF"), std::string::npos);
  }
}

TEST(HistoryLabel, AcceptsOnlyOneToSixteenHexDigits) {
  // The explicit length 5 keeps the NUL inside the string; without it the case would be "ab",
  // which is valid.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0", true},
      {"cbf29ce484222325", true},
      {"CBF29CE484222325", true},
      {"aBc", true},
      {"", false},
      {"cbf29ce4842223250", false},  // 17 digits
      {"..", false},
      {"../x", false},
      {"ab/cd", false},
      {"ab~cd", false},
      {"12g4", false},
      {std::string("ab\0cd", 5), false},
      {" ab", false},
  };
  for (const auto& [label, valid] : cases) EXPECT_EQ(is_valid_history_label(label), valid) << label;
}

TEST(AttachmentFileName, UsesOnlyTheBaseName) {
  // Both slash kinds separate, and only the exact names "." and ".." are special, so "..hidden"
  // stays.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"scan.pdf", "scan.pdf"},
      {"../../etc/passwd", "passwd"},
      {"/abs/path/key.pem", "key.pem"},
      {"C:\\Users\\me\\photo.jpg", "photo.jpg"},
      {"..hidden", "..hidden"},
      {".profile", ".profile"},
      {"名前 with space.txt", "名前 with space.txt"},
  };
  for (const auto& [stored, expected] : kept) {
    auto name = attachment_file_base_name(stored);
    ASSERT_TRUE(name) << stored;
    EXPECT_EQ(*name, expected);
  }
}

TEST(AttachmentFileName, RefusesNamesThatAreNoFile) {
  // "dir/" leaves an empty base name.
  const std::vector<std::string> refused = {
      "", ".", "..", "/", "dir/", "a/..", "a\\.", std::string("a\0b", 3), std::string("x/\0", 3)};
  for (const auto& stored : refused) {
    auto name = attachment_file_base_name(stored);
    ASSERT_FALSE(name) << stored;
    EXPECT_EQ(name.error().kind(), VaultError::Kind::InvalidArgument);
  }
}

}  // namespace history_label_test
