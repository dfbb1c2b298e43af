#include "safecore/native_socket/routing.hpp"

#include <variant>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/reply.hpp"
#include "safecore/native_socket/reply_records.hpp"
#include "safecore/session/access.hpp"
#include "safecore/socket_requests/operations.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

// A need as its display text: what the request named, most specific first.
std::string need_text(const pipe_records::AccessNeedIn& need) {
  for (const auto* part : {&need.name, &need.host, &need.username, &need.query})
    if (*part && !(*part)->empty()) return **part;
  return {};
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

AccessDescription access_request_description(const pipe_records::AiRequestAccess& r) {
  AccessDescription d{"request_access", {}, std::nullopt, std::nullopt};
  std::string detail;
  {
    base::json::Writer writer(detail, base::json::Layout::compact);
    writer.begin_object();
    writer.key("link_to");
    r.link_to ? writer.string(r.link_to->name + " / " + r.link_to->stage) : writer.null();
    writer.key("needs");
    writer.begin_array();
    for (const pipe_records::AccessNeedIn& need : r.needs) {
      const std::string text = need_text(need);
      if (!d.selector.empty()) d.selector += l10n::reply_texts().access_needs_separator();
      d.selector += text;
      writer.begin_object();
      writer.key("query");
      writer.string(text);
      writer.key("reason");
      const std::string reason = need.reason ? trimmed(*need.reason) : std::string();
      reason.empty() ? writer.null() : writer.string(reason);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  d.detail = std::move(detail);
  return d;
}

struct Describe {
  using Result = std::optional<AccessDescription>;
  Result operator()(const pipe_records::CliList& r) const {
    return AccessDescription{"list", r.kind.value_or(""), {}, {}};
  }
  Result operator()(const pipe_records::CliGet& r) const {
    return AccessDescription{r.for_run ? "ref" : "get", r.selector, r.field, {}};
  }
  Result operator()(const pipe_records::CliSearch& r) const {
    return AccessDescription{"search", std::string(r.query.view()), {}, {}};
  }
  Result operator()(const pipe_records::AiFillLogin& r) const {
    return AccessDescription{"fill", r.selector, {}, r.url};
  }
  Result operator()(const pipe_records::AiFillApp& r) const {
    return AccessDescription{"fill", r.selector, r.field, r.device ? r.device : r.platform};
  }
  Result operator()(const pipe_records::CliResolveRef& r) const {
    return AccessDescription{"ref", std::string(r.reference.view()), {}, {}};
  }
  Result operator()(const pipe_records::ProjectList&) const { return AccessDescription{"projects", "", {}, {}}; }
  Result operator()(const pipe_records::ProjectGet& r) const {
    return AccessDescription{"project", r.name, r.stage, std::string(r.with_values ? "values" : "names")};
  }
  Result operator()(const pipe_records::AiRequestAccess& r) const { return access_request_description(r); }
  template <class Other>
  Result operator()(const Other&) const {
    return std::nullopt;
  }
};

struct RoutedCaller {
  bool ai_from_outside = false;  // an AI caller whose request did not start in this process
  std::optional<socket_requests::CallerContext> context;
};

RoutedCaller caller_of(const DispatchCall& call) {
  RoutedCaller caller;
  caller.context = socket_requests::current_caller();
  caller.ai_from_outside = call.as_ai && caller.context && !caller.context->in_process;
  return caller;
}

// The grant in force when it applies to this caller.
std::optional<session::AiAccessGrant> applying_grant(const DispatchServices& s, const RoutedCaller& caller) {
  if (!caller.ai_from_outside) return std::nullopt;
  auto grant = s.gate.current_ai_grant();
  if (!grant || !*grant) return std::nullopt;
  const session::AiAccessGrant& g = **grant;
  if (!g.in_time(s.gate.clock()) || g.grant_client != caller.context->name ||
      g.caller_verified != caller.context->verified)
    return std::nullopt;
  return std::move(**grant);
}

base::SecretString store_in_inbox(const DispatchServices& s, const DispatchCall& call,
                                  const socket_requests::CallerContext& caller) {
  // The request text has no client-sent "_peer"; only a peer the server verified rides along.
  const std::optional<std::string_view> peer =
      caller.verified ? std::optional<std::string_view>(caller.name) : std::nullopt;
  auto count = s.inbox.entry_count();
  if (!count) return write_error_reply(call.id, "inbox_unavailable: " + count.error());
  if (*count >= inbox_capacity) return write_error_reply(call.id, std::string(l10n::reply_texts().inbox_full()));
  auto stored = s.inbox.seal_and_store(caller.request.view(), peer);
  return write_error_reply(call.id, stored ? "queued:" + *stored : stored.error());
}

base::SecretString forward_to_relay(const DispatchServices& s, const DispatchCall& call,
                                    const socket_requests::CallerContext& caller,
                                    const AccessDescription& description) {
  socket_requests::RelayRequest request{description.kind,
                                        description.selector,
                                        description.field,
                                        description.detail,
                                        caller.name.empty() ? std::string("AI") : caller.name,
                                        caller.verified,
                                        caller.project};
  const auto lookup = s.relay.lookup_answer(request);
  if (!lookup) return write_error_reply(call.id, lookup.error());
  return write_error_reply(call.id, "remote_pending:" + lookup->id + (lookup->is_new ? "" : ":again"));
}

bool covered_by(const session::AiAccessGrant& grant, const std::optional<AccessDescription>& description) {
  if (!description) return false;
  for (const auto& entry : grant.approved_requests)
    if (covers(entry, *description)) return true;
  return false;
}

}  // namespace

std::optional<AccessDescription> describe_access(const socket_requests::NativeRequest& request) {
  return std::visit(Describe{}, request);
}

bool covers(const session::ApprovedRequest& entry, const AccessDescription& description) noexcept {
  return entry.kind == description.kind && entry.selector == description.selector && entry.field == description.field &&
         entry.detail == description.detail;
}

RouteDecision route_request(const DispatchServices& s, const DispatchCall& call) {
  const socket_requests::RequestType type = request_type(call.request);
  const socket_requests::RequestTypeTraits traits = traits_of(type);
  const std::optional<AccessDescription> description = describe_access(call.request);
  const RoutedCaller caller = caller_of(call);
  const std::optional<session::AiAccessGrant> grant = applying_grant(s, caller);
  auto unlocked = s.is_unlocked();
  const bool open = unlocked && *unlocked;
  bool blocked = !open;
  const bool covered = grant && covered_by(*grant, description);
  if (grant) {
    if (!covered && type == socket_requests::RequestType::get_status) {
      StatusReply status;
      status.as_ai = true;
      return {write_reply(call.id, status), std::nullopt};
    }
    blocked = blocked || !covered;
  }
  if (blocked && caller.ai_from_outside) {
    if (traits.goes_to_inbox) return {store_in_inbox(s, call, *caller.context), std::nullopt};
    // Without a relay nobody could approve it: the vault is locked, and the
    // caller wakes the desktop to ask for the master password.
    if (description && s.relay.available())
      return {forward_to_relay(s, call, *caller.context, *description), std::nullopt};
    if (description) return {write_error_reply(call.id, vault_locked_error), std::nullopt};
  }
  if (grant && !covered && traits.waits_for_unlock)
    return {write_error_reply(call.id, vault_locked_error), std::nullopt};
  return {std::nullopt, covered ? description : std::nullopt};
}

void use_up_grant(const DispatchServices& s, const AccessDescription& description) {
  auto ended = s.gate.use_up_approved_requests(
      [&](const session::ApprovedRequest& entry) { return covers(entry, description); });
  if (!ended || !*ended) return;
  s.relay.end_grant_by_id(**ended, "once");
}

}  // namespace safecore::native_socket
