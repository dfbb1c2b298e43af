/*
 * Carries out the shell's keyboard commands and keeps the history of viewed items for back and
 * forward. run() reads the selected item once and dispatches: some commands change providers in
 * the scope, others go through sink_ to navigate, copy or show something. Back and forward search
 * the history for an item that still exists and select it with recording held off. Locking and
 * switching vaults finish later, through the tasks they return.
 */
#include "vault_ui/shell/shell_commands.hpp"

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/shell/settled_value.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;

namespace {

Task<void> command_done() { return app_core::async::ready_future<core::ServiceError>(); }

// Drops the value of a finished task but keeps its error, so commands with different results share
// one return type.
template <class T>
Task<void> without_value(Task<T> task) {
  return task.then(nullptr, [](typename Task<T>::Result result) -> Task<void>::Result {
    if (!result) return std::unexpected(result.error());
    return {};
  });
}

// Prefers the typed error, and falls back on the bare message when there is none.
utils::Failure lock_failure(const core::AuthFailure& failure) {
  if (failure.auth_error) return utils::failure_of(failure.auth_error->error);
  return utils::failure_of(core::ServiceError{failure.message});
}

}  // namespace

void ViewedHistory::on_selection_changed(app_core::state::Scope& scope, const std::optional<std::string>& id) {
  // Revealed secrets are hidden on each change of selection, also when stepping through the
  // history or when nothing is selected, so this comes before the returns.
  scope.set(reveal_secrets_provider, false);
  if (stepping_ || !id) return;
  // Selecting the entry already current adds no duplicate and keeps the entries ahead of it.
  if (position_ >= 0 && entries_[static_cast<std::size_t>(position_)] == *id) return;
  // A new selection cuts off everything ahead: with A, B, C and position 0, choosing D leaves A, D
  // and position 1. A position of -1 empties the list.
  entries_.resize(static_cast<std::size_t>(position_ + 1));
  // When full, the oldest entry makes room, so the list never grows past capacity.
  if (entries_.size() >= capacity) entries_.erase(entries_.begin());
  entries_.push_back(*id);
  position_ = static_cast<long>(entries_.size()) - 1;
}

// Skips entries that are no longer present: from C in A, B, C, going back with B deleted returns
// index 0. It moves nothing itself; apply() does. The direction is -1 or +1, as zero would stay on
// one entry.
std::optional<std::size_t> ViewedHistory::step(int direction,
                                               const std::function<bool(const std::string&)>& present) const {
  for (long at = position_ + direction; at >= 0 && at < static_cast<long>(entries_.size()); at += direction) {
    if (present(entries_[static_cast<std::size_t>(at)])) return static_cast<std::size_t>(at);
  }
  return std::nullopt;
}

void ViewedHistory::apply(app_core::state::Scope& scope, std::size_t position) {
  position_ = static_cast<long>(position);
  // While the flag is set, on_selection_changed() returns before it records, so stepping neither
  // adds an entry nor cuts off those ahead.
  stepping_ = true;
  scope.set(core::selected_item_id_provider, std::optional<std::string>(entries_[position]));
  stepping_ = false;
}

// Asked on every shortcut key (whether back and forward apply): each entry
// is looked up by id, never the whole list walked, which at 100,000 items
// held the key 50 ms a look.
std::optional<std::size_t> ShellCommands::step(int direction) const {
  const auto vault = scope_.read(core::vault_service_provider);
  if (!vault) return std::nullopt;
  return history_.step(direction, [&](const std::string& id) { return (*vault)->get(id) != nullptr; });
}

// The action waits for the frame after the navigation, so that home has had a chance to appear
// before it is acted on.
void ShellCommands::on_home_then(std::function<void()> then) {
  sink_.navigate("/");
  sink_.after_next_frame(std::move(then));
}

