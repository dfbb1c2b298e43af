// The AI-client setup calls the AI assistants page and the rules-update
// prompt make, behind one interface so both run on a fake in tests. The
// system form forwards to McpSetupService.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/mcp_setup_service.hpp"

namespace vault_ui::settings {

using app_core::services::AiClient;

class McpSetupPort {
 public:
  virtual ~McpSetupPort() = default;
  virtual std::vector<app_core::services::AiClientState> detect_clients() = 0;
  virtual std::optional<std::filesystem::path> locate_cli() = 0;
  // None when the client has no rules file (or its folder is unknown).
  virtual std::optional<std::filesystem::path> rules_file_path(app_core::services::AiClient client) = 0;
  virtual bool rules_installed(app_core::services::AiClient client) = 0;
  virtual bool rules_outdated(app_core::services::AiClient client, std::string_view rules) = 0;
  virtual app_core::services::McpSetupResult connect(app_core::services::AiClient client, std::string_view rules,
                                                     bool zh) = 0;
  virtual app_core::services::McpSetupResult disconnect(app_core::services::AiClient client) = 0;
  virtual app_core::services::McpSetupResult install_host() = 0;
  virtual std::vector<app_core::services::AiClient> outdated_rule_clients(std::string_view rules) = 0;
  virtual std::string rules_fingerprint(std::string_view rules) = 0;
};

std::shared_ptr<McpSetupPort> system_mcp_setup();

}  // namespace vault_ui::settings
