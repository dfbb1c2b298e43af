/*
 * Reports the one component version of the bridge as the version of the core and of its four parts
 * alike.
 */
#include "safecore/api/app/version.hpp"

#include "safecore/bridge/builtin_functions.hpp"

namespace safecore::api::app {

AppVersionInfo version_info() {
  const std::string version(bridge::component_version);
  return AppVersionInfo{
      .core_version = version,
      .crypto_version = version,
      .vault_version = version,
      .sync_version = version,
      .audit_version = version,
  };
}

}  // namespace safecore::api::app
