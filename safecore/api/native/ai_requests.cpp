// api::native: the AI requests the desktop UI is asked to decide.
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/native_socket/pipe_state.hpp"

namespace safecore::api::native {

namespace {

namespace req = ::safecore::ai_open_request;

AiOpenCandidate candidate_record(const req::AiCandidate& candidate) {
  return AiOpenCandidate{candidate.item_id.to_string(), candidate.title, candidate.kind, candidate.subtitle};
}

void fill_open(AiOpenRequest& out, const req::OpenPayload& open) {
  out.kind = "open";
  for (const auto& need : open.needs) {
    AiOpenNeed record{need.query, need.reason, {}};
    for (const auto& candidate : need.candidates) record.candidates.push_back(candidate_record(candidate));
    out.needs.push_back(std::move(record));
  }
  if (open.link_to) out.link_to = open.link_to->display;
}

void fill_duplicate(AiOpenRequest& out, const req::DuplicatePayload& duplicate, bool from_inbox) {
  out.kind = "duplicate";
  out.purpose = duplicate.capture ? "project_capture" : "vault_create";
  out.new_title = duplicate.new_title;
  out.existing = candidate_record(duplicate.existing);
  out.fields = duplicate.same;
  out.project = duplicate.project;
  out.from_inbox = from_inbox;
}

}  // namespace

std::optional<AiOpenRequest> poll_pending_ai_open_request() {
  auto record = native_socket::pipe_state().ai_requests.claim_next_for_ui();
  if (!record) return std::nullopt;
  AiOpenRequest out;
  out.id = record->id;
  out.client = record->client;
  out.verified = record->verified;
  if (const auto* open = std::get_if<req::OpenPayload>(&record->payload))
    fill_open(out, *open);
  else
    fill_duplicate(out, std::get<req::DuplicatePayload>(record->payload), !record->expires);
  return out;
}

}  // namespace safecore::api::native
