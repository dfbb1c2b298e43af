/*
 * Builds the JSON detail for a request and files it with the relay registry. submit needs an
 * active AI grant and then a grant connection before it builds any text; without either it returns
 * none, and route_to_phone leaves the request on the desktop. The relay entry that is opened or
 * reused supplies the id that start_worker and withdraw work with.
 */
#include "safecore/ai_open_request/relay_route.hpp"

#include <nlohmann/json.hpp>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/access.hpp"
#include "safecore/session/state.hpp"

namespace safecore::ai_open_request {

namespace {

using Json = nlohmann::ordered_json;

Json candidate_object(const AiCandidate& candidate) {
  return Json{{"item_id", candidate.item_id.to_string()},
              {"title", candidate.title},
              {"kind", candidate.kind},
              {"subtitle", candidate.subtitle}};
}

// A missing reason or link is written as null, so the keys are present in each detail. Of the link
// target only its display text is sent.
Json open_detail(const OpenPayload& open) {
  Json needs = Json::array();
  for (const auto& need : open.needs) {
    Json candidates = Json::array();
    for (const auto& candidate : need.candidates) candidates.push_back(candidate_object(candidate));
    needs.push_back(Json{{"query", need.query},
                         {"reason", need.reason ? Json(*need.reason) : Json(nullptr)},
                         {"candidates", std::move(candidates)}});
  }
  return Json{{"needs", std::move(needs)}, {"link_to", open.link_to ? Json(open.link_to->display) : Json(nullptr)}};
}

// Leaves out the payload's body_json and stash_key; the detail says of the inbox only whether the
// save came from there.
Json duplicate_detail(const DuplicatePayload& duplicate, bool stashed) {
  return Json{{"op", duplicate.capture ? "project_capture" : "vault_create"},
              {"new_title", duplicate.new_title},
              {"existing", candidate_object(duplicate.existing)},
              {"same", duplicate.same},
              {"project", duplicate.project ? Json(*duplicate.project) : Json(nullptr)},
              {"stashed", stashed}};
}

std::string joined_queries(const OpenPayload& open) {
  std::string out;
  for (const auto& need : open.needs) {
    // Tests the text built so far, so a single query gets no separator.
    if (!out.empty()) out += l10n::desktop_texts().access_needs_separator();
    out += need.query;
  }
  return out;
}

// An empty result at either level counts as no grant, which keeps the request on the desktop.
bool grant_active(session::AccessGate& gate) {
  auto grant = gate.current_ai_grant();
  return grant && grant->has_value();
}

}  // namespace

RelayText relay_text(const AiRequestRecord& record) {
  // Invalid UTF-8 in a title or query is replaced in the output; with the library's default
  // handler dump would throw on it.
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  if (const auto* open = std::get_if<OpenPayload>(&record.payload))
    return {"ai_open", joined_queries(*open), open_detail(*open).dump(-1, ' ', false, replace)};
  const auto& duplicate = std::get<DuplicatePayload>(record.payload);
  // Inbox saves are the records admitted with expires false, so !expires serves as the stashed
  // flag.
  return {"ai_dup", duplicate.new_title, duplicate_detail(duplicate, !record.expires).dump(-1, ' ', false, replace)};
}

std::optional<RelayHandoff> RelayPhoneRoute::submit(const AiRequestRecord& record,
                                                    const std::optional<std::string>& requester) {
  if (!grant_active(gate_)) return std::nullopt;
  auto connection = relay_.grant_run();
  if (!connection || !*connection) return std::nullopt;
  RelayText text = relay_text(record);
  relay::RelayRequestSpec spec;
  spec.kind = std::move(text.kind);
  spec.selector = std::move(text.selector);
  spec.client = record.client;
  spec.detail = std::move(text.detail);
  spec.host = requester;
  spec.verified = record.verified;
  auto opened = relay_.open_or_reuse(spec);
  if (!opened || opened->id.empty()) return std::nullopt;
  // is_new tells route_to_phone whether to start a worker; for a reused entry it starts none.
  return RelayHandoff{opened->id, opened->is_new};
}

// A new request during a phone grant goes to the phone over the grant's connection.
void RelayPhoneRoute::start_worker(std::string_view relay_id) { relay::start_from_grant_run(relay_id); }

void RelayPhoneRoute::withdraw(std::string_view relay_id) { (void)relay_.remove_pending(relay_id); }

PhoneRoute& process_phone_route() noexcept {
  // The language runs this initialisation once even when several threads arrive here together.
  static RelayPhoneRoute* const route = new RelayPhoneRoute(session::core_state().gate(), relay::registry());
  return *route;
}

}  // namespace safecore::ai_open_request
