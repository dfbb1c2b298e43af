/*
 * Answers an AI client's request for access to items. The needs are normalized and fingerprinted;
 * a request already registered is joined, otherwise the needs are matched against the open vaults.
 * If at least one need has candidates, a record is admitted to the registry and offered to the
 * phone, and the calling thread waits for a decision. The record as it then stands is turned into
 * the reply. The registry holds the shared state, so the code passes ids around and reads the
 * record again after each wait.
 */
#include "safecore/ai_open_request/access_request.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "pipe_records/record_forms.hpp"
#include "safecore/ai_open_request/access_entries.hpp"
#include "safecore/ai_open_request/matching.hpp"
#include "safecore/ai_open_request/needs.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/cli_listing.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace safecore::ai_open_request {

namespace {

using socket_requests::OperationResult;

std::string link_skipped_text(const AiLinkTarget& target) {
  return l10n::reply_texts().access_link_skipped(target.project, target.stage);
}

bool reply_in_chinese() { return socket_requests::reply_language() == base::l10n::Language::Zh; }

// A text of white space alone counts as none given.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = text::trim_unicode_white_space(*text);
  return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The vault holding a project of that name, else the active vault.
std::expected<std::optional<std::string>, CoreFailure> project_vault(session::SessionMap& sessions,
                                                                     std::string_view name, std::string_view active) {
  // The first vault in map order with such a project wins, even if the active vault has one of
  // that name too.
  for (const auto& [vault_id, session] : sessions)
    if (socket_requests::find_visible_project(session, name, false, {})) return std::optional<std::string>(vault_id);
  // The active vault counts only while it has a session. Without one the result is empty, which
  // link_target treats as not unlocked.
  if (sessions.contains(std::string(active))) return std::optional<std::string>(active);
  return std::optional<std::string>();
}

// No link asked for is a success with an empty target, while a link that cannot be resolved fails
// the whole access request before anything is registered.
std::expected<std::optional<AiLinkTarget>, std::string> link_target(
    session::CoreState& state, const std::optional<socket_requests::LinkToIn>& in) {
  if (!in) return std::optional<AiLinkTarget>();
  const std::string locked = FfiError(FfiError::NotUnlocked{}).display();
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(active.error().message);
  auto found = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::expected<AiLinkTarget, std::string>, FfiError> {
        auto vault = project_vault(sessions, in->name, *active);
        if (!vault || !*vault) return std::unexpected(FfiError::NotUnlocked{});
        auto project = socket_requests::find_project(sessions.at(**vault), in->name, in->stage, false, {});
        if (!project) return std::unexpected(FfiError::Internal{std::move(project.error())});
        // The stage the lookup found takes precedence over the one asked for. The display text is
        // left empty here and built from the final names: "shop" and "prod" give "shop / prod".
        AiLinkTarget target{in->name, project->stage.value_or(in->stage), {}, trimmed_or_none(in->label)};
        target.display = target.project + " / " + target.stage;
        return target;
      });
  // An aborted walk keeps its own description. Other failures inside the walk, a failed project
  // lookup among them, are answered with the locked text.
  if (!found) return std::unexpected(found.error().is_aborted() ? found.error().describe() : locked);
  if (!*found) return std::unexpected(std::move(found->error()));
  return std::optional<AiLinkTarget>(std::move(**found));
}

// For replies that have no candidates to go by: each query gets the same status and no item ids.
std::vector<AccessNeedReply> every_need(const std::vector<std::string>& queries, std::string_view status) {
  std::vector<AccessNeedReply> out;
  for (const auto& query : queries) out.push_back({query, std::string(status), {}});
  return out;
}

// "status" for a need that had candidates, "none_found" for one that had none.
std::vector<AccessNeedReply> by_candidates(const OpenPayload& open, std::string_view status) {
  std::vector<AccessNeedReply> out;
  for (const auto& need : open.needs)
    out.push_back({need.query, need.candidates.empty() ? "none_found" : std::string(status), {}});
  return out;
}

