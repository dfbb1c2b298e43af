// The properties every foreign-record reader keeps: an error text holds only
// the codec's words, never input; and what reads from text reads to the same
// record from the equal value.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "vault_core/import/read.hpp"
#include "vault_core/tests/import_error_words.hpp"

namespace orbalen::fuzz {

template <class T>
void check_import_paths(std::string_view text, std::size_t max_depth) {
  auto from_text = vault_core::import::from_text<T>(text, max_depth);
  if (!from_text) ORBALEN_FUZZ_CHECK(import_error_words::only_codec_words(from_text.error().to_string()));
  base::json::TextSource parser(text, max_depth);
  base::json::Value value;
  if (!parser.read_value(value) || !parser.finish()) {
    ORBALEN_FUZZ_CHECK(!from_text);
    return;
  }
  auto from_value = vault_core::import::from_value<T>(value, max_depth);
  if (!from_value) ORBALEN_FUZZ_CHECK(import_error_words::only_codec_words(from_value.error().to_string()));
  if (from_text) {
    ORBALEN_FUZZ_CHECK(from_value.has_value());
    ORBALEN_FUZZ_CHECK(*from_text == *from_value);
  }
}

}  // namespace orbalen::fuzz
