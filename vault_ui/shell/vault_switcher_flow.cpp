/*
 * Runs the vault menu and its actions as chains of asynchronous steps that reach the user only
 * through the flow's view. show_switcher_menu() waits for the vault list and the current id, shows
 * the entries and hands the pick to the switch, create, rename or delete flow. Callbacks capture
 * the flow by value, which keeps the view alive; the scope is a plain pointer and must outlive
 * them. The view is checked again after a wait, since the header can vanish meanwhile. Failures
 * while a vault is being changed become error toasts, and a closed dialog just ends the flow.
 */
#include "vault_ui/shell/vault_switcher_flow.hpp"

#include <QString>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/shell/settled_value.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;
using core::VaultListEntry;
using design_system::ZelviIcons;

namespace {

using Vaults = std::vector<VaultListEntry>;

Task<void> finished() { return core::done_task(); }

// Looked up at use, not carried across waits, so texts shown late in a flow follow a language
// change.
const app_core::l10n::AppLocalizations& table_of(const SwitcherFlow& flow) {
  return l10n::localizations_for(flow.scope->read(core::locale_provider));
}

bool shown(const SwitcherFlow& flow) { return flow.view && flow.view->mounted(); }

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

std::string name_shown(const SwitcherFlow& flow, const std::string& stored) {
  return l10n::vault_name_label(table_of(flow), stored);
}

void show_failure(const SwitcherFlow& flow, const core::ServiceError& error, std::string_view context) {
  if (!shown(flow)) return;
  const auto& table = table_of(flow);
  flow.view->error(utils::friendly_error(utils::failure_of(error), {context, &table}));
}

template <class T>
std::expected<std::shared_ptr<T>, core::ServiceError> service_of(const SwitcherFlow& flow,
                                                                 const app_core::state::ServiceProvider<T>& provider) {
  // The provider's error becomes a ServiceError with the same message, so a service that cannot be
  // had is handled like a failed call.
  auto found = flow.scope->read(provider);
  if (!found) return std::unexpected(core::ServiceError{found.error().message});
  return *found;
}

// Runs `next` after `step` succeeded; a failure passes on unchanged.
template <class T, class Next>
auto then_ok(Task<T> step, Next next) {
  using R = std::invoke_result_t<Next&, T>;
  // next returns a task itself, and the chain completes when that one does. R is that task's type,
  // so the error has to be wrapped anew as an R.
  return step.then(nullptr, [next = std::move(next)](typename Task<T>::Result done) mutable -> R {
    if (!done) return R::failed(done.error());
    return next(std::move(*done));
  });
}
template <class Next>
Task<void> then_done(Task<void> step, Next next) {
  return step.then(nullptr, [next = std::move(next)](Task<void>::Result done) mutable -> Task<void> {
    if (!done) return Task<void>::failed(done.error());
    return next();
  });
}

// What every vault change reads again.
void refresh_vault_views(app_core::state::Scope& scope) {
  scope.invalidate(core::vault_list_provider);
  scope.invalidate(core::current_vault_id_provider);
  scope.invalidate(core::vault_info_provider);
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->rescan();
}

Task<void> set_list_scope(const SwitcherFlow& flow) {
  auto vault = service_of(flow, core::vault_service_provider);
  if (!vault) return Task<void>::failed(vault.error());
  return (*vault)->set_list_scope();
}

Task<void> remember_active(const SwitcherFlow& flow, const std::string& id) {
  auto preferences = service_of(flow, core::preferences_service_provider);
  if (!preferences) return Task<void>::failed(preferences.error());
  return (*preferences)->set_active_vault_id(id);
}

// When the list lacks the id, the id also serves as the name and both flags are false, so callers
// always get an entry.
VaultListEntry entry_or_stand_in(const Vaults& vaults, const std::string& id) {
  for (const auto& vault : vaults)
    if (vault.id == id) return vault;
  return VaultListEntry{id, id, false, false};
}

}  // namespace

