/*
 * Starts the scan service together with a repeating timer that copies its progress into the scope,
 * once home access is granted where it has to be asked for. The running flag in the scope ties the
 * steps together: it bars a second run, gates late progress answers and is cleared last. Result
 * and progress are stored in the scope too, so nothing here depends on the widget that started the
 * run.
 */
#include "vault_ui/watchtower/ai_chat_scan_runner.hpp"

#include <memory>

#include "app_core/services/watchtower.hpp"
#include "app_core/state/collaborator.hpp"

namespace vault_ui::watchtower {
namespace {

namespace core = app_core::services;
using core::Task;

struct Run {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  app_core::time::TimerId poll{};
};

void poll_progress(const std::shared_ptr<Run>& run, core::AiChatScanService& service) {
  service.progress().then(nullptr, [run](Task<core::AiChatScanProgress>::Result progress) {
    // A failing poll keeps the last value; a late answer after the end is dropped.
    if (progress && run->scope->read(core::ai_chat_scan_running_provider))
      run->scope->set(core::ai_chat_scan_progress_provider, *progress);
  });
}

Task<void> scan(const AiChatScanRunParts& parts) {
  auto& scope = *parts.scope;
  std::shared_ptr<core::AiChatScanService> shared =
      app_core::state::collaborator(scope, core::ai_chat_scan_service_provider);
  // One scan at a time: the flag is taken before anything is awaited.
  if (scope.read(core::ai_chat_scan_running_provider)) return core::done_task();
  scope.set(core::ai_chat_scan_running_provider, true);
  scope.set(core::ai_chat_scan_progress_provider, core::AiChatScanProgress{0, 0});
  auto run = std::make_shared<Run>(Run{&scope, parts.timers, {}});
  run->poll = parts.timers->start(scan_progress_interval, true, [run, shared] { poll_progress(run, *shared); });
  // Copied, because `parts` is a reference that may be gone by the time the scan completes.
  auto on_failure = parts.on_failure;
  return shared->scan().then(nullptr,
                             [run, shared, on_failure](Task<std::optional<core::AiChatScanResult>>::Result result) {
                               auto& s = *run->scope;
                               if (result) {
                                 // A successful scan may carry no result; the earlier one then
                                 // stays, and the report is still rescanned.
                                 if (*result) s.set(core::ai_chat_scan_result_provider, *result);
                                 if (auto controller = s.read(core::watchtower_controller_provider))
                                   (*controller)->rescan();
                               } else if (on_failure) {
                                 on_failure(result.error());
                               }
                               run->timers->cancel(run->poll);
                               // Reached on success and failure alike; left set, the flag would
                               // bar later scans.
                               s.set(core::ai_chat_scan_running_provider, false);
                             });
}

}  // namespace

// The flag is tested here so that access is not asked for during a run, and again in scan(), since
// another run may have started while the question was open. A failed or refused access request
// ends quietly, without on_failure.
Task<void> run_ai_chat_scan(const AiChatScanRunParts& parts) {
  if (parts.scope == nullptr || parts.timers == nullptr) return core::done_task();
  if (parts.scope->read(core::ai_chat_scan_running_provider)) return core::done_task();
  if (!parts.home_access) return scan(parts);
  return parts.home_access().then(nullptr, [parts](Task<bool>::Result granted) -> Task<void> {
    if (!granted || !*granted) return core::done_task();
    return scan(parts);
  });
}

}  // namespace vault_ui::watchtower
