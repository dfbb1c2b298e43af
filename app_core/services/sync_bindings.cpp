/*
 * Builds the overrides that construct the watchtower controller, its automatic rescan and the sync
 * coordinator, reading the scope from a shared slot only when a builder runs, so the slot must be
 * filled by then.
 */
#include "app_core/services/sync_bindings.hpp"

namespace app_core::services {

// `timers` is captured by reference and must outlive the returned builders; they share ownership
// of the slot.
std::vector<state::Override> sync_and_security_overrides(std::shared_ptr<ScopeSlot> slot, time::TimerScheduler& timers,
                                                         std::shared_ptr<FolderWatcher> watcher) {
  return {
      state::override_build(watchtower_controller_provider,
                            [slot](state::Watch&) { return std::make_shared<WatchtowerController>(*slot->scope); }),
      state::override_build(watchtower_auto_rescan_provider,
                            [slot, &timers](state::Watch& watch) {
                              auto controller = watch.read(watchtower_controller_provider);
                              // With no controller to read, `weak` stays empty and the callback
                              // does nothing.
                              std::weak_ptr<WatchtowerController> weak =
                                  controller ? *controller : std::shared_ptr<WatchtowerController>();
                              return std::make_shared<WatchtowerAutoRescan>(*slot->scope, timers, [weak] {
                                // The lock keeps the controller alive only while it rescans.
                                if (auto held = weak.lock()) held->rescan();
                              });
                            }),
      state::override_build(auto_sync_provider,
                            [slot, &timers, watcher](state::Watch&) {
                              return std::make_shared<AutoSyncCoordinator>(*slot->scope, timers, watcher);
                            }),
  };
}

}  // namespace app_core::services