Task<void> ShellCommands::run(ShellIntent intent) {
  // Read once before any navigation, so the command applies to the item that was selected when it
  // was given.
  const app_core::models::VaultItemPtr selected = scope_.read(core::selected_item_provider);
  switch (intent.command) {
    case ShellCommand::search: on_home_then([this] { sink_.focus_search(); }); return command_done();
    case ShellCommand::new_item:
      on_home_then([this] {
        scope_.set(core::creating_new_item_kind_provider,
                   std::optional<app_core::models::ItemKind>(app_core::models::ItemKind::Login));
      });
      return command_done();
    case ShellCommand::edit:
      if (selected) {
        // Only the id is captured, as the action runs a frame later.
        on_home_then(
            [this, id = selected->id] { scope_.set(core::editing_item_id_provider, std::optional<std::string>(id)); });
      }
      return command_done();
    case ShellCommand::copy_username:
    case ShellCommand::copy_password:
    case ShellCommand::copy_code: {
      if (!selected) return command_done();
      const auto field = intent.command == ShellCommand::copy_username   ? utils::ItemCopyField::Username
                         : intent.command == ShellCommand::copy_password ? utils::ItemCopyField::Password
                                                                         : utils::ItemCopyField::OneTimeCode;
      return without_value(sink_.copy_item_field(selected, field));
    }
    case ShellCommand::open_and_fill:
      if (!selected) return command_done();
      return without_value(sink_.open_website_and_fill(selected));
    case ShellCommand::reveal:
      scope_.update(reveal_secrets_provider, [](bool shown) { return !shown; });
      return command_done();
    case ShellCommand::lock: return lock();
    case ShellCommand::settings: sink_.navigate("/settings"); return command_done();
    case ShellCommand::shortcuts: return sink_.show_keyboard_shortcuts();
    case ShellCommand::back: return walk(-1);
    case ShellCommand::forward: return walk(+1);
    case ShellCommand::toggle_sidebar:
      scope_.update(sidebar_collapsed_provider, [](bool collapsed) { return !collapsed; });
      return command_done();
    case ShellCommand::switch_vault: return switch_vault(intent.index);
  }
  return command_done();
}

// The UI locks first, as every other lock path does, so a core that fails
// to lock never leaves the window showing the vault.
Task<void> ShellCommands::lock() {
  scope_.set(core::is_unlocked_provider, false);
  auto auth = scope_.read(core::auth_service_provider);
  // The view may be gone when the core answers, so the sink is asked before navigating.
  auto go_to_unlock = [this] {
    if (sink_.mounted()) sink_.navigate("/unlock");
  };
  // Without an auth service there is nothing to ask; the error is shown and the unlock page opens
  // all the same.
  if (!auth) {
    sink_.show_error(utils::friendly_error(utils::text_failure(auth.error().message), {"lock", nullptr}));
    go_to_unlock();
    return command_done();
  }
  app_core::async::Promise<void, core::ServiceError> done;
  (*auth)->lock().then(nullptr, [this, go_to_unlock, done](core::AuthTask<void>::Result locked) mutable {
    // A refusal is only shown. The unlock page still opens and the task completes without an
    // error, so callers cannot tell a refusal from the result.
    if (!locked) {
      const auto& table = l10n::localizations_for(scope_.read(core::locale_provider));
      sink_.show_error(utils::friendly_error(lock_failure(locked.error()), {"lock", &table}));
    }
    go_to_unlock();
    done.complete({});
  });
  return done.future();
}

// With nothing left to step to, neither the selection nor the page changes.
Task<void> ShellCommands::walk(int direction) {
  if (auto found = step(direction)) {
    history_.apply(scope_, *found);
    sink_.navigate("/");
  }
  return command_done();
}

// The index counts from zero in the order of the vault list: with three vaults, 2 is the last, and
// 3 or a negative number does nothing. Both the list and the current id are waited for, and a
// failure of either is passed to the caller.
Task<void> ShellCommands::switch_vault(int index) {
  return settled_value(scope_, core::vault_list_provider)
      .then(nullptr, [this, index](Task<std::vector<core::VaultListEntry>>::Result vaults) -> Task<void> {
        if (!vaults) return Task<void>::failed(vaults.error());
        if (index < 0 || static_cast<std::size_t>(index) >= vaults->size()) return command_done();
        const std::string id = (*vaults)[static_cast<std::size_t>(index)].id;
        return settled_value(scope_, core::current_vault_id_provider)
            .then(nullptr, [this, id](Task<std::string>::Result current) -> Task<void> {
              if (!current) return Task<void>::failed(current.error());
              // Choosing the vault that is already open ends here, without activating it again.
              if (*current == id) return command_done();
              return activate_vault(scope_, id);
            });
      });
}

}  // namespace vault_ui::shell

namespace vault_ui::shell {

// Starts out false, so the sidebar shows wherever the window has room. MainShell listens to it and
// rearranges on a change.
const app_core::state::StateProvider<bool> sidebar_collapsed_provider("sidebarCollapsedProvider",
                                                                      [](app_core::state::Watch&) { return false; });

// Toggled by the reveal command and set back to false by ViewedHistory when the selection changes,
// so revealing holds for one item at a time.
const app_core::state::StateProvider<bool> reveal_secrets_provider("revealSecretsProvider",
                                                                   [](app_core::state::Watch&) { return false; });

}  // namespace vault_ui::shell
