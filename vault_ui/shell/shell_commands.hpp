// The desktop shell's keyboard commands, the history of viewed items that
// back and forward walk, and the two state toggles the shortcuts flip. The
// key map, when a command is enabled and the focus hand-off belong to the
// shell view; the commands act through a sink (router, frames, quick
// actions, the sheet) and the state store.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::shell {

enum class ShellCommand {
  search,
  new_item,
  edit,
  copy_username,
  copy_password,
  copy_code,
  open_and_fill,
  reveal,
  lock,
  settings,
  shortcuts,
  back,
  forward,
  toggle_sidebar,
  switch_vault
};

struct ShellIntent {
  ShellCommand command = ShellCommand::search;
  int index = 0;  // the vault's position 0-8 for switch_vault, else 0
  friend bool operator==(const ShellIntent&, const ShellIntent&) = default;
};

// True hides the desktop sidebar; it survives a lock.
extern const app_core::state::StateProvider<bool> sidebar_collapsed_provider;
// True shows every secret of the detail pane; every selection change ends it.
extern const app_core::state::StateProvider<bool> reveal_secrets_provider;

// The items viewed, oldest first, at most 50; it never changes while back
// or forward applies an entry.
class ViewedHistory {
 public:
  static constexpr std::size_t capacity = 50;

  // On every change of the selected item: reveal-all off, then the id
  // recorded unless stepping, none, or the current entry already.
  void on_selection_changed(app_core::state::Scope& scope, const std::optional<std::string>& id);
  // From the current position plus `direction` (−1 or +1) on, the first
  // entry whose id `present` takes; none when the walk leaves the history.
  std::optional<std::size_t> step(int direction, const std::function<bool(const std::string&)>& present) const;
  // Moves to `position` and selects its id with the stepping flag set.
  void apply(app_core::state::Scope& scope, std::size_t position);

  const std::vector<std::string>& entries() const noexcept { return entries_; }
  // −1 while empty.
  long position() const noexcept { return position_; }
  bool stepping() const noexcept { return stepping_; }

 private:
  std::vector<std::string> entries_;
  long position_ = -1;
  bool stepping_ = false;
};

// What the commands need of the shell view and its neighbours.
class ShellCommandSink {
 public:
  virtual ~ShellCommandSink() = default;
  virtual bool mounted() const = 0;
  virtual void navigate(const std::string& path) = 0;
  // Once, after the next frame.
  virtual void after_next_frame(std::function<void()> callback) = 0;
  virtual void focus_search() = 0;
  virtual app_core::services::Task<bool> copy_item_field(app_core::models::VaultItemPtr item,
                                                         utils::ItemCopyField field) = 0;
  virtual app_core::services::Task<bool> open_website_and_fill(app_core::models::VaultItemPtr item) = 0;
  virtual app_core::services::Task<void> show_keyboard_shortcuts() = 0;
  virtual void show_error(const std::string& message) = 0;
};

class ShellCommands {
 public:
  ShellCommands(app_core::state::Scope& scope, ShellCommandSink& sink, ViewedHistory& history)
      : scope_(scope), sink_(sink), history_(history) {}

  // Completes when the command is done; failures (but the lock's) reach the caller.
  app_core::services::Task<void> run(ShellIntent intent);
  // The history position back (−1) or forward (+1) that still names an item of the list.
  std::optional<std::size_t> step(int direction) const;
  // Navigates home at once, then runs `then` after the next frame.
  void on_home_then(std::function<void()> then);

 private:
  app_core::services::Task<void> lock();
  app_core::services::Task<void> switch_vault(int index);
  app_core::services::Task<void> walk(int direction);

  app_core::state::Scope& scope_;
  ShellCommandSink& sink_;
  ViewedHistory& history_;
};

}  // namespace vault_ui::shell