// Lists the vaults in the order given, then the actions. With two vaults, 0 and 1 switch, 2
// creates, 3 renames and 4, if offered, deletes. The caller maps the picked index back by this
// order.
std::vector<VaultMenuEntry> vault_menu_entries(const Vaults& vaults, const std::string& current_id,
                                               const app_core::l10n::AppLocalizations& table) {
  std::vector<VaultMenuEntry> entries;
  bool current_primary = false;
  for (const auto& vault : vaults) {
    std::string label = l10n::vault_name_label(table, vault.name);
    if (vault.id == current_id) {
      label = table.vault_menu_current(label);
      current_primary = vault.primary;
    }
    entries.push_back({{VaultActionKind::switch_to, vault.id, vault.name},
                       std::move(label),
                       vault.is_shared ? ZelviIcons::people : ZelviIcons::shield});
  }
  entries.push_back({{VaultActionKind::create}, std::string(table.vault_menu_new()), ZelviIcons::plus});
  entries.push_back({{VaultActionKind::rename}, std::string(table.vault_menu_rename()), ZelviIcons::edit});
  // Delete is not offered for a primary or legacy default vault. delete_target() leans on this:
  // its first two passes do not compare with the current id.
  if (current_id != legacy_default_vault_id && !current_primary)
    entries.push_back({{VaultActionKind::remove}, std::string(table.vault_menu_delete()), ZelviIcons::trash});
  return entries;
}

// Picks the vault that takes over as active and may receive the items: the primary one, else the
// legacy default, else the first that is not current. With Work current, then Home, then a primary
// Family, it is Family.
std::optional<VaultListEntry> delete_target(const Vaults& vaults, const std::string& current_id) {
  for (const auto& vault : vaults)
    if (vault.primary) return vault;
  for (const auto& vault : vaults)
    if (vault.id == legacy_default_vault_id) return vault;
  for (const auto& vault : vaults)
    if (vault.id != current_id) return vault;
  return std::nullopt;
}

// The confirm button changes meaning with the count. With items it moves them and the secondary
// button deletes them; with none it deletes the vault and stands alone, marked as dangerous.
// delete_vault() reads the answer by the same rule.
VaultDeleteQuestion vault_delete_question(const app_core::l10n::AppLocalizations& table, const std::string& name,
                                          const std::string& target, std::int64_t items) {
  VaultDeleteQuestion question;
  question.title = table.vault_delete_title(name);
  question.cancel_label = std::string(table.vault_dialog_cancel());
  if (items > 0) {
    question.message = table.vault_delete_with_items(items, target);
    question.confirm_label = std::string(table.vault_delete_move());
    question.secondary_label = std::string(table.vault_delete_all());
  } else {
    question.message = table.vault_delete_empty(target);
    question.confirm_label = std::string(table.vault_delete_confirm());
    question.danger_confirm = true;
  }
  return question;
}

// A failure ends as an error toast, not in the returned task, which completes normally either way.
Task<void> switch_to_vault(SwitcherFlow flow, const std::string& vault_id) {
  return activate_vault(*flow.scope, vault_id).then(nullptr, [flow](Task<void>::Result done) {
    if (!done) show_failure(flow, done.error(), "vault-switch");
  });
}

// Both providers must settle before the menu is built. If either fails, the flow ends without a
// menu.
Task<void> show_switcher_menu(SwitcherFlow flow) {
  return settled_value(*flow.scope, core::vault_list_provider)
      .then(nullptr, [flow](Task<Vaults>::Result vaults) -> Task<void> {
        if (!vaults) return finished();
        return settled_value(*flow.scope, core::current_vault_id_provider)
            .then(nullptr, [flow, vaults = *vaults](Task<std::string>::Result current) -> Task<void> {
              if (!current || !shown(flow)) return finished();
              auto entries = vault_menu_entries(vaults, *current, table_of(flow));
              // The actions are copied out first, because the entries are moved into the view.
              // Both lists keep the same order.
              std::vector<VaultAction> actions;
              for (const auto& entry : entries) actions.push_back(entry.action);
              return flow.view->show_menu(std::move(entries))
                  .then(nullptr, [flow, actions, current = *current](Task<std::optional<std::size_t>>::Result chosen) {
                    // The checks run in this order because the index can be read only from a
                    // successful, non-empty answer. With 5 actions, index 4 passes and 5 ends the
                    // flow.
                    if (!chosen || !*chosen || **chosen >= actions.size() || !shown(flow)) return finished();
                    const VaultAction& action = actions[**chosen];
                    switch (action.kind) {
                      case VaultActionKind::switch_to:
                        if (action.id == current) return finished();
                        return switch_to_vault(flow, action.id);
                      case VaultActionKind::create: return create_vault(flow);
                      case VaultActionKind::rename: return rename_vault(flow, current);
                      case VaultActionKind::remove: return delete_vault(flow, current);
                    }
                    return finished();
                  });
            });
      });
}

