// How screens reach the item service, its list and the item selection
// through the state store, and the contract of the notifier that shows
// due reminders.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"

namespace app_core::services {

// The texts of reminder notifications, in the UI language.
struct ReminderNotificationTexts {
  std::string title;
  std::string channel_name;
  std::function<std::string(std::int64_t count)> body;
};

// Shows operating-system notifications for due reminders. The base
// notifier cannot notify and does nothing.
class ReminderNotifier {
 public:
  virtual ~ReminderNotifier() = default;
  virtual void set_texts(ReminderNotificationTexts) {}
  virtual bool can_notify() const { return false; }
  virtual Task<bool> has_permission() { return Task<bool>::ready(false); }
  virtual Task<bool> ensure_permission() { return Task<bool>::ready(false); }
  virtual void sync(const models::ItemList&) {}
  virtual void attach_tap_handler(std::function<void(const std::string& item_id)>) {}
};

inline const state::ServiceProvider<VaultService> vault_service_provider("vaultServiceProvider", [](state::Watch&) {
  return std::make_shared<VaultService>(base::system_clock());
});

// The service's published list; bind_item_list keeps it current.
inline const state::StateProvider<models::ItemList> vault_items_provider("vaultItemsProvider",
                                                                         [](state::Watch& watch) -> models::ItemList {
                                                                           auto service =
                                                                               watch.read(vault_service_provider);
                                                                           return service ? (*service)->items()
                                                                                          : models::make_item_list({});
                                                                         });

// Connects the scope's item list to its service: every list the service
// publishes becomes the provider's value. Call once per scope at start.
inline void bind_item_list(state::Scope& scope) {
  auto service = scope.read(vault_service_provider);
  if (!service) return;
  (*service)->set_publisher([&scope](const models::ItemList& items) { scope.set(vault_items_provider, items); });
  scope.set(vault_items_provider, (*service)->items());
}

inline const state::StateProvider<std::optional<std::string>> selected_item_id_provider(
    "selectedItemIdProvider", [](state::Watch&) { return std::optional<std::string>(); });
inline const state::StateProvider<std::optional<std::string>> editing_item_id_provider(
    "editingItemIdProvider", [](state::Watch&) { return std::optional<std::string>(); });
inline const state::StateProvider<std::optional<models::ItemKind>> creating_new_item_kind_provider(
    "creatingNewItemKindProvider", [](state::Watch&) { return std::optional<models::ItemKind>(); });
inline const state::StateProvider<std::optional<std::string>> search_query_request_provider(
    "searchQueryRequestProvider", [](state::Watch&) { return std::optional<std::string>(); });

inline const state::Provider<models::VaultItemPtr> selected_item_provider(
    "selectedItemProvider", [](state::Watch& watch) -> models::VaultItemPtr {
      const auto id = watch(selected_item_id_provider);
      if (!id) return nullptr;
      watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      return service ? (*service)->get(*id) : nullptr;
    });

inline const state::AsyncProvider<models::VaultItemPtr, ServiceError> selected_item_detail_provider(
    "selectedItemDetailProvider", [](state::Watch& watch) -> Task<models::VaultItemPtr> {
      const auto id = watch(selected_item_id_provider);
      if (!id) return Task<models::VaultItemPtr>::ready(nullptr);
      watch(vault_items_provider);  // any list change fetches again
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<models::VaultItemPtr>::failed(ServiceError{service.error().message});
      return (*service)->fetch_detail(*id);
    });

// Items not in the trash whose reminder shows now, earliest due first.
inline const state::Provider<models::ItemList> due_reminders_provider(
    "dueRemindersProvider", [](state::Watch& watch) -> models::ItemList {
      const auto items = watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return models::make_item_list({});
      const auto now = (*service)->clock().unix_ms();
      std::vector<models::VaultItemPtr> due;
      for (const auto& item : *items)
        if (!item->in_trash() && item->reminder_due(now)) due.push_back(item);
      std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->reminder_due_at.value_or(0) < b->reminder_due_at.value_or(0);
      });
      return models::make_item_list(std::move(due));
    });

inline const state::AsyncProvider<std::vector<models::AiAccessEntry>, ServiceError> ai_access_log_provider(
    "aiAccessLogProvider", [](state::Watch& watch) -> Task<std::vector<models::AiAccessEntry>> {
      watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<std::vector<models::AiAccessEntry>>::failed(ServiceError{service.error().message});
      return (*service)->ai_access_log();
    });

inline const state::AsyncProvider<std::vector<models::AiTempGrant>, ServiceError> ai_temp_grants_provider(
    "aiTempGrantsProvider", [](state::Watch& watch) -> Task<std::vector<models::AiTempGrant>> {
      watch(vault_items_provider);
      auto service = watch.read(vault_service_provider);
      if (!service) return Task<std::vector<models::AiTempGrant>>::failed(ServiceError{service.error().message});
      return (*service)->ai_temp_grants();
    });

inline const state::ServiceProvider<ReminderNotifier> reminder_notifier_provider(
    "reminderNotifierProvider", [](state::Watch&) { return std::make_shared<ReminderNotifier>(); });

inline const state::AsyncProvider<bool, ServiceError> reminder_permission_provider(
    "reminderPermissionProvider", [](state::Watch& watch) -> Task<bool> {
      auto notifier = watch(reminder_notifier_provider);
      if (!notifier) return Task<bool>::failed(ServiceError{notifier.error().message});
      if (!(*notifier)->can_notify()) return Task<bool>::ready(true);
      return (*notifier)->has_permission();
    });

}  // namespace app_core::services
