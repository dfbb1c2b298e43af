// The remote approval sheet's behaviour apart from its widget: loading the
// preview, sending an answer and what its outcome does, closing when
// another device answered, and the AI requests that go through the AI
// dialogs instead of the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/remote_approval.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/ai/ai_request_flow.hpp"
#include "vault_ui/ai/ai_request_rules.hpp"
#include "vault_ui/vault/remote_approval_rules.hpp"

namespace vault_ui::vault {

enum class ToastKind { Success, Warning };

struct SheetCallbacks {
  std::function<void()> changed;                                  // redraw
  std::function<void(const std::string&, ToastKind)> close_with;  // close the sheet, then toast
};

// Clears the incoming request when it is this one.
void clear_incoming(app_core::state::Scope& scope, const std::string& request_id);

class RemoteApprovalSheetModel {
 public:
  RemoteApprovalSheetModel(app_core::state::Scope& scope, RemoteApprovalRequest request,
                           const app_core::l10n::AppLocalizations& texts, SheetCallbacks callbacks);
  ~RemoteApprovalSheetModel();
  RemoteApprovalSheetModel(const RemoteApprovalSheetModel&) = delete;
  RemoteApprovalSheetModel& operator=(const RemoteApprovalSheetModel&) = delete;

  // Starts loading the preview of a "get" request.
  void start();
  void answer(RemoteAnswer answer, std::int64_t grant_minutes);
  // Called with each change of the pending list.
  void pending_changed(const std::vector<RemoteApprovalRequest>& previous,
                       const std::vector<RemoteApprovalRequest>& next);
  void toggle_details() { show_details_ = !show_details_; }

  const RemoteApprovalRequest& request() const noexcept { return request_; }
  const PreviewState& preview() const noexcept { return preview_; }
  bool busy() const noexcept { return busy_; }
  bool details_open() const noexcept { return show_details_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

 private:
  app_core::services::Task<void> send(RemoteAnswer answer, std::int64_t grant_minutes);

  app_core::state::Scope& scope_;
  std::shared_ptr<app_core::services::RemoteApprovalService> service_;
  RemoteApprovalRequest request_;
  const app_core::l10n::AppLocalizations& texts_;
  SheetCallbacks callbacks_;
  PreviewState preview_;
  bool busy_ = false;
  bool show_details_ = false;
  std::optional<std::string> error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// How the AI dialogs are opened (dismissible) for a relayed request.
struct AiPickDialogs {
  std::function<ai::DecisionFuture<ai::AiOpenDecision>(const ai::AiOpenRequestView&)> open;
  std::function<ai::DecisionFuture<ai::AiDuplicateDecision>(const ai::AiDuplicateRequestView&)> duplicate;
  std::function<void(const std::string&, ToastKind)> toast;
  std::function<bool()> mounted = [] { return true; };
};

// Answers an "ai_open" or "ai_dup" request through the AI dialogs; completes
// when the flow ends.
app_core::async::Future<void, std::monostate> show_ai_pick(app_core::state::Scope& scope,
                                                           const RemoteApprovalRequest& request,
                                                           const app_core::l10n::AppLocalizations& texts,
                                                           AiPickDialogs dialogs, std::int64_t now_ms);

}  // namespace vault_ui::vault
