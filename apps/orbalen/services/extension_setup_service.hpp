// Registers the browser extension's native messaging host by running the
// command-line program's "install-native-host" (an argument list, no shell).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"

namespace apps::orbalen::services {

struct ExtensionSetupResult {
  app_core::services::ExtensionSetupStatus status = app_core::services::ExtensionSetupStatus::Ok;
  std::optional<std::string> detail;
  friend bool operator==(const ExtensionSetupResult&, const ExtensionSetupResult&) = default;
};

class ExtensionSetupService {
 public:
  using Locate = std::function<std::optional<std::filesystem::path>()>;
  // Without `locate`, the program is looked for beside the running one.
  explicit ExtensionSetupService(Locate locate = {});

  app_core::services::Task<ExtensionSetupResult> install_manifests();

 private:
  Locate locate_;
};

}  // namespace apps::orbalen::services
