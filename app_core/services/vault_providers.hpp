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
#include "app_core/state/collaborator.hpp"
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

extern const state::ServiceProvider<VaultService> vault_service_provider;

// The service's published list; bind_item_list keeps it current.
extern const state::StateProvider<models::ItemList> vault_items_provider;

// Connects the scope's item list to its service: every list the service
// publishes becomes the provider's value. Call once per scope at start; a
// scope without the service ends the program there.
inline void bind_item_list(state::Scope& scope) {
  auto service = state::collaborator(scope, vault_service_provider);
  service->set_publisher([&scope](const models::ItemList& items) { scope.set(vault_items_provider, items); });
  scope.set(vault_items_provider, service->items());
}

extern const state::StateProvider<std::optional<std::string>> selected_item_id_provider;
extern const state::StateProvider<std::optional<std::string>> editing_item_id_provider;
extern const state::StateProvider<std::optional<models::ItemKind>> creating_new_item_kind_provider;
extern const state::StateProvider<std::optional<std::string>> search_query_request_provider;
// Whether the item list still inserts rows of its last list behind the
// first screen (a long list comes in slices, a frame each): work that
// would share the window's cores with them waits until they are in.
extern const state::StateProvider<bool> item_rows_arriving_provider;

extern const state::Provider<models::VaultItemPtr> selected_item_provider;

extern const state::AsyncProvider<models::VaultItemPtr, ServiceError> selected_item_detail_provider;

// Items not in the trash whose reminder shows now, earliest due first.
extern const state::Provider<models::ItemList> due_reminders_provider;

extern const state::AsyncProvider<std::vector<models::AiAccessEntry>, ServiceError> ai_access_log_provider;

extern const state::AsyncProvider<std::vector<models::AiTempGrant>, ServiceError> ai_temp_grants_provider;

extern const state::AsyncProvider<std::vector<models::AllowedBrowserExtension>, ServiceError>
    allowed_browser_extensions_provider;

extern const state::ServiceProvider<ReminderNotifier> reminder_notifier_provider;

extern const state::AsyncProvider<bool, ServiceError> reminder_permission_provider;

}  // namespace app_core::services
