// The running program's version text (for example "1.4.2+17"), as the
// screens read it asynchronously; the build's own version by default.
#pragma once

#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

std::string build_app_version();

extern const state::AsyncProvider<std::string, ServiceError> app_version_provider;

}  // namespace app_core::services
