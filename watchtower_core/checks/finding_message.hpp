// The core's own sentence for a finding, as the transfer record carries it:
// Chinese, the entry's title in corner brackets first, then the kind's
// wording with its number. Nothing reads it back; screens word the record.
#pragma once

#include <string>
#include <string_view>

#include "watchtower_core/checks/records.hpp"

namespace watchtower_core::checks {

// Named in the weak-password sentence beside the score.
inline constexpr std::string_view estimator_name = "zxcvbn";

std::string finding_message(const Finding& finding);

}  // namespace watchtower_core::checks
