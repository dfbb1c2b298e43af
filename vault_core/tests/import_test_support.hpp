// Shared by the foreign-record tests: reading one input along both paths.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "vault_core/import/read.hpp"
#include "vault_core/tests/import_error_words.hpp"

namespace import_test_support {

using import_error_words::only_codec_words;

// One case of a record table: the input text, and the text path's error
// message (without its position) or empty when the input reads. `text_only`
// marks a repeated key, which a value cannot hold (its last entry wins).
template <class T>
struct Row {
  std::string_view json;
  std::string_view error = {};
  void (*check)(const T&) = nullptr;
  bool text_only = false;
};

// Reads the row from text and from the equal value: equal records, or errors
// of the same kind with a position on the text path only.
template <class T>
void expect_row(const Row<T>& row, std::size_t max_depth = base::json::default_max_depth) {
  SCOPED_TRACE(std::string(row.json));
  auto text = vault_core::import::from_text<T>(row.json, max_depth);
  if (row.error.empty()) {
    ASSERT_TRUE(text) << text.error().to_string();
    if (row.check != nullptr) row.check(*text);
  } else {
    ASSERT_FALSE(text) << "read, expected " << row.error;
    EXPECT_EQ(text.error().message, row.error);
    EXPECT_GT(text.error().line, 0u);
    EXPECT_TRUE(only_codec_words(text.error().to_string())) << text.error().to_string();
  }
  base::json::TextSource parser(row.json, max_depth);
  base::json::Value value;
  ASSERT_TRUE(parser.read_value(value));
  auto from_value = vault_core::import::from_value<T>(value, max_depth);
  if (row.text_only) {
    EXPECT_TRUE(from_value) << from_value.error().to_string();
    return;
  }
  if (text) {
    ASSERT_TRUE(from_value) << from_value.error().to_string();
    EXPECT_TRUE(*text == *from_value);
  } else {
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error().kind, text.error().kind);
    EXPECT_EQ(from_value.error().line, 0u);
    EXPECT_EQ(from_value.error().to_string(), from_value.error().message);
  }
}

template <class T, std::size_t N>
void expect_rows(const Row<T> (&rows)[N]) {
  for (const Row<T>& row : rows) expect_row(row);
}

inline std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace import_test_support