// What a granted reply says of its "Use, hidden" items: their values are
// never sent to the caller, and the output masking of a command it runs
// holds only for a value as written. Empty when every value is shown.
std::string use_only_note(session::CoreState& state, socket_requests::TempGrants& grants,
                          const std::vector<socket_requests::CliItemSummary>& items) {
  const socket_requests::GrantedItems granted = socket_requests::verified_caller_grants(grants);
  std::string titles;
  auto found = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    for (const auto& item : items) {
      const auto id = base::parse_uuid(item.id);
      // An id that does not parse adds no title and does not stop the note for the other items.
      if (!id) continue;
      for (const auto& [vault_id, session] : sessions) {
        const auto entry = socket_requests::ai_open_entry_of(session, *id, granted);
        if (!entry) continue;
        if (!entry->show_secret) {
          if (!titles.empty()) titles += l10n::reply_texts().access_title_separator();
          titles += l10n::reply_texts().access_quoted_title(item.title);
        }
        // The first vault with an entry for the item decides, whether its value is shown or not,
        // so a title is named at most once per listed item.
        break;
      }
    }
    return {};
  });
  // The note is an addition to a reply that is already built, so a failed walk leaves it out
  // instead of failing the request.
  if (!found || titles.empty()) return {};
  return l10n::reply_texts().access_use_only_note(titles);
}

// The closure owns the reply, because it is written only after the function that built it has
// returned.
socket_requests::OperationResult reply_of(AccessReply reply) {
  return [reply = std::move(reply)](base::json::Writer& writer) { write_access_reply(writer, reply); };
}

// Picks belong to needs by position, and a missing position counts as no pick. With three needs
// and the picks {A, none}, the needs read granted, none_found, none_found.
std::expected<AccessReply, std::string> allowed_reply(const AccessRequestServices& s, const OpenPayload& open,
                                                      const AllowedOutcome& allowed) {
  AccessReply reply;
  std::vector<base::Uuid> picked;
  for (std::size_t at = 0; at < open.needs.size(); ++at) {
    const auto& pick = at < allowed.picks.size() ? allowed.picks[at] : std::nullopt;
    reply.needs.push_back({open.needs[at].query, pick ? "granted" : "none_found", {}});
    if (pick) {
      reply.needs.back().item_ids.push_back(pick->to_string());
      picked.push_back(*pick);
    }
  }
  // The user may allow a request without picking an item; the overall status is then none_found,
  // not granted.
  if (picked.empty()) {
    reply.status = "none_found";
    reply.hint = std::string(l10n::reply_texts().access_checked_none());
    return reply;
  }
  // The list can be shorter than the picks: an item whose vault fails to list, or whose account
  // text is unreadable, is left out here although its need still says granted.
  auto items = list_candidate_items(s.state, s.grants, picked);
  if (!items) return std::unexpected(std::move(items.error()));
  reply.status = "granted";
  reply.items = std::move(*items);
  reply.hint = std::string(allowed.always ? l10n::reply_texts().access_allowed()
                                          : l10n::reply_texts().access_allowed_until_lock());
  reply.hint += use_only_note(s.state, s.grants, reply.items);
  if (open.link_to && allowed.link_skipped) reply.hint += link_skipped_text(*open.link_to);
  return reply;
}

// Called for a record that is neither waiting nor expired. Only an AllowedOutcome opens anything;
// another outcome, or none at all, is answered as denied. Needs that never had candidates still
// read none_found.
std::expected<AccessReply, std::string> decided_reply(const AccessRequestServices& s, const AiRequestRecord& record) {
  const auto& open = std::get<OpenPayload>(record.payload);
  if (record.outcome) {
    if (const auto* allowed = std::get_if<AllowedOutcome>(&*record.outcome)) return allowed_reply(s, open, *allowed);
  }
  return AccessReply{"denied", {}, {}, by_candidates(open, "denied"), std::string(l10n::reply_texts().access_denied()),
                     {}};
}

// The record as the wait left it, answered.
std::expected<AccessReply, std::string> outcome_reply(const AccessRequestServices& s, std::uint64_t id,
                                                      const std::vector<std::string>& queries) {
  const std::optional<AiRequestRecord> record = s.registry.find_by_id(id);
  std::expected<AccessReply, std::string> reply;
  // The branches below take the OpenPayload out of the record, so a record that is gone or not
  // open has to be answered first, from the caller's own queries.
  if (!record || !record->is_open()) {
    reply = AccessReply{
        "expired", {}, {}, every_need(queries, "expired"), std::string(l10n::reply_texts().access_dropped()), {}};
  } else if (record->waiting()) {
    const auto& open = std::get<OpenPayload>(record->payload);
    reply = AccessReply{
        "waiting",          {}, {}, by_candidates(open, "waiting"), std::string(l10n::reply_texts().access_waiting()),
        retry_after_seconds};
  } else if (record->state == AiRequestState::expired) {
    // Removing the record lets the same request be asked afresh instead of meeting the expired one
    // by its fingerprint. The payload can still be read below because the record held here is a
    // copy. The phone is told only if the request was relayed.
    s.registry.remove(id);
    if (record->relay_id && s.phone) s.phone->withdraw(*record->relay_id);
    const auto& open = std::get<OpenPayload>(record->payload);
    reply = AccessReply{
        "expired", {}, {}, by_candidates(open, "expired"), std::string(l10n::reply_texts().access_expired()), {}};
  } else {
    reply = decided_reply(s, *record);
  }
  // Every successful reply carries the id, whatever its status: id 7 becomes "request:7".
  if (reply) reply->request_id = fmt::format("request:{}", id);
  return reply;
}

