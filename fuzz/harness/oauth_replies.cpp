// The cloud sign-in's two inputs from outside: the request line the browser
// sends to the loopback listener (its code and state read from the query)
// and the token endpoint's JSON reply.
#include <cstddef>
#include <cstdint>

#include "base/utf8.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/oauth/sign_in.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orbalen::fuzz::as_text(data, size);
  for (const std::string_view name : {"code", "state", "error"}) {
    // Whatever bytes the query held, the value read is text.
    if (auto value = safecore::oauth::query_param(text, name)) ORBALEN_FUZZ_CHECK(base::is_valid_utf8(value->view()));
  }
  (void)safecore::oauth::parse_token_resp(text);
  return 0;
}
