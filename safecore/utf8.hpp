#pragma once

#include "base/utf8.hpp"

namespace safecore {

using base::is_valid_utf8;

}  // namespace safecore
