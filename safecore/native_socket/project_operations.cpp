// The project reads and secret references of the client operations.
#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/uuid.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/client_operations.hpp"
#include "safecore/native_socket/project_capture.hpp"
#include "safecore/native_socket/project_grant.hpp"
#include "safecore/native_socket/project_links.hpp"
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/native_socket/project_writes.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

// The returned closure owns the secret, so the text stays alive until the reply has been written
// or dropped, and the writer only receives a view of it.
socket_requests::ReplyData value_reply(base::SecretString value) {
  return [value = std::move(value)](base::json::Writer& writer) {
    writer.begin_object();
    writer.key("value");
    writer.string(value.view());
    writer.end_object();
  };
}

std::string variable_missing_text(std::string_view variable) { return l10n::reply_texts().variable_missing(variable); }

// Shared tail of the project write operations: an error text passes through unchanged, while a
// finished write is moved into a closure that serializes it later, when the caller supplies a
// writer.
socket_requests::OperationResult write_reply_of(std::expected<CliWriteReply, std::string> written) {
  if (!written) return std::unexpected(std::move(written.error()));
  return [reply = std::move(*written)](base::json::Writer& writer) { write_cli_write_reply(writer, reply); };
}

std::string field_empty_text(std::string_view name) { return fmt::format("field_empty: {}", name); }

// Why a variable the read gave without a value has none.
std::string valueless_variable_text(const ProjectVariableReply& variable, std::string_view name) {
  // With no error recorded, the variable simply has no value and NAME gives "field_empty: NAME".
  // The "use_only" mark set by variable_reply becomes the fixed use-only text without the name,
  // and any other error keeps its code in front, as in "code: NAME".
  if (!variable.error) return field_empty_text(name);
  if (*variable.error == "use_only") return use_only_reference_text();
  return fmt::format("{}: {}", *variable.error, name);
}

}  // namespace

// Evaluated against the clock on every call, in milliseconds, so each operation works with the
// grants of its own moment. Callers that pass the result on by pointer must keep it in a local.
std::vector<socket_requests::TimedGrant> ClientOperations::running_project_grants() {
  return running_grants(s_.timed_grants, s_.state.clock().unix_ms());
}

socket_requests::OperationResult ClientOperations::project_grant(std::string_view name, std::string_view stage,
                                                                 std::uint64_t seconds) {
  auto granted =
      handle_project_grant({s_.state, s_.temp_grants, s_.confirmations}, s_.timed_grants, name, stage, seconds);
  // A refused or failed grant ends here with its text; the closure is built only from a granted
  // reply.
  if (!granted) return std::unexpected(std::move(granted.error()));
  return [reply = std::move(*granted)](base::json::Writer& writer) { write_project_grant(writer, reply); };
}

socket_requests::OperationResult ClientOperations::project_list(const pipe_records::ProjectList&,
                                                                const socket_requests::Caller& caller) {
  auto listed = handle_project_list(s_.state, s_.temp_grants, caller.as_ai, running_project_grants());
  if (!listed) return std::unexpected(std::move(listed.error()));
  // The count has to be taken before the vector is moved into the listing on the next line, as the
  // size of a moved-from vector can't be relied on.
  const auto count = static_cast<std::uint32_t>(listed->size());
  return [listing = ProjectListReply{std::move(*listed), count}](base::json::Writer& writer) {
    write_project_listing(writer, listing);
  };
}

