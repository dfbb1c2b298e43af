// Percent-encoding of query-string and form values: unreserved characters
// kept, every other byte (space included) as "%" and two upper-case digits.
#pragma once

#include <string>
#include <string_view>

namespace safecore::net {

std::string percent_encode(std::string_view text);

}  // namespace safecore::net
