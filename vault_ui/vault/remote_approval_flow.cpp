/*
 * Carries a person's answer to a remote approval request from the UI to the service and turns the
 * outcome into a redraw, a toast or the closing of the sheet. The sheet model loads a preview and
 * sends one answer at a time; the AI path asks through a dialog first and then sends what was
 * chosen there. Both look up the service the same way and sort errors into those that settle the
 * request and those that don't. They share the incoming request held in the scope, which is
 * emptied only when its id matches.
 */
#include "vault_ui/vault/remote_approval_flow.hpp"

#include <algorithm>
#include <utility>

#include "app_core/services/process_services.hpp"
#include "base/log.hpp"

namespace vault_ui::vault {
namespace {

using app_core::services::incoming_remote_request_provider;
using app_core::services::RemoteApprovalService;
using app_core::services::ServiceError;
using app_core::services::Task;

// Falls back to a no-op service when none is bound, so callers can use the result without a null
// check.
std::shared_ptr<RemoteApprovalService> approval_service(app_core::state::Scope& scope) {
  auto bound = scope.read(app_core::services::remote_approval_service_provider);
  if (bound && *bound) return *bound;
  return std::make_shared<app_core::services::NoopRemoteApprovalService>();
}

bool listed(const std::vector<RemoteApprovalRequest>& requests, const std::string& id) {
  return std::ranges::any_of(requests, [&](const RemoteApprovalRequest& request) { return request.id == id; });
}

std::string friendly(const ServiceError& error, const app_core::l10n::AppLocalizations& texts) {
  return utils::friendly_error(utils::failure_of(error), {.table = &texts});
}

}  // namespace

// The id comparison keeps a late outcome of one request from wiping a different one that has since
// taken its place.
void clear_incoming(app_core::state::Scope& scope, const std::string& request_id) {
  const auto incoming = scope.read(incoming_remote_request_provider);
  if (incoming && incoming->id == request_id)
    scope.set(incoming_remote_request_provider, std::optional<RemoteApprovalRequest>{});
}

// The scope and the texts are held by reference and must outlive the model. The service is looked
// up once here, so an open sheet keeps the one it started with even if the provider is bound anew.
RemoteApprovalSheetModel::RemoteApprovalSheetModel(app_core::state::Scope& scope, RemoteApprovalRequest request,
                                                   const app_core::l10n::AppLocalizations& texts,
                                                   SheetCallbacks callbacks)
    : scope_(scope),
      service_(approval_service(scope)),
      request_(std::move(request)),
      texts_(texts),
      callbacks_(std::move(callbacks)) {}

// The continuations outlive a closed sheet; they check this flag first.
RemoteApprovalSheetModel::~RemoteApprovalSheetModel() { *alive_ = false; }

void RemoteApprovalSheetModel::start() {
  // Other kinds leave the preview state untouched, which preview_loading reads as nothing to wait
  // for.
  if (request_.kind != "get") return;
  service_->preview(request_).then(nullptr, [this, alive = alive_](auto result) {
    if (!*alive) return;
    if (result) {
      preview_.preview = *result;
    } else {
      // A failed preview is a state of its own: it ends the loading phase, and remote_buttons can
      // then offer a one-time approval in place of the item.
      preview_.failed = true;
    }
    callbacks_.changed();
  });
}

Task<void> RemoteApprovalSheetModel::send(RemoteAnswer answer, std::int64_t grant_minutes) {
  switch (answer) {
    case RemoteAnswer::Item: return service_->answer_item(request_);
    // A one-time approval is a grant of zero minutes.
    case RemoteAnswer::Once: return service_->grant(request_, 0);
    case RemoteAnswer::Grant: return service_->grant(request_, grant_minutes);
    case RemoteAnswer::Deny: break;
  }
  return service_->deny(request_);
}

void RemoteApprovalSheetModel::answer(RemoteAnswer answer, std::int64_t grant_minutes) {
  // A second tap while an answer is on its way is dropped, so one request never has two answers in
  // flight from this sheet.
  if (busy_) return;
  busy_ = true;
  error_.reset();
  callbacks_.changed();
  // Built before sending and captured by value, so the wording matches the answer and minutes that
  // were really sent.
  const auto success = remote_success_toast(texts_, request_, answer, grant_minutes);
  send(answer, grant_minutes).then(nullptr, [this, alive = alive_, success](auto result) {
    if (result) {
      clear_incoming(scope_, request_.id);
      if (*alive) callbacks_.close_with(success, ToastKind::Success);
      return;
    }
    base::log_line("[Orbalen] remote approval answer failed: " + result.error().message);
    if (!*alive) return;
    // These errors mean that no further answer can count, so the sheet closes with a warning
    // instead of offering another try.
    if (const auto settled = remote_settled_toast(texts_, result.error())) {
      clear_incoming(scope_, request_.id);
      callbacks_.close_with(*settled, ToastKind::Warning);
      return;
    }
    // Any other error unlocks the sheet again and shows its text, so the person can retry.
    busy_ = false;
    error_ = friendly(result.error(), texts_);
    callbacks_.changed();
  });
}

void RemoteApprovalSheetModel::pending_changed(const std::vector<RemoteApprovalRequest>& previous,
                                               const std::vector<RemoteApprovalRequest>& next) {
  // While an answer is being sent, its own continuation decides how the sheet closes; reacting
  // here too could blame another device for it.
  if (busy_) return;
  // Only the step from listed to not listed counts. A request that was not in the previous list,
  // for instance before the list first loads, does not close the sheet.
  if (listed(previous, request_.id) && !listed(next, request_.id))
    callbacks_.close_with(remote_answered_elsewhere_text(texts_), ToastKind::Warning);
}

namespace {

struct AiAnswer {
  std::string word;
  std::vector<std::string> picks;
  bool show_secret = false;
};

using AnswerFuture = app_core::async::Future<std::optional<AiAnswer>, std::monostate>;

// Brings both dialogs to one answer shape. A failed or dismissed dialog gives none, and each kind
// other than "ai_open" goes to the duplicate dialog, whose answer carries no picks.
AnswerFuture ask_ai_answer(const RemoteApprovalRequest& request, const AiPickDialogs& dialogs) {
  if (request.kind == "ai_open") {
    return dialogs.open(ai_open_view_of(request)).then(nullptr, [](auto shown) -> std::optional<AiAnswer> {
      if (!shown || !*shown) return std::nullopt;
      const auto& decision = **shown;
      return AiAnswer{std::string(ai::decision_word(decision.choice)), decision.picks, decision.show_secret};
    });
  }
  return dialogs.duplicate(ai_duplicate_view_of(request)).then(nullptr, [](auto shown) -> std::optional<AiAnswer> {
    if (!shown || !*shown) return std::nullopt;
    const auto& decision = **shown;
    return AiAnswer{std::string(ai::decision_word(decision.choice)), {}, decision.show_secret};
  });
}

}  // namespace

app_core::async::Future<void, std::monostate> show_ai_pick(app_core::state::Scope& scope,
                                                           const RemoteApprovalRequest& request,
                                                           const app_core::l10n::AppLocalizations& texts,
                                                           AiPickDialogs dialogs, std::int64_t now_ms) {
  app_core::async::Promise<void, std::monostate> done;
  // Expiry is tested once, before a dialog opens. If time runs out while the dialog is up, the
  // service's error brings the expired text instead.
  if (request.expired(now_ms)) {
    clear_incoming(scope, request.id);
    dialogs.toast(remote_expired_text(texts), ToastKind::Warning);
    done.complete({});
    return done.future();
  }
  auto service = approval_service(scope);
  ask_ai_answer(request, dialogs).then(nullptr, [&scope, &texts, request, dialogs, service, done](auto asked) mutable {
    // Dismissing the dialog is not a denial: nothing is sent and the incoming request stays in the
    // scope.
    if (!asked || !*asked) {
      done.complete({});
      return;
    }
    const AiAnswer answer = **asked;
    service->answer_ai(request, answer.word, answer.picks, answer.show_secret)
        .then(nullptr, [&scope, &texts, request, dialogs, answer, done](auto sent) mutable {
          if (sent) {
            // Cleared whether or not the UI is still mounted, since the request has been answered;
            // only the toast depends on it.
            clear_incoming(scope, request.id);
            if (dialogs.mounted()) dialogs.toast(remote_ai_toast(texts, answer.word), ToastKind::Success);
          } else {
            base::log_line("[Orbalen] remote AI answer failed: " + sent.error().message);
            if (dialogs.mounted()) {
              if (const auto settled = remote_settled_toast(texts, sent.error())) {
                clear_incoming(scope, request.id);
                dialogs.toast(*settled, ToastKind::Warning);
              } else {
                dialogs.toast(friendly(sent.error(), texts), ToastKind::Warning);
              }
            }
          }
          // Reached after success and failure alike, so a caller waiting on the future learns that
          // the flow ended but not how.
          done.complete({});
        });
  });
  return done.future();
}

}  // namespace vault_ui::vault
