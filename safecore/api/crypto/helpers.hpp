// Helpers of the generators in api::crypto, beside the bridge functions
// declared in the generated safecore/api/crypto/functions.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::api::crypto {

// A copy of a class text, without the ambiguous characters when the switch is on.
std::string filter_ambiguous(std::string_view class_text, bool exclude_ambiguous);

// The estimator's score 0-4 of a text, with no cap for short texts.
std::uint8_t strength_score(const base::SecretString& text);

}  // namespace safecore::api::crypto
