// What the browser hands the core for a passkey, as the core decodes it:
// the input's lines are the relying party id, the page's origin, the
// clientDataJSON in base64 and a credential id or user handle in base64
// (standard or URL-safe, padding optional). A relying party is bound only to
// an https origin whose host is it or below it; a sign-in's client data is
// taken only as a "webauthn.get" made on that very origin; what decodes
// encodes back to a text that decodes to the same bytes and names the same
// credential.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/native_socket/browser_passkeys.hpp"
#include "safecore/passkey/passkey.hpp"

namespace passkey_browser_harness {

namespace native = safecore::native_socket;

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void check_client_data(std::string_view client_data_b64, std::string_view origin) {
  auto taken = native::webauthn_check_client_data(client_data_b64, origin);
  if (!taken) return;
  auto parsed = base::json::parse_value(taken->view());
  ORBALEN_FUZZ_CHECK(parsed && parsed->is_object());
  const base::json::Value* type = parsed->find("type");
  const base::json::Value* sent = parsed->find("origin");
  ORBALEN_FUZZ_CHECK(type != nullptr && type->is_string() && type->if_string()->view() == "webauthn.get");
  ORBALEN_FUZZ_CHECK(sent != nullptr && sent->is_string() && sent->if_string()->view() == origin);
}

void check_ids(std::string_view id) {
  auto decoded = native::decode_b64_lenient(id);
  if (!decoded) {
    ORBALEN_FUZZ_CHECK(native::b64_ids_equal(id, id));
    return;
  }
  const std::string again = safecore::passkey::b64_encode(std::span(decoded->data(), decoded->size()));
  auto redecoded = native::decode_b64_lenient(again);
  ORBALEN_FUZZ_CHECK(redecoded && *redecoded == *decoded);
  ORBALEN_FUZZ_CHECK(native::b64_ids_equal(id, again) && native::b64_ids_equal(again, id));
  // The stored form's strict decoder takes what the core writes.
  auto strict = safecore::passkey::b64_decode(again);
  ORBALEN_FUZZ_CHECK(strict && *strict == *decoded);
}

}  // namespace passkey_browser_harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace passkey_browser_harness;
  std::string_view rest = orbalen::fuzz::as_text(data, size);
  const std::string_view rp_id = next_line(rest);
  const std::string_view origin = next_line(rest);
  const std::string_view client_data = next_line(rest);
  const std::string_view id = next_line(rest);
  auto bound = native::webauthn_rp_origin(rp_id, std::optional<std::string>(origin));
  if (bound) ORBALEN_FUZZ_CHECK(bound->starts_with("https://"));
  check_client_data(client_data, bound ? std::string_view(*bound) : origin);
  check_ids(id);
  (void)safecore::passkey::b64_fault(id);
  return 0;
}
