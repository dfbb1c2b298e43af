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

// `orbalen` beside the desktop program, else in "../cli" from its folder;
// the PATH is never searched. None when neither is an executable file.
std::optional<std::filesystem::path> locate_cli_beside(const std::filesystem::path& program_dir);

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