socket_requests::LoggedResult ClientOperations::project_get(const pipe_records::ProjectGet& request,
                                                            const socket_requests::Caller& caller) {
  // The run flag is the client's word; only our own program's injection counts.
  const bool for_run = request.for_run && peer_runs_cli();
  const std::vector<socket_requests::TimedGrant> timed = running_project_grants();
  // ProjectRead keeps the addresses of request.keys and timed, so both must outlive the
  // handle_project_get call. That is why the grants sit in a named local and aren't passed as a
  // temporary.
  const ProjectRead read{request.name, request.stage, request.with_values, &request.keys, caller.as_ai,
                         for_run,      &timed};
  auto reply = handle_project_get(s_.state, s_.temp_grants, read);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Only a terminal caller that wants values is asked here. An AI caller was already dealt with
  // inside handle_project_get, which masks values, and a read without values carries none to
  // approve. The question names the resolved project and stage, such as "shop/dev", and passes no
  // field because the whole read is covered.
  if (!caller.as_ai && request.with_values) {
    const auto project_id = base::parse_uuid(reply->project_id).value_or(base::Uuid{});
    auto approved =
        approve_terminal_read(project_id, fmt::format("{}/{}", reply->project, reply->stage), std::nullopt, for_run);
    if (!approved) return std::unexpected(std::move(approved.error()));
  }
  // These copies must be made before the reply is moved into the closure below. The braced list is
  // evaluated from left to right, so reading reply->project_id after the closure would see a
  // moved-from string.
  std::string project_id = reply->project_id;
  std::string stage = reply->stage;
  return socket_requests::LoggedData{
      [read_reply = std::move(*reply)](base::json::Writer& writer) { write_project_get(writer, read_reply); },
      std::move(project_id), std::nullopt, std::move(stage)};
}

socket_requests::LoggedResult ClientOperations::cli_resolve_ref(const pipe_records::CliResolveRef& request,
                                                                const socket_requests::Caller& caller) {
  auto parsed = parse_secret_reference(request.reference.view());
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // The same rule as in project_get: a for_run flag from a peer that fails peer_runs_cli is
  // dropped, and the request goes on as an ordinary read, with the use-only refusal and the
  // terminal question both back in force.
  const bool for_run = request.for_run && peer_runs_cli();
  if (const auto* item = std::get_if<ItemReference>(&*parsed)) return resolve_item_reference(*item, for_run, caller);
  // The std::get can't throw as long as a parsed reference is either an item or a project
  // reference, since the item case returned just above.
  return resolve_project_reference(std::get<ProjectReference>(*parsed), for_run, caller);
}

socket_requests::LoggedResult ClientOperations::resolve_item_reference(const ItemReference& reference, bool for_run,
                                                                       const socket_requests::Caller& caller) {
  // For an AI caller the selector is first narrowed to one id, and that id replaces the text, so
  // the lookup below works on the item that was resolved. A terminal caller's selector goes to the
  // lookup as typed.
  std::string selector = reference.item;
  if (caller.as_ai) {
    auto id = resolve_item_selector(selector);
    if (!id) return std::unexpected(std::move(id.error()));
    selector = std::move(*id);
  }
  auto detail = socket_requests::render_item_text(s_.state, selector, reference.field);
  // A selector that matches nothing reads to an AI client as any item closed to it.
  if (!detail && caller.as_ai && detail.error().kind == socket_requests::SelectionFailure::Kind::no_match)
    return std::unexpected(socket_requests::ai_item_not_found_text());
  if (!detail) return std::unexpected(std::move(detail.error().text));
  if (caller.as_ai) {
    // The text has already been rendered at this point, but nothing leaves the function until the
    // entry is found open to this caller. The check uses detail->id, the item actually found, and
    // not the selector.
    auto entry = open_entry(detail->id, verified_caller_grants(s_.temp_grants));
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) return std::unexpected(socket_requests::ai_item_not_found_text());
    // An item may be open to AI callers without its secrets being shown. Such a value is given out
    // only for a run, so a plain read ends with the use-only text.
    if (!(*entry)->show_secret && !for_run) return std::unexpected(use_only_reference_text());
  }
  // Tested before the approval step, so the user is never asked about a field that has nothing to
  // give.
  if (!detail->selected_field_value || detail->selected_field_value->empty())
    return std::unexpected(field_empty_text(reference.field));
  if (!caller.as_ai) {
    const auto item_id = base::parse_uuid(detail->id).value_or(base::Uuid{});
    auto approved = approve_terminal_read(item_id, detail->title, reference.field, for_run);
    if (!approved) return std::unexpected(std::move(approved.error()));
  }
  return socket_requests::LoggedData{value_reply(std::move(*detail->selected_field_value)), detail->id, reference.field,
                                     std::nullopt};
}

