// The relay's records as a phone or a desktop of the same account sends
// them: the first byte picks the reader. 0-2 read the plain JSON of a
// request, an answer or a grant summary; what reads is written back to a
// text that reads again with the same authenticated text. 3-5 open the rest
// as an envelope sealed to this device (relay_keys' device key) and check
// its auth code under relay_keys' auth key; no envelope opens for another
// device's key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/relay_keys.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/records.hpp"

namespace relay_envelopes_harness {

namespace relay = safecore::relay;

void read_plain(std::uint8_t mode, std::string_view text) {
  switch (mode) {
    case 0:
      if (auto request = relay::read_request(text)) {
        auto again = relay::read_request(relay::write_request(*request).view());
        ORBALEN_FUZZ_CHECK(again.has_value());
        ORBALEN_FUZZ_CHECK(relay::request_auth_text(*again) == relay::request_auth_text(*request));
      }
      break;
    case 1:
      if (auto answer = relay::read_answer(text)) {
        auto again = relay::read_answer(relay::write_answer(*answer).view());
        ORBALEN_FUZZ_CHECK(again.has_value());
        ORBALEN_FUZZ_CHECK(relay::answer_auth_text(*again).view() == relay::answer_auth_text(*answer).view());
      }
      break;
    default:
      if (auto summary = relay::read_summary(text)) {
        auto again = relay::read_summary(relay::write_summary(*summary).view());
        ORBALEN_FUZZ_CHECK(again.has_value());
        ORBALEN_FUZZ_CHECK(relay::summary_auth_text(*again) == relay::summary_auth_text(*summary));
      }
      break;
  }
}

void open_sealed(std::uint8_t mode, std::string_view envelope) {
  namespace keys = orbalen::fuzz::relay_keys;
  const base::SecretKey32 auth = keys::auth_key();
  switch (mode) {
    case 3:
      if (auto request = relay::open_request(keys::device_secret_hex, envelope))
        (void)relay::verify_request_auth(*request, auth);
      break;
    case 4: (void)relay::open_answer(keys::device_secret_hex, envelope, auth); break;
    default: (void)relay::open_summary(keys::device_secret_hex, envelope, auth); break;
  }
  // Sealed to this device, an envelope never opens for another.
  ORBALEN_FUZZ_CHECK(!relay::open_summary(keys::other_device_secret_hex, envelope, auth));
}

}  // namespace relay_envelopes_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace relay_envelopes_harness;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 6;
  const std::string_view rest = orbalen::fuzz::as_text(data + 1, size - 1);
  if (mode < 3)
    read_plain(mode, rest);
  else
    open_sealed(mode, rest);
  return 0;
}
