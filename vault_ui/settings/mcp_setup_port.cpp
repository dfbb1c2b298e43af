/*
 * Turns the static functions of McpSetupService into virtual calls on an object without state. The
 * overrides pass their arguments through unchanged, and the class is local to this source, so
 * callers get an instance from system_mcp_setup.
 */
#include "vault_ui/settings/mcp_setup_port.hpp"

namespace vault_ui::settings {
namespace {

namespace core = app_core::services;

class SystemMcpSetup final : public McpSetupPort {
 public:
  std::vector<core::AiClientState> detect_clients() override { return core::McpSetupService::detect_clients(); }
  std::optional<std::filesystem::path> locate_cli() override { return core::McpSetupService::locate_cli(); }
  // The service's result is tested and unwrapped by hand: a result that tests false becomes
  // nullopt, otherwise the path it holds is copied out.
  std::optional<std::filesystem::path> rules_file_path(core::AiClient client) override {
    auto path = core::McpSetupService::rules_file_path(client);
    if (!path) return std::nullopt;
    return *path;
  }
  bool rules_installed(core::AiClient client) override { return core::McpSetupService::rules_installed(client); }
  bool rules_outdated(core::AiClient client, std::string_view rules) override {
    return core::McpSetupService::rules_outdated(client, rules);
  }
  core::McpSetupResult connect(core::AiClient client, std::string_view rules, bool zh) override {
    return core::McpSetupService::connect(client, rules, zh);
  }
  core::McpSetupResult disconnect(core::AiClient client) override { return core::McpSetupService::disconnect(client); }
  core::McpSetupResult install_host() override { return core::McpSetupService::install_host(); }
  std::vector<core::AiClient> outdated_rule_clients(std::string_view rules) override {
    return core::McpSetupService::outdated_rule_clients(rules);
  }
  std::string rules_fingerprint(std::string_view rules) override {
    return core::McpSetupService::rules_fingerprint(rules);
  }
};

}  // namespace

// Each call makes a new instance. Shared ownership lets asynchronous callers such as
// run_ai_rules_prompt keep it alive until their last step.
std::shared_ptr<McpSetupPort> system_mcp_setup() { return std::make_shared<SystemMcpSetup>(); }

}  // namespace vault_ui::settings