socket_requests::OperationResult await_decision(const AccessRequestServices& s, std::uint64_t id,
                                                std::string_view client, const std::vector<std::string>& queries) {
  // How long the thread is held depends on the client's name. The result of the wait is dropped,
  // since outcome_reply reads the state itself; if time ran out with no decision, the caller gets
  // a waiting reply with a time to retry after.
  const auto wait = std::chrono::seconds(vault_core::ai_client_wait_secs(client));
  (void)s.registry.await(id, s.clock.boot_now() + wait);
  auto reply = outcome_reply(s, id, queries);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return reply_of(std::move(*reply));
}

std::vector<std::string> id_texts(const std::vector<base::Uuid>& ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (const auto& id : ids) texts.push_back(id.to_string());
  return texts;
}

// Nothing to ask the user about: what is open already, or nothing at all.
socket_requests::OperationResult answer_without_request(const AccessRequestServices& s,
                                                        const std::vector<NormalizedNeed>& needs,
                                                        const std::vector<matching::NeedMatches>& matches) {
  AccessReply reply;
  std::vector<base::Uuid> open_ids;
  // Matches belong to needs by position, so there must be one for each need.
  for (std::size_t at = 0; at < needs.size(); ++at) {
    const auto& ids = matches[at].open_ids;
    reply.needs.push_back({needs[at].query, ids.empty() ? "none_found" : "granted", id_texts(ids)});
    // An item open for two needs is added twice. That does not double it in the reply, because
    // list_candidate_items only tests whether an item's id is among those given.
    open_ids.insert(open_ids.end(), ids.begin(), ids.end());
  }
  if (open_ids.empty()) {
    reply.status = "none_found";
    reply.hint = std::string(l10n::reply_texts().access_none_found());
    return reply_of(std::move(reply));
  }
  auto items = list_candidate_items(s.state, s.grants, open_ids);
  if (!items) return std::unexpected(std::move(items.error()));
  reply.status = "granted";
  reply.items = std::move(*items);
  reply.hint = std::string(l10n::reply_texts().access_open_already());
  reply.hint += use_only_note(s.state, s.grants, reply.items);
  return reply_of(std::move(reply));
}

// Used when the registry admits no further request. The caller gets a waiting status with a retry
// time, not an error. The request id, if there is one, names the client's latest waiting request,
// which need not be the one just asked.
socket_requests::OperationResult refused_reply(const AccessRequestServices& s,
                                               const socket_requests::CallerContext& caller,
                                               const std::vector<std::string>& queries) {
  AccessReply reply{"waiting",
                    {},
                    {},
                    every_need(queries, "waiting"),
                    std::string(l10n::reply_texts().access_too_many_waiting()),
                    retry_after_seconds};
  if (auto latest = s.registry.latest_waiting_for_client(caller.name, caller.verified))
    reply.request_id = request_id_text(*latest);
  return reply_of(std::move(reply));
}

// Joins needs and matches by position, moving the candidates out of the matches. Ids that are open
// already are not carried into the payload, so the record holds only what the user can decide on.
OpenPayload payload_of(const std::vector<NormalizedNeed>& needs, std::vector<matching::NeedMatches> matches,
                       std::optional<AiLinkTarget> link_to) {
  OpenPayload payload{{}, std::move(link_to)};
  for (std::size_t at = 0; at < needs.size(); ++at)
    payload.needs.push_back({needs[at].query, std::move(matches[at].candidates), needs[at].reason});
  return payload;
}

// One need with candidates is enough to ask the user; the others go into the same record and are
// reported as none_found.
bool any_candidates(const std::vector<matching::NeedMatches>& matches) {
  return std::ranges::any_of(matches, [](const matching::NeedMatches& m) { return !m.candidates.empty(); });
}

// The name the relay request names the asker by.
std::optional<std::string> requester_of(const socket_requests::CallerContext& caller) { return caller.name; }

void log_summary_failure(std::string_view vault_id, const vault_core::VaultError& error) {
  const FfiError logged(FfiError::Internal{fmt::format("list_items: {}", error.describe())});
  base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
}

}  // namespace

