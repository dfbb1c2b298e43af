// The AI assistants page at "/settings/mcp": the summary of AI access, the
// supported clients with their setup actions, the snippet for any other
// MCP client, the setup-prompt card and the "Learn more" explanation. Its
// three page states (the tick raised after each action, the full list, the
// open explanation) live with the page, so reopening starts afresh.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/settings/mcp_page_model.hpp"
#include "vault_ui/settings/mcp_setup_port.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

class QVBoxLayout;

namespace vault_ui::settings {

struct McpPageParts {
  app_core::state::Scope* scope = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  std::shared_ptr<McpSetupPort> setup;  // the system's when not given
  std::shared_ptr<vault::PlainClipboard> clipboard;
  // ensure_home_access of the page when not given.
  std::function<app_core::services::Task<bool>()> home_access;
  // Where the running desktop program lies; the application's folder when not given.
  std::optional<std::filesystem::path> program_folder;
};

class McpPageBody final : public QWidget {
 public:
  explicit McpPageBody(McpPageParts parts, QWidget* parent = nullptr);

  int tick() const noexcept { return tick_; }
  bool showing_all() const noexcept { return show_all_; }
  bool learn_more_open() const noexcept { return learn_more_; }
  void toggle_all();
  void toggle_learn_more();
  void run(McpAction action, AiClient client);
  void copy_config();
  std::filesystem::path cli_path() const;
  // The statistic tiles' values as last built.
  std::size_t shown_reads() const noexcept { return shown_reads_; }
  std::size_t shown_remote() const noexcept { return shown_remote_; }

 private:
  void rebuild();
  void add_summary(QVBoxLayout& column, const std::vector<AiClientState>& states);
  void add_clients(QVBoxLayout& column, const std::vector<AiClientState>& states);
  void add_learn_more(QVBoxLayout& column);
  utils::ActionView view();

  McpPageParts parts_;
  int tick_ = 0;
  bool show_all_ = false;
  bool learn_more_ = false;
  std::size_t shown_reads_ = 0;
  std::size_t shown_remote_ = 0;
  QWidget* content_ = nullptr;
  std::vector<app_core::state::Subscription> watches_;
};

// The page under the settings sub-page bar; marks the AI entry as seen.
QWidget* make_mcp_page(McpPageParts parts);

}  // namespace vault_ui::settings
