// 1PIF lines of any text: each record reshaped, read as a 1PUX item and
// converted, as the importer does before it writes.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/json/source.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "vault_core/import/one_pif/import.hpp"
#include "vault_core/import/one_pux/convert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = base::json;
  auto text = orbalen::fuzz::as_text(data, size);
  json::TextSource source(text, json::default_max_depth);
  json::Value record;
  if (!source.read_value(record) || !source.finish()) return 0;
  auto item = vault_core::import::one_pux::read_item(vault_core::import::one_pif::item_object(record));
  if (!item) return 0;
  auto converted = vault_core::import::one_pux::convert_item(std::move(*item), std::nullopt, base::l10n::Language::En);
  if (converted && *converted) vault_core::import::one_pux::set_body_subtitle((*converted)->payload);
  return 0;
}
