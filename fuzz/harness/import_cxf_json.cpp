// Credential Exchange documents of any text through the whole conversion:
// every stored payload reads back, every problem has its message, and a text
// that neither the published reader nor the flattened one reads is refused.
#include <cstddef>
#include <cstdint>

#include "base/json/source.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "fuzz/harness/import_text_formats.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/cxf/published.hpp"

namespace import_cxf_json_harness {

namespace cx = vault_core::import::cxf;

bool reads_as_published(std::string_view text) {
  base::json::TextSource source(text, cx::max_depth);
  base::json::Value document;
  auto read = source.read_value(document);
  if (read) read = source.finish();
  return read && cx::is_published_document(document) &&
         cx::read_published(document, base::l10n::Language::En).has_value();
}

}  // namespace import_cxf_json_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace import_cxf_json_harness;
  auto text = orbalen::fuzz::as_text(data, size);
  std::size_t stored = 0;
  auto result = cx::import_document(text, orbalen::fuzz::checking_store(stored), base::l10n::Language::En);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (result) ORBALEN_FUZZ_CHECK(cx::read_export(text).has_value() || reads_as_published(text));
  if (result) ORBALEN_FUZZ_CHECK(result->imported == stored && result->messages.size() >= result->skipped);
  return 0;
}
