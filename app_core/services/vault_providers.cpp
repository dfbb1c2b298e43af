// The state-store declarations of vault_providers.hpp, defined once here.
#include "app_core/services/vault_providers.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

// Has no default, unlike the notifier below: a scope that does not override it gets an error with
// this text. The providers here therefore check the result before they use the service.
const state::ServiceProvider<VaultService> vault_service_provider(
    "vaultServiceProvider", state::unbound, "vaultServiceProvider must be overridden by host app");

// Only the starting value; later lists arrive through the publisher that bind_item_list sets.
// Without a service it is an empty list rather than null, so that readers such as
// due_reminders_provider can walk it unchecked.
const state::StateProvider<models::ItemList> vault_items_provider("vaultItemsProvider",
                                                                  [](state::Watch& watch) -> models::ItemList {
                                                                    auto service = watch.read(vault_service_provider);
                                                                    return service ? (*service)->items()
                                                                                   : models::make_item_list({});
                                                                  });

// No id means nothing is selected; both selected-item providers then answer null without asking
// the service.
const state::StateProvider<std::optional<std::string>> selected_item_id_provider("selectedItemIdProvider",
                                                                                 [](state::Watch&) {
                                                                                   return std::optional<std::string>();
                                                                                 });

const state::StateProvider<std::optional<std::string>> editing_item_id_provider("editingItemIdProvider",
                                                                                [](state::Watch&) {
                                                                                  return std::optional<std::string>();
                                                                                });

const state::StateProvider<std::optional<models::ItemKind>> creating_new_item_kind_provider(
    "creatingNewItemKindProvider", [](state::Watch&) { return std::optional<models::ItemKind>(); });

const state::StateProvider<std::optional<std::string>> search_query_request_provider(
    "searchQueryRequestProvider", [](state::Watch&) { return std::optional<std::string>(); });

const state::StateProvider<bool> item_rows_arriving_provider("itemRowsArrivingProvider",
                                                             [](state::Watch&) { return false; });

// The list's own entry for the selected id, or null when nothing is selected, the service is
// missing or the list no longer holds the id.
const state::Provider<models::VaultItemPtr> selected_item_provider("selectedItemProvider",
                                                                   [](state::Watch& watch) -> models::VaultItemPtr {
                                                                     const auto id = watch(selected_item_id_provider);
                                                                     if (!id) return nullptr;
                                                                     // Watched for its changes only; the value is dropped
                                                                     // because get() does the lookup. The service
                                                                     // replaces its list before it calls the publisher,
                                                                     // so the lookup already sees the new one.
                                                                     watch(vault_items_provider);
                                                                     auto service = watch.read(vault_service_provider);
                                                                     return service ? (*service)->get(*id) : nullptr;
                                                                   });

const state::AsyncProvider<models::VaultItemPtr, ServiceError> selected_item_detail_provider(
    "selectedItemDetailProvider", [](state::Watch& watch) -> Task<models::VaultItemPtr> {
      const auto id = watch(selected_item_id_provider);
      // No selection is a finished, successful result, so a screen shows neither loading nor an
      // error for it.
      if (!id) return Task<models::VaultItemPtr>::ready(nullptr);
      // Fetched again when the list's entry of the item changes (a write
      // reads the list anew); a list published again with later facts that
      // leave the entry as it was keeps the detail there is.
      watch(selected_item_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<models::VaultItemPtr>::failed(ServiceError{service.error().message});
      // Asked by id even when the list has no entry for it: only a missing selection or service
      // ends the fetch earlier.
      return (*service)->fetch_detail(*id);
    });

// Worked out again when the list changes. Passing time alone does not rerun it, so a reminder that
// falls due in between shows up at the next run.
const state::Provider<models::ItemList> due_reminders_provider(
    "dueRemindersProvider", [](state::Watch& watch) -> models::ItemList {
      const auto items = watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return models::make_item_list({});
      // Read once, so that the whole list is judged against the same moment, and from the
      // service's clock, so that a clock handed to the service governs this too.
      const auto now = (*service)->clock().unix_ms();
      std::vector<models::VaultItemPtr> due;
      for (const auto& item : *items)
        if (!item->in_trash() && item->reminder_due(now)) due.push_back(item);
      // Stable, so reminders due at the same time keep the list's order: due times 500, 200, 500
      // become 200 and then the two 500s as they were listed. An item without a due time would
      // count as 0 and come first.
      std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->reminder_due_at.value_or(0) < b->reminder_due_at.value_or(0);
      });
      return models::make_item_list(std::move(due));
    });

// The list is watched only as a signal to read the log again; its value is not used. An access
// that leaves the list alone does not refresh the log by itself.
const state::AsyncProvider<std::vector<models::AiAccessEntry>, ServiceError> ai_access_log_provider(
    "aiAccessLogProvider", [](state::Watch& watch) -> Task<std::vector<models::AiAccessEntry>> {
      watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<std::vector<models::AiAccessEntry>>::failed(ServiceError{service.error().message});
      return (*service)->ai_access_log();
    });

// Read again with the item list, like the access log. A change of grants that publishes no list
// needs this provider invalidated.
const state::AsyncProvider<std::vector<models::AiTempGrant>, ServiceError> ai_temp_grants_provider(
    "aiTempGrantsProvider", [](state::Watch& watch) -> Task<std::vector<models::AiTempGrant>> {
      watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<std::vector<models::AiTempGrant>>::failed(ServiceError{service.error().message});
      return (*service)->ai_temp_grants();
    });

// Watches nothing, neither the list nor the service, so it keeps its first answer until it is
// invalidated; code that changes the allowed extensions has to do that.
const state::AsyncProvider<std::vector<models::AllowedBrowserExtension>, ServiceError>
    allowed_browser_extensions_provider("allowedBrowserExtensionsProvider",
                                        [](state::Watch& watch) -> Task<std::vector<models::AllowedBrowserExtension>> {
                                          auto service = watch.read(vault_service_provider);
                                          if (!service)
                                            return Task<std::vector<models::AllowedBrowserExtension>>::failed(
                                                ServiceError{service.error().message});
                                          return (*service)->allowed_browser_extensions();
                                        });

// The default is the base notifier, which shows nothing; a platform that can notify overrides it.
const state::ServiceProvider<ReminderNotifier> reminder_notifier_provider("reminderNotifierProvider",
                                                                          [](state::Watch&) {
                                                                            return std::make_shared<ReminderNotifier>();
                                                                          });

// Tells whether permission stands in the way of reminders, which is not quite the same as whether
// it was granted.
const state::AsyncProvider<bool, ServiceError> reminder_permission_provider(
    "reminderPermissionProvider", [](state::Watch& watch) -> Task<bool> {
      auto notifier = watch(reminder_notifier_provider);
      if (!notifier) return Task<bool>::failed(ServiceError{notifier.error().message});
      // Must come before has_permission(): the base notifier answers false there, which would look
      // like a refusal by the user. Where notifying is impossible there is no permission to ask
      // for, so the answer is true.
      if (!(*notifier)->can_notify()) return Task<bool>::ready(true);
      return (*notifier)->has_permission();
    });

}  // namespace app_core::services
