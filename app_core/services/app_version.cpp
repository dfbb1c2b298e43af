#include "app_core/services/app_version.hpp"

namespace app_core::services {

std::string build_app_version() { return ORBALEN_APP_VERSION; }

}  // namespace app_core::services
