/*
 * Supplies the ORBALEN_APP_VERSION text, both directly and through an asynchronous provider whose
 * task is already complete when it is created.
 */
#include "app_core/services/app_version.hpp"

namespace app_core::services {

std::string build_app_version() { return ORBALEN_APP_VERSION; }

}  // namespace app_core::services

namespace app_core::services {

const state::AsyncProvider<std::string, ServiceError> app_version_provider("appVersionProvider", [](state::Watch&) {
  return Task<std::string>::ready(build_app_version());
});

}  // namespace app_core::services