// The flow must have a view, as it is used at once. The name is taken as it comes, so the view has
// to deliver it trimmed, as VaultNameDialog does.
Task<void> create_vault(SwitcherFlow flow) {
  return flow.view->ask_new_name().then(nullptr, [flow](Task<std::optional<std::string>>::Result name) -> Task<void> {
    if (!name || !*name || !shown(flow)) return finished();
    auto info = service_of(flow, core::vault_info_service_provider);
    if (!info) {
      show_failure(flow, info.error(), "vault-create");
      return finished();
    }
    const std::string chosen = **name;
    // The core makes the new vault the active one; the sidebar keeps its section.
    Task<void> steps = then_ok((*info)->new_vault_id(), [flow, info = *info, chosen](std::string id) {
      // The id is obtained before the vault exists, so the same one names the vault and is then
      // remembered as active.
      return then_ok(info->create_named_vault(chosen, id), [flow, id](VaultListEntry) {
        return then_done(remember_active(flow, id), [flow] {
          return then_done(set_list_scope(flow), [flow] {
            refresh_vault_views(*flow.scope);
            return finished();
          });
        });
      });
    });
    return steps.then(nullptr, [flow, chosen](Task<void>::Result done) {
      if (!done) return show_failure(flow, done.error(), "vault-create");
      if (shown(flow)) flow.view->toast(table_of(flow).vault_created(name_shown(flow, chosen)));
    });
  });
}

Task<void> rename_vault(SwitcherFlow flow, const std::string& current_id) {
  return settled_value(*flow.scope, core::vault_list_provider)
      .then(nullptr, [flow, current_id](Task<Vaults>::Result vaults) -> Task<void> {
        if (!vaults || !shown(flow)) return finished();
        const VaultListEntry entry = entry_or_stand_in(*vaults, current_id);
        // The field starts from the name the sidebar shows (the default
        // vault's stored name reads in the interface's language).
        const std::string shown_name = name_shown(flow, entry.name);
        return flow.view->ask_rename(shown_name)
            .then(nullptr, [flow, current_id, shown_name](Task<std::optional<std::string>>::Result name) -> Task<void> {
              if (!name || !*name || !shown(flow)) return finished();
              // A name of blanks ends like a cancel. The comparison uses the shown name: if the
              // default vault reads Personal and is saved untouched, writing that would replace
              // its stored name with one language's wording.
              const std::string next = trimmed(**name);
              // Unchanged: the stored name stays as it is.
              if (next.empty() || next == shown_name) return finished();
              auto info = service_of(flow, core::vault_info_service_provider);
              if (!info) {
                show_failure(flow, info.error(), "vault-rename");
                return finished();
              }
              return (*info)->rename_vault(current_id, next).then(nullptr, [flow, next](Task<void>::Result done) {
                if (!done) return show_failure(flow, done.error(), "vault-rename");
                // The id and the items are unchanged, so only the providers that carry the name
                // are read again. Only the toast depends on the header still being there.
                flow.scope->invalidate(core::vault_list_provider);
                flow.scope->invalidate(core::vault_info_provider);
                if (shown(flow)) flow.view->toast(table_of(flow).vault_renamed(name_shown(flow, next)));
              });
            });
      });
}