void write_access_reply(base::json::Writer& writer, const AccessReply& reply) {
  pipe_records::write_wire(writer, reply);
}

std::expected<std::vector<socket_requests::CliItemSummary>, std::string> list_candidate_items(
    session::CoreState& state, socket_requests::TempGrants& grants, const std::vector<base::Uuid>& ids) {
  using Summaries = std::vector<socket_requests::CliItemSummary>;
  auto listed = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<Summaries, FfiError> {
    Summaries out;
    for (const auto& [vault_id, session] : sessions) {
      auto entries = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
      if (!entries) {
        // A vault that cannot be listed is logged and passed over, so the items of the other
        // vaults still reach the caller.
        log_summary_failure(vault_id, entries.error());
        continue;
      }
      // Cut down to the wanted ids before the account texts are read, so that those are fetched
      // for these items alone. The order stays that of the vaults and their listings, not that of
      // the ids.
      std::erase_if(*entries,
                    [&](const vault_core::ItemMetadata& e) { return std::ranges::find(ids, e.id) == ids.end(); });
      auto accounts = session.manager.listing().account_texts(session.keys, *entries);
      if (!accounts) continue;
      // Account texts match entries by index, so the entries must not be reordered or erased after
      // the texts were read.
      for (std::size_t at = 0; at < entries->size(); ++at)
        if ((*accounts)[at].readable) out.push_back(socket_requests::summary_of((*entries)[at], (*accounts)[at]));
    }
    return out;
  });
  // An abort is passed on as an error, while another failure of the walk gives an empty list,
  // which callers treat as a success.
  if (!listed) {
    if (listed.error().is_aborted()) return std::unexpected(listed.error().describe());
    return Summaries{};
  }
  return socket_requests::visible_items(state, grants, std::move(*listed), true);
}

socket_requests::OperationResult handle_request_access(const AccessRequestServices& s,
                                                       const socket_requests::AiRequestAccess& request,
                                                       const std::optional<std::string>& term) {
  // Without a caller on record there is no name to register, log or wait under, so the request is
  // refused before any vault is touched.
  const std::optional<socket_requests::CallerContext> caller = socket_requests::current_caller();
  if (!caller) return std::unexpected(std::string(l10n::reply_texts().ai_only_refusal()));
  auto needs = normalize_needs(request.needs, reply_in_chinese());
  if (!needs) return std::unexpected(std::move(needs.error()));
  auto link_to = link_target(s.state, request.link_to);
  if (!link_to) return std::unexpected(std::move(link_to.error()));
  std::vector<std::string> queries;
  for (const auto& need : *needs) queries.push_back(need.query);
  // Taken over the normalized needs, the resolved link and the caller's name and verified flag, so
  // it must come after those steps. It comes before the matching so that a repeated request is met
  // without searching the vaults again.
  const std::uint64_t fingerprint = open_request_fingerprint(caller->name, caller->verified, *needs, *link_to);
  const std::optional<std::string> requester = requester_of(*caller);
  // A client that retries after a waiting reply arrives here and waits on the same record. Nothing
  // new is admitted and no second "ask" entry is logged, but the phone route is tried again.
  if (auto met = s.registry.find_by_fingerprint(fingerprint)) {
    (void)route_to_phone(s.registry, s.phone, met->id, requester);
    return await_decision(s, met->id, caller->name, queries);
  }
  auto matches = matching::match_needs(s.state, s.grants, *needs);
  if (!matches) return std::unexpected(std::move(matches.error()));
  // With no candidates there is nothing to decide, so no record is made, no phone is asked and the
  // reply comes at once.
  if (!any_candidates(*matches)) return answer_without_request(s, *needs, *matches);
  const Admission admitted = s.registry.admit_open_request(
      fingerprint, caller->name, caller->verified, term, payload_of(*needs, std::move(*matches), std::move(*link_to)));
  // Must be tested before the id is used, since a refused admission has no record of its own to
  // route, log or wait for.
  if (admitted.refused) return refused_reply(s, *caller, queries);
  (void)route_to_phone(s.registry, s.phone, admitted.id, requester);
  // Logged before the wait, so the entry stands however the request ends. The record is looked up
  // again by id and may be gone by then, in which case nothing is logged.
  if (auto record = s.registry.find_by_id(admitted.id)) log_request_action(s.state, *record, "ask");
  s.registry.release(admitted.id);
  return await_decision(s, admitted.id, caller->name, queries);
}

}  // namespace safecore::ai_open_request
