// The calling pattern of both AI request dialogs: show the dialog, hand a
// decision to the caller's send function, and turn a failed send into one
// toast. Nothing is sent when the dialog closes without a decision.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app_core/async/future.hpp"
#include "app_core/services/vault_service.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::ai {

template <class Decision>
using DecisionFuture = app_core::async::Future<std::optional<Decision>, std::monostate>;

template <class Decision>
struct AiRequestHandlers {
  std::function<app_core::services::Task<void>(const Decision&)> send;
  std::function<void(const std::string&)> toast;  // the failure's friendly text
  std::function<bool()> mounted = [] { return true; };
  const app_core::l10n::AppLocalizations* texts = nullptr;
};

template <class Decision>
DecisionFuture<Decision> handle_ai_request(DecisionFuture<Decision> shown, AiRequestHandlers<Decision> handlers) {
  app_core::async::Promise<std::optional<Decision>, std::monostate> done;
  shown.then(nullptr, [done, handlers](auto result) mutable {
    if (!result || !*result) {
      done.complete(std::optional<Decision>());
      return;
    }
    Decision decision = **result;
    handlers.send(decision).then(nullptr, [done, handlers, decision](auto sent) mutable {
      if (sent) {
        done.complete(std::optional<Decision>(decision));
        return;
      }
      if (handlers.mounted()) {
        handlers.toast(utils::friendly_error(utils::failure_of(sent.error()), {.table = handlers.texts}));
      }
      done.complete(std::optional<Decision>());
    });
  });
  return done.future();
}

}  // namespace vault_ui::ai
