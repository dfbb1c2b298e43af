/*
 * Runs restoring and purging a deleted vault as chains of tasks, each continuation holding its own
 * copy of the flow. The copies share the host and keep it alive to the end of the chain, while the
 * scope and the text table are plain pointers that must outlive it. Success invalidates the
 * deleted-vault list and then toasts; a failure goes through show_failure. A closed row silences
 * the messages but doesn't stop an erase already under way.
 */
#include "vault_ui/vault/panes/deleted_vault_flow.hpp"

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/shell/activate_vault.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::vault::panes {

namespace {

namespace svc = app_core::services;
using design_system::ZelviIcons;
using svc::Task;

Task<void> finished() { return svc::done_task(); }

bool shown(const DeletedVaultRowFlow& flow) { return flow.host->mounted(); }

std::string name_of(const DeletedVaultRowFlow& flow) { return l10n::vault_name_label(*flow.table, flow.entry.name); }

void show_failure(const DeletedVaultRowFlow& flow, const svc::ServiceError& error, std::string_view context) {
  if (!shown(flow)) return;
  flow.host->error(utils::friendly_error(utils::failure_of(error), {context, flow.table}));
}

Task<void> erase(DeletedVaultRowFlow flow, std::shared_ptr<svc::VaultInfoService> info) {
  return info->purge_deleted_vault(flow.entry.id).then(nullptr, [flow](Task<void>::Result done) {
    if (!done) return show_failure(flow, done.error(), "vault-purge");
    // Comes before the mounted test: the list has changed for whoever reads it, even if this row
    // closed meanwhile.
    flow.scope->invalidate(svc::deleted_vaults_provider);
    if (shown(flow)) flow.host->toast(flow.table->deleted_vault_purged(name_of(flow)), ZelviIcons::trash, true);
  });
}

}  // namespace

Task<void> restore_deleted_vault(DeletedVaultRowFlow flow) {
  flow.host->set_busy(true);
  auto info = flow.scope->read(svc::vault_info_service_provider);
  // A service that can't be read becomes a failed task, so both cases end in the continuation
  // below, which also clears the busy state.
  Task<void> steps = info ? (*info)
                                ->restore_deleted_vault(flow.entry.id)
                                .then(nullptr,
                                      [flow](Task<std::string>::Result restored) -> Task<void> {
                                        if (!restored) return Task<void>::failed(restored.error());
                                        // The chain waits for the activation too, so its failure
                                        // lands in the same error branch.
                                        return shell::activate_vault(*flow.scope, *restored);
                                      })
                          : Task<void>::failed(svc::ServiceError{info.error().message});
  return steps.then(nullptr, [flow](Task<void>::Result done) {
    if (done) {
      flow.scope->invalidate(svc::deleted_vaults_provider);
      if (shown(flow)) flow.host->toast(flow.table->deleted_vault_restored(name_of(flow)), ZelviIcons::shield, false);
    } else {
      show_failure(flow, done.error(), "vault-restore");
    }
    if (shown(flow)) flow.host->set_busy(false);
  });
}

Task<void> purge_deleted_vault(DeletedVaultRowFlow flow) {
  PurgeQuestion question = purge_question(*flow.table, flow.entry);
  // Copied before the question is moved into confirm; the presence check uses it as its reason.
  const std::string reason = question.title;
  return flow.host->confirm(std::move(question))
      .then(nullptr, [flow, reason](Task<std::optional<bool>>::Result answer) -> Task<void> {
        // A failed dialog, no answer, "false" and a row closed meanwhile all end here without a
        // message.
        if (!answer || !*answer || !**answer || !shown(flow)) return finished();
        return flow.host->verify(reason).then(nullptr, [flow](Task<bool>::Result verified) -> Task<void> {
          if (!verified || !*verified) return finished();
          auto info = flow.scope->read(svc::vault_info_service_provider);
          if (!info) {
            show_failure(flow, svc::ServiceError{info.error().message}, "vault-purge");
            return finished();
          }
          return erase(flow, *info);
        });
      });
}

}  // namespace vault_ui::vault::panes
