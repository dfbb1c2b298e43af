/*
 * Defines the state the shared-vault screens watch and the small rules around it. Two state
 * providers record removals, two service providers stay unbound until the host overrides them, and
 * the asynchronous providers go through ask_shared_service, which finds the bound service and
 * makes one call on it.
 */
#include "app_core/services/shared_vault_service.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

bool invite_confirmation(const SharedInvite& invite, bool box_checked) noexcept {
  return invite.from_self || box_checked;
}

}  // namespace app_core::services

namespace app_core::services {

// A counter rather than a flag, so a second removal is a change of value too.
const state::StateProvider<std::int64_t> shared_vault_removed_provider("sharedVaultRemovedProvider",
                                                                       [](state::Watch&) { return std::int64_t{0}; });
const state::StateProvider<std::vector<std::string>> shared_vault_removed_unsynced_provider(
    "sharedVaultRemovedUnsyncedProvider", [](state::Watch&) { return std::vector<std::string>{}; });

bool is_shared_vault_removal(const ServiceError& error) {
  // Either field is enough: an error may carry the removal as its kind or only as its cause.
  return error.kind == ErrorKind::SharedVaultRemoved || error.cause == ErrorCause::SharedVaultRemoved;
}

void note_shared_vault_removed(state::Scope& scope, const ServiceError& error) {
  // The titles go in before the count, so that whoever reacts to the count finds the titles of
  // this removal and not of the previous one. An error without titles clears the old ones.
  scope.set(shared_vault_removed_unsynced_provider, error.unsynced_titles);
  scope.update(shared_vault_removed_provider, [](std::int64_t n) { return n + 1; });
}

const state::ServiceProvider<SharedVaultService> shared_vault_service_provider(
    "sharedVaultServiceProvider", state::unbound, "sharedVaultServiceProvider must be overridden by host app");

const state::ServiceProvider<SharedVaultBridgeCalls> shared_vault_bridge_calls_provider(
    "sharedVaultBridgeCallsProvider", state::unbound, "sharedVaultBridgeCallsProvider must be overridden by host app");

namespace {

template <class T, class Call>
Task<T> ask_shared_service(state::Watch& watch, Call call) {
  auto service = watch(shared_vault_service_provider);
  // A service that can't be read becomes a failed task carrying the message, with the kind left at
  // Text, so a page meets it like any other failed load.
  if (!service) return Task<T>::failed(ServiceError{service.error().message});
  return call(**service);
}

}  // namespace

const state::AsyncProvider<std::optional<SharedStorage>, ServiceError> shared_storage_provider(
    "sharedStorageProvider", [](state::Watch& watch) {
      return ask_shared_service<std::optional<SharedStorage>>(
          watch, [](SharedVaultService& service) { return service.get_shared_storage(); });
    });

const state::AsyncProvider<std::optional<SharedIdentity>, ServiceError> self_identity_provider(
    "selfIdentityProvider", [](state::Watch& watch) {
      return ask_shared_service<std::optional<SharedIdentity>>(
          watch, [](SharedVaultService& service) { return service.get_self_identity(); });
    });

const state::AsyncProvider<std::vector<SharedVaultSummary>, ServiceError> my_shared_vaults_provider(
    "mySharedVaultsProvider", [](state::Watch& watch) {
      return ask_shared_service<std::vector<SharedVaultSummary>>(
          watch, [](SharedVaultService& service) { return service.list_my_shared_vaults(); });
    });

const state::AsyncProvider<std::vector<SharedInvite>, ServiceError> shared_invites_provider(
    "sharedInvitesProvider", [](state::Watch& watch) {
      return ask_shared_service<std::vector<SharedInvite>>(
          watch, [](SharedVaultService& service) { return service.list_shared_invites(); });
    });

const state::Family<std::string, state::AsyncProvider<std::vector<SharedMember>, ServiceError>>
    shared_vault_members_provider("sharedVaultMembersProvider", [](state::Watch& watch,
                                                                   const std::string& shared_vault_id) {
      // Capturing the id by reference holds because ask_shared_service runs the lambda before it
      // returns; a deferred call would need a copy.
      return ask_shared_service<std::vector<SharedMember>>(watch, [&shared_vault_id](SharedVaultService& service) {
        return service.list_shared_members(shared_vault_id);
      });
    });

}  // namespace app_core::services
