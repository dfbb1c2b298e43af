// The engine-scoped sync and security-report objects, bound at start: the
// report's controller, its debounced rescan and the automatic sync
// coordinator each need the scope they live in, so their overrides read
// it from a slot that the caller fills once the scope exists.
//
//   auto slot = std::make_shared<ScopeSlot>();
//   auto overrides = sync_and_security_overrides(slot, timers, make_inotify_folder_watcher());
//   state::Scope scope(std::move(overrides));
//   slot->scope = &scope;
#pragma once

#include <memory>
#include <vector>

#include "app_core/services/auto_sync.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

struct ScopeSlot {
  state::Scope* scope = nullptr;
};

// Overrides of watchtower_controller_provider, watchtower_auto_rescan_provider
// (its expiry rescans through the controller) and auto_sync_provider. The
// timers and the slot's scope must outlive what the scope builds.
std::vector<state::Override> sync_and_security_overrides(std::shared_ptr<ScopeSlot> slot, time::TimerScheduler& timers,
                                                         std::shared_ptr<FolderWatcher> watcher);

}  // namespace app_core::services
