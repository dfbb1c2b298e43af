// Requests as the local socket receives them: the envelope and the request
// decoded (a failure never throws), and the envelope text without a member
// checked against reading it again.
#include <cstddef>
#include <cstdint>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/native_socket/envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ns = safecore::native_socket;
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  auto decoded = ns::decode_request(text);
  auto parsed = base::json::parse_value(text);
  if (!parsed || !parsed->is_object()) {
    ORBALEN_FUZZ_CHECK(!decoded);
    return 0;
  }
  // Without "_peer" the text still reads as an object, with every other member.
  const base::SecretString without = ns::without_member(text, "_peer");
  auto again = base::json::parse_value(without.view());
  ORBALEN_FUZZ_CHECK(again && again->is_object());
  ORBALEN_FUZZ_CHECK(!again->if_object()->contains("_peer"));
  ORBALEN_FUZZ_CHECK(again->if_object()->size() + (parsed->if_object()->contains("_peer") ? 1 : 0) ==
                     parsed->if_object()->size());
  return 0;
}
