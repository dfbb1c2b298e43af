#include "safecore/native_socket/ai_save_checks.hpp"

#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/ai_open_request/phone_route.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

using ai_open_request::AiRequestState;
using ai_open_request::SaveReply;

std::uint64_t fingerprint_of(const socket_requests::CallerContext& caller, const SaveAsk& ask) {
  return ai_open_request::save_fingerprint(caller.name, caller.verified, ask.kind, ask.save_texts);
}

std::expected<std::filesystem::path, std::string> inbox_path() {
  auto data = data_dir();
  if (!data) return std::unexpected(data.error().display());
  return ai_inbox_folder(*data);
}

ai_open_request::DuplicateAdmission admission_for(const socket_requests::CallerContext& caller, const SaveAsk& ask,
                                                  ai_open_request::LikelyDuplicate duplicate, std::uint64_t fingerprint,
                                                  std::optional<std::string> stash_key, bool from_inbox) {
  ai_open_request::DuplicatePayload payload;
  payload.new_title = std::string(ask.title);
  payload.existing = std::move(duplicate.candidate);
  payload.same = std::move(duplicate.reasons);
  payload.body_json = std::string(caller.request.view());
  payload.project = ask.project;
  payload.stash_key = std::move(stash_key);
  payload.capture = ask.kind == ai_open_request::SaveKind::project_capture;
  return {std::move(payload), caller.name, caller.verified, std::nullopt, fingerprint, from_inbox};
}

std::optional<std::string> park_copy(const SaveCheckServices& s, const socket_requests::CallerContext& caller,
                                     std::string* failure = nullptr) {
  auto inbox = inbox_path();
  if (!inbox) {
    if (failure != nullptr) *failure = inbox.error();
    return std::nullopt;
  }
  auto parked = ai_inbox::park_for_decision(s.state, *inbox, caller.name, caller.verified, caller.request.view(),
                                            s.state.clock().unix_ms(), s.inbox_vouch);
  if (!parked) {
    if (failure != nullptr) *failure = parked.error();
    return std::nullopt;
  }
  return std::move(*parked);
}

std::string too_many_requests_text() { return std::string(l10n::reply_texts().too_many_requests()); }

// A parked save the inbox run hands back at unlock.
std::expected<SaveOutcome, std::string> admit_from_inbox(const SaveCheckServices& s,
                                                         const socket_requests::CallerContext& caller,
                                                         const SaveAsk& ask, ai_open_request::LikelyDuplicate duplicate,
                                                         std::uint64_t fingerprint, const std::string& entry) {
  if (auto earlier = s.registry.find_by_fingerprint(fingerprint);
      earlier && earlier->state != AiRequestState::decided) {
    const auto* payload = std::get_if<ai_open_request::DuplicatePayload>(&earlier->payload);
    if (payload == nullptr || payload->stash_key != entry) {
      if (auto inbox = inbox_path()) ai_inbox::remove_decide_entry(*inbox, entry);
      return SaveOutcome(ai_open_request::needs_decision_reply(ask.title, earlier->id));
    }
  }
  const auto admitted =
      s.registry.admit_duplicate_request(admission_for(caller, ask, std::move(duplicate), fingerprint, entry, true));
  if (admitted.refused) return std::unexpected(std::string("too_many_requests"));
  return SaveOutcome(ai_open_request::needs_decision_reply(ask.title, admitted.id));
}

}  // namespace

std::expected<std::optional<SaveReply>, std::string> poll_save_request(const SaveCheckServices& s, const SaveAsk& ask) {
  const auto caller = socket_requests::current_caller();
  if (!caller || caller->in_process) return std::nullopt;
  const auto record = s.registry.find_by_fingerprint(fingerprint_of(*caller, ask));
  if (!record) return std::nullopt;
  auto reply = ai_open_request::save_record_reply(*record, ask.title);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return std::optional<SaveReply>(std::move(*reply));
}

std::expected<SaveOutcome, std::string> submit_save_request(const SaveCheckServices& s, const SaveAsk& ask,
                                                            const vault_core::ItemBody& body) {
  const auto caller = socket_requests::current_caller();
  if (!caller) return SaveProceed{};
  switch (caller->prior_decision.kind) {
    case static_cast<std::uint8_t>(ai_open_request::ReplayMode::use_existing):
      return SaveUseExisting{base::Uuid{caller->prior_decision.value}};
    case static_cast<std::uint8_t>(ai_open_request::ReplayMode::save_new): return SaveProceed{};
    default: break;
  }
  const std::uint64_t fingerprint = fingerprint_of(*caller, ask);
  auto duplicate = ai_open_request::find_likely_duplicate(s.state, s.temp_grants, ask.vault_id, ask.title, body);
  if (!duplicate) return std::unexpected(std::move(duplicate.error()));
  if (!*duplicate) return SaveProceed{};
  if (caller->inbox_entry_id)
    return admit_from_inbox(s, *caller, ask, std::move(**duplicate), fingerprint, *caller->inbox_entry_id);
  if (caller->in_process) {
    std::string failure;
    auto parked = park_copy(s, *caller, &failure);
    if (!parked) return std::unexpected(std::move(failure));
    return SaveOutcome(ai_open_request::pending_decision_reply(ask.title, parked));
  }
  const auto stash = park_copy(s, *caller);
  const auto admitted = s.registry.admit_duplicate_request(
      admission_for(*caller, ask, std::move(**duplicate), fingerprint, stash, false));
  if (admitted.refused) {
    if (stash) return SaveOutcome(ai_open_request::pending_decision_reply(ask.title, stash));
    return std::unexpected(too_many_requests_text());
  }
  (void)ai_open_request::route_to_phone(s.registry, s.phone, admitted.id, caller->name);
  return SaveOutcome(ai_open_request::needs_decision_reply(ask.title, admitted.id));
}

}  // namespace safecore::native_socket
