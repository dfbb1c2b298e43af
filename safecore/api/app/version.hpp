// api::app::version_info: the version of each of the core's five components.
#pragma once

#include "generated/safecore/api/app/records.hpp"

namespace safecore::api::app {

// Reads nothing and cannot fail.
AppVersionInfo version_info();

}  // namespace safecore::api::app
