// api::native: the AI requests the desktop UI is asked to decide.
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/ai_inbox/run.hpp"
#include "safecore/ai_inbox/service.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/ai_open_request/relay_route.hpp"
#include "safecore/api/native/decision_services.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::native {

namespace {

namespace req = ::safecore::ai_open_request;

AiOpenCandidate candidate_record(const req::AiCandidate& candidate) {
  // Filled by position, so the order must follow the record's fields; the id crosses the bridge as
  // text.
  return AiOpenCandidate{candidate.item_id.to_string(), candidate.title, candidate.kind, candidate.subtitle};
}

// Expects a fresh record, since needs are appended to what is there. Fields of the other kind keep
// their defaults, so a reader must look at the kind first.
void fill_open(AiOpenRequest& out, const req::OpenPayload& open) {
  out.kind = "open";
  for (const auto& need : open.needs) {
    // A need without candidates is still passed on, with an empty list, so the UI can show what
    // was asked for.
    AiOpenNeed record{need.query, need.reason, {}};
    for (const auto& candidate : need.candidates) record.candidates.push_back(candidate_record(candidate));
    out.needs.push_back(std::move(record));
  }
  // Without a link target the field stays as it was.
  if (open.link_to) out.link_to = open.link_to->display;
}

void fill_duplicate(AiOpenRequest& out, const req::DuplicatePayload& duplicate, bool from_inbox) {
  out.kind = "duplicate";
  // Both origins share the kind "duplicate"; the purpose tells a project capture from the creation
  // of a vault item.
  out.purpose = duplicate.capture ? "project_capture" : "vault_create";
  out.new_title = duplicate.new_title;
  out.existing = candidate_record(duplicate.existing);
  out.fields = duplicate.same;
  out.project = duplicate.project;
  out.from_inbox = from_inbox;
}

}  // namespace

// Bundles references and callbacks over the process-wide state. It is built anew for each decision
// and takes its clock from the core, not from the pipe state.
req::DecisionServices process_decision_services() {
  auto& pipe = native_socket::pipe_state();
  session::CoreState& core = session::core_state();
  return req::DecisionServices{
      core,
      pipe.temp_grants,
      pipe.ai_requests,
      core.clock(),
      &req::process_phone_route(),
      [] { native_socket::mark_external_mutation(); },
      ai_inbox::replay_through([](std::string_view request, std::optional<std::string_view> peer,
                                  socket_requests::InProcessContext context) {
        // A replayed request goes through the in-process dispatcher, with its peer and context
        // handed on, rather than over the socket.
        return native_socket::dispatch_in_process(request, peer, std::move(context));
      }),
      ai_inbox::drop_parked_entry};
}

std::expected<void, FfiError> resolve_ai_open_request(std::uint64_t request_id, std::string decision,
                                                      std::vector<std::string> item_ids, bool show_secret) {
  // Parsed before anything is resolved, so a malformed decision returns InvalidInput and leaves
  // the request as it was. A failure while resolving comes back as Internal.
  auto choice = req::parse_decision(decision, item_ids, show_secret);
  if (!choice) return std::unexpected(FfiError(FfiError::InvalidInput{std::move(choice.error())}));
  auto resolved = req::resolve(process_decision_services(), request_id, std::move(*choice));
  if (!resolved) return std::unexpected(FfiError(FfiError::Internal{std::move(resolved.error())}));
  return {};
}

// The texts are moved out of the taken entries, which are not used afterwards.
std::vector<AiInboxEntry> take_ai_inbox_report() {
  std::vector<AiInboxEntry> out;
  for (auto& entry : native_socket::pipe_state().inbox.take_report())
    out.push_back(AiInboxEntry{entry.at, std::move(entry.summary), entry.ok, std::move(entry.detail), entry.pending});
  return out;
}

// Returns at once, with nothing when no request can be claimed. The payload decides which of the
// two fill functions runs.
std::optional<AiOpenRequest> poll_pending_ai_open_request() {
  auto record = native_socket::pipe_state().ai_requests.claim_next_for_ui();
  if (!record) return std::nullopt;
  AiOpenRequest out;
  out.id = record->id;
  out.client = record->client;
  out.verified = record->verified;
  // What is not an open request must be a duplicate: std::get throws on any other alternative, so
  // a new payload type needs its own branch here. A duplicate whose record does not expire is
  // shown as coming from the inbox.
  if (const auto* open = std::get_if<req::OpenPayload>(&record->payload))
    fill_open(out, *open);
  else
    fill_duplicate(out, std::get<req::DuplicatePayload>(record->payload), !record->expires);
  return out;
}

}  // namespace safecore::api::native
