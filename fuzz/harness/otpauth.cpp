// One-time secrets as a login stores them: otpauth://totp/ links and bare
// Base32 secrets, then the codes made with what was read.
#include <string>

#include "fuzz/driver/round_trip.hpp"
#include "safecore/totp/codes.hpp"
#include "safecore/totp/otp_secret.hpp"
#include "safecore/totp/otpauth_uri.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace safecore::totp;
  const std::string_view input = orbalen::fuzz::as_text(data, size);
  (void)read_otpauth_uri(input);
  auto secret = parse_secret_text(input);
  if (!secret) return 0;
  ORBALEN_FUZZ_CHECK(secret->digits >= min_digits && secret->digits <= max_digits);
  ORBALEN_FUZZ_CHECK(secret->period >= 1 && secret->period <= max_period);
  auto code = code_at_time(*secret, 1'700'000'000);
  if (code) {
    ORBALEN_FUZZ_CHECK(code->code.view().size() == secret->digits);
    ORBALEN_FUZZ_CHECK(code->remaining_seconds >= 1 && code->remaining_seconds <= secret->period);
    auto step = matching_step(*secret, code->code.view(), 1'700'000'000, 1);
    ORBALEN_FUZZ_CHECK(step && step->has_value());
  }
  return 0;
}
