// Stand-ins for the services that are being built elsewhere at the same
// time: the sync service and its two flags, the security report service
// and its AI chat scan. Each is bound where its real service will be, so
// the bindings keep their order; replace each declaration by the real one.
#pragma once

#include <functional>
#include <memory>

#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"

namespace apps::orbalen::pending {

// A service that exists only to be bound; it does nothing.
class PendingService {
 public:
  explicit PendingService(const char* name) : name_(name) {}
  virtual ~PendingService() = default;
  const char* name() const noexcept { return name_; }

 private:
  const char* name_;
};

struct PendingWatchtowerService final : PendingService {
  PendingWatchtowerService() : PendingService("FfiWatchtowerService") {}
};
struct PendingAiChatScanService final : PendingService {
  PendingAiChatScanService() : PendingService("FfiAiChatScanService") {}
};
struct PendingSyncService final : PendingService {
  PendingSyncService() : PendingService("FfiSyncService") {}
};

inline const app_core::state::ServiceProvider<PendingService> watchtower_service_provider(
    "watchtowerServiceProvider", [](app_core::state::Watch&) -> std::shared_ptr<PendingService> { return nullptr; });
inline const app_core::state::ServiceProvider<PendingService> ai_chat_scan_service_provider(
    "aiChatScanServiceProvider", [](app_core::state::Watch&) -> std::shared_ptr<PendingService> { return nullptr; });
inline const app_core::state::ServiceProvider<PendingService> sync_service_provider(
    "syncServiceProvider", [](app_core::state::Watch&) -> std::shared_ptr<PendingService> { return nullptr; });

// True while a vault adoption or a master-password change runs: the short
// "not unlocked" answers of those phases are not a lost unlock.
inline const app_core::state::StateProvider<bool> adopting_vault_provider("adoptingVaultProvider",
                                                                          [](app_core::state::Watch&) {
                                                                            return false;
                                                                          });
inline const app_core::state::StateProvider<bool> changing_master_password_provider("changingMasterPasswordProvider",
                                                                                    [](app_core::state::Watch&) {
                                                                                      return false;
                                                                                    });

// What the coordinator does to the security report: compute it again, and
// drop it at lock.
struct WatchtowerHooks {
  std::function<void()> recompute_report = [] {};
  std::function<void()> clear = [] {};
};

}  // namespace apps::orbalen::pending
