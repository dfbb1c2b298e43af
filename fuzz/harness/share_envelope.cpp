// A share envelope as a receiver pastes it: the blob on the first line, the
// key on the second, opened at a fixed time. Anything but the sender's two
// texts before expiry is refused; nothing opens without its key.
#include <cstddef>
#include <cstdint>

#include "crypto_core/share.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/l10n/reply_language.hpp"
#include "safecore/sharing/envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  const std::size_t line_end = text.find('\n');
  const std::string_view blob = text.substr(0, line_end);
  const std::string_view key = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  if (auto parsed = crypto_core::share::parse_share_blob(blob)) {
    // What parses is written back to a text that parses the same.
    auto again = crypto_core::share::parse_share_blob(crypto_core::share::format_share_blob(*parsed));
    ORBALEN_FUZZ_CHECK(again.has_value());
  }
  (void)crypto_core::share::parse_share_key(key);
  const safecore::l10n::ReplyLanguage language;
  constexpr std::uint64_t now_seconds = 1'780'000'000;
  (void)safecore::sharing::open_share_envelope(language, blob, key, now_seconds);
  return 0;
}