namespace {

// The two vaults are filled in before the question and move after the answer. With move false
// nothing is carried over to the target.
struct DeletePlan {
  VaultListEntry current;
  VaultListEntry target;
  bool move = false;
};

// Once the target is active, the list scope and every vault view are read
// again whatever fails after, so the window never keeps the old vault.
Task<void> after_activation(SwitcherFlow flow, DeletePlan plan) {
  // Checked only inside the chain, so a missing service fails like any other step and the refresh
  // below still runs.
  auto info = service_of(flow, core::vault_info_service_provider);
  // The old vault is deleted only after the preferences name the target, so they do not point at a
  // deleted vault.
  Task<void> rest = then_done(remember_active(flow, plan.target.id), [plan, info] {
    if (!info) return Task<void>::failed(info.error());
    return (*info)->delete_vault(plan.current.id);
  });
  return rest.then(nullptr, [flow](Task<void>::Result done) -> Task<void> {
    flow.scope->invalidate(core::deleted_vaults_provider);
    return set_list_scope(flow).then(nullptr, [flow, done](Task<void>::Result scoped) -> Task<void>::Result {
      refresh_vault_views(*flow.scope);
      // The earlier failure wins: if the delete and the list scope both fail, the delete's error
      // is reported.
      if (!done) return std::unexpected(done.error());
      if (!scoped) return std::unexpected(scoped.error());
      return {};
    });
  });
}

// The order matters: items move first, then the target becomes active, and the delete comes last.
// If the move fails, the old vault is neither deleted nor replaced as the active one.
Task<void> carry_out_delete(SwitcherFlow flow, DeletePlan plan) {
  auto info = service_of(flow, core::vault_info_service_provider);
  if (!info) {
    show_failure(flow, info.error(), "vault-delete");
    return finished();
  }
  // Without a move, a ready zero starts the chain, so both cases run the same steps.
  Task<std::int64_t> moved =
      plan.move ? (*info)->move_all_items(plan.current.id, plan.target.id) : Task<std::int64_t>::ready(0);
  Task<std::int64_t> steps = then_ok(std::move(moved), [flow, plan, info = *info](std::int64_t count) {
    return then_done(info->set_active_vault(plan.target.id), [flow, plan] { return after_activation(flow, plan); })
        .then(nullptr, [count](Task<void>::Result done) -> Task<std::int64_t>::Result {
          if (!done) return std::unexpected(done.error());
          return count;
        });
  });
  return steps.then(nullptr, [flow, plan](Task<std::int64_t>::Result done) {
    if (!done) return show_failure(flow, done.error(), "vault-delete");
    if (!shown(flow)) return;
    const auto& table = table_of(flow);
    const std::string name = name_shown(flow, plan.current.name);
    flow.view->toast(plan.move ? table.vault_moved_and_deleted(*done, name_shown(flow, plan.target.name), name)
                               : table.vault_deleted(name));
  });
}

}  // namespace

Task<void> delete_vault(SwitcherFlow flow, const std::string& current_id) {
  return settled_value(*flow.scope, core::vault_list_provider)
      .then(nullptr, [flow, current_id](Task<Vaults>::Result vaults) -> Task<void> {
        if (!vaults || !shown(flow)) return finished();
        const auto& table = table_of(flow);
        // The last vault stays. This also lets delete_target() be dereferenced below: among two
        // vaults with different ids, one is always found.
        if (vaults->size() <= 1) {
          flow.view->toast(std::string(table.vault_delete_only()));
          return finished();
        }
        DeletePlan plan{entry_or_stand_in(*vaults, current_id), *delete_target(*vaults, current_id), false};
        auto info = service_of(flow, core::vault_info_service_provider);
        if (!info) return finished();
        return (*info)->vault_item_count(current_id).then(nullptr, [flow, plan](Task<std::int64_t>::Result n) mutable {
          if (!n || !shown(flow)) return finished();
          auto question = vault_delete_question(table_of(flow), name_shown(flow, plan.current.name),
                                                name_shown(flow, plan.target.name), *n);
          // Copied now, because the question is moved into the view; the title becomes the reason
          // for verify().
          const std::string reason = question.title;
          const bool has_items = *n > 0;
          return flow.view->confirm_delete(std::move(question))
              .then(nullptr, [flow, plan, reason, has_items](Task<std::optional<bool>>::Result answer) mutable {
                if (!answer || !*answer || !shown(flow)) return finished();
                // For an empty vault only true goes on. With 3 items both buttons do: true moves
                // them, false deletes them.
                if (!has_items && !**answer) return finished();
                plan.move = has_items && **answer;
                // Verification comes after the choice and before the first change, so a refusal
                // leaves both vaults as they were. An error counts as a refusal.
                return flow.view->verify(reason).then(nullptr, [flow, plan](Task<bool>::Result verified) {
                  if (!verified || !*verified) {
                    if (shown(flow)) flow.view->toast(std::string(table_of(flow).vault_auth_cancelled()));
                    return finished();
                  }
                  return carry_out_delete(flow, plan);
                });
              });
        });
      });
}

}  // namespace vault_ui::shell
