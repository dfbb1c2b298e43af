// 1PIF conversions: section fields and web addresses of any shape, read back
// as a 1PUX item; the compact dump reads back to the value it was made from.
#include <utility>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/import/one_pif/convert.hpp"
#include "vault_core/import/one_pux/records.hpp"
#include "vault_core/tests/import_error_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = base::json;
  namespace pif = vault_core::import::one_pif;
  auto value = json::parse_value(orbalen::fuzz::as_text(data, size));
  if (!value) return 0;
  auto dumped = json::parse_value(pif::compact_sorted(*value).view());
  ORBALEN_FUZZ_CHECK(dumped.has_value());
  ORBALEN_FUZZ_CHECK(*dumped == *value);
  const json::Array* elements = value->if_array();
  if (elements == nullptr) return 0;
  pif::FieldCursor cursor{*elements};
  json::Array fields;
  while (auto field = pif::parse_value(cursor)) fields.push_back(std::move(*field));
  json::Array urls;
  for (const json::Value& e : *elements)
    if (auto u = pif::overview_url(e)) urls.push_back(std::move(*u));
  json::Object section;
  section.insert_or_assign("fields", json::Value(std::move(fields)));
  json::Object details;
  details.insert_or_assign("sections", json::Value(json::Array{json::Value(std::move(section))}));
  json::Object overview;
  overview.insert_or_assign("urls", json::Value(std::move(urls)));
  json::Object item;
  item.insert_or_assign("details", json::Value(std::move(details)));
  item.insert_or_assign("overview", json::Value(std::move(overview)));
  auto read = vault_core::import::one_pux::read_item(json::Value(std::move(item)));
  if (!read) ORBALEN_FUZZ_CHECK(import_error_words::only_codec_words(read.error().to_string()));
  return 0;
}