socket_requests::LoggedResult ClientOperations::resolve_project_reference(const ProjectReference& reference,
                                                                          bool for_run,
                                                                          const socket_requests::Caller& caller) {
  // Asks for exactly one variable. The list is a named local because ProjectRead stores its
  // address, and wanted_key treats a missing list as a request for every variable.
  const std::optional<std::vector<std::string>> keys = std::vector<std::string>{reference.variable};
  const std::vector<socket_requests::TimedGrant> timed = running_project_grants();
  const ProjectRead read{reference.project, reference.environment, true, &keys, caller.as_ai, for_run, &timed};
  auto reply = handle_project_get(s_.state, s_.temp_grants, read);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Since the read was filtered by the same exact key, an empty result means that the environment
  // has no variable of that name; "db_url" does not match "DB_URL".
  auto variable = std::find_if(reply->variables.begin(), reply->variables.end(),
                               [&](const ProjectVariableReply& v) { return v.key == reference.variable; });
  if (variable == reply->variables.end()) return std::unexpected(variable_missing_text(reference.variable));
  // A secret withheld from an AI caller arrives here without a value and with the error
  // "use_only". A non-secret variable can still carry a value, from which handle_project_get has
  // blotted out the environment's secrets.
  if (!variable->value) return std::unexpected(valueless_variable_text(*variable, reference.variable));
  // Asked last, after the variable is known to exist and to have a value, and with the variable
  // named as the field, so the question covers one value and not the environment.
  if (!caller.as_ai) {
    const auto project_id = base::parse_uuid(reply->project_id).value_or(base::Uuid{});
    auto approved = approve_terminal_read(project_id, fmt::format("{}/{}", reply->project, reply->stage),
                                          reference.variable, for_run);
    if (!approved) return std::unexpected(std::move(approved.error()));
  }
  return socket_requests::LoggedData{value_reply(std::move(*variable->value)), reply->project_id, reference.variable,
                                     reply->stage};
}

socket_requests::OperationResult ClientOperations::project_link(const socket_requests::ProjectLink& request,
                                                                const socket_requests::Caller& caller) {
  return write_reply_of(handle_project_link({s_.state, s_.temp_grants, s_.confirmations}, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::project_unlink(const pipe_records::ProjectUnlink& request,
                                                                  const socket_requests::Caller& caller) {
  return write_reply_of(handle_project_unlink({s_.state, s_.temp_grants, s_.confirmations}, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::project_set_var(const pipe_records::ProjectSetVar& request,
                                                                   const socket_requests::Caller& caller) {
  return write_reply_of(handle_project_set_var({s_.state, s_.temp_grants, s_.confirmations}, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::project_remove_var(const pipe_records::ProjectRemoveVar& request,
                                                                      const socket_requests::Caller& caller) {
  return write_reply_of(handle_project_remove_var({s_.state, s_.temp_grants, s_.confirmations}, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::project_set_env(const pipe_records::ProjectSetEnv& request,
                                                                   const socket_requests::Caller& caller) {
  return write_reply_of(handle_project_set_env({s_.state, s_.temp_grants, s_.confirmations}, request, caller.as_ai));
}

socket_requests::OperationResult ClientOperations::project_capture(const pipe_records::ProjectCapture& request,
                                                                   const socket_requests::Caller& caller) {
  // Capture takes two services more than the other project writes, the AI requests and the phone,
  // hence its own bundle.
  const CaptureServices services{s_.state, s_.temp_grants, s_.confirmations, s_.ai_requests, s_.phone};
  return write_reply_of(handle_project_capture(services, request, caller.as_ai));
}

// Decides whether a terminal caller may see a value, cheapest answer first: a verified run passes
// at once, then a subject whose secrets are open to AI callers passes unasked, and what remains is
// put to the read approvals. Success is an empty expected; a failure or refusal carries the text
// for the client.
std::expected<void, std::string> ClientOperations::approve_terminal_read(const base::Uuid& subject,
                                                                         std::string_view what,
                                                                         const std::optional<std::string>& field,
                                                                         bool for_run) {
  if (for_run) return {};
  // The empty grant set is deliberate in effect: only the subject's standing openness counts here,
  // so an AI caller's temporary grant can't spare a terminal caller the question.
  auto entry = open_entry(subject.to_string(), socket_requests::GrantedItems{});
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (*entry && (*entry)->show_secret) return {};
  // The approval is keyed to the peer of the current connection, so this must run while that
  // request is being served.
  return s_.read_approvals.ask(terminal_key(socket_requests::current_connection_peer()), what, field);
}

}  // namespace safecore::native_socket
