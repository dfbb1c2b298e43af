/*
 * Routes one parsed socket request to the operation that serves it and writes the single reply.
 * dispatch_with builds a Branches object for the call, and std::visit picks the overload for the
 * request's type. The overloads differ mainly in the checks they run before the operation: browser
 * admission, an unlocked vault, and whether the caller is an AI client. Small wrappers such as
 * unlocked_branch, browser_branch and popup_branch fix the order of those checks. Reads that
 * succeed are written to the access log before their reply is built.
 */
#include "safecore/native_socket/dispatch.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/uuid.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/reply.hpp"
#include "safecore/native_socket/reply_records.hpp"
#include "safecore/session/access.hpp"
#include "safecore/socket_requests/operations.hpp"
#include "safecore/socket_requests/origin.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

// One hour, used when a grant request names no duration.
constexpr std::uint64_t default_project_grant_seconds = 3600;

// The returned writer keeps only a view of the member name and runs later, so the name must
// outlive it. The callers here pass string literals.
socket_requests::ReplyData flag_data(std::string_view member) {
  return [member](base::json::Writer& writer) {
    writer.begin_object();
    writer.key(member);
    writer.boolean(true);
    writer.end_object();
  };
}

// cli_resolve_refs: each value's own reply object in order, then the failure
// that stopped the run, if one did.
socket_requests::ReplyData resolved_values(std::vector<socket_requests::ReplyData> values,
                                           std::optional<std::string> failure) {
  return [values = std::move(values), failure = std::move(failure)](base::json::Writer& writer) {
    writer.begin_object();
    writer.key("results");
    writer.begin_array();
    for (const socket_requests::ReplyData& value : values) value(writer);
    writer.end_array();
    if (failure) {
      writer.key("error");
      writer.string(*failure);
    }
    writer.end_object();
  };
}

// Lives for one request and holds references to the services and the call, so both must outlive
// it. A new request type needs an overload here, or the std::visit in dispatch_with does not
// compile.
class Branches {
 public:
  Branches(const DispatchServices& services, const DispatchCall& call)
      : s_(services), call_(call), caller_{call.as_ai, call.client, call.term} {}

  // Has no lock check of its own, since a locked vault is a normal answer here and not an error.
  base::SecretString operator()(const pipe_records::GetStatus&) {
    auto unlocked = s_.is_unlocked();
    if (!unlocked) return error(unlocked.error().message);
    StatusReply status;
    status.unlocked = *unlocked;
    status.as_ai = call_.as_ai;
    return write_reply(call_.id, status);
  }

  // Admission comes before the lock check, so a process that is not admitted gets its own refusal
  // and not the "vault_locked" reply.
  base::SecretString operator()(const socket_requests::GetCandidates& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    if (auto refused = unless_unlocked()) return std::move(*refused);
    auto listed = s_.operations.get_candidates(r);
    if (!listed) return error("list_failed:" + listed.error());
    return success(*listed);
  }

  base::SecretString operator()(const socket_requests::PopupList& r) {
    return popup_branch(true, [&] { return s_.operations.popup_list(r); });
  }
  base::SecretString operator()(const socket_requests::PopupItem& r) {
    return popup_branch(true, [&] { return s_.operations.popup_item(r); });
  }
  base::SecretString operator()(const socket_requests::PopupReveal& r) {
    // Only a successful reveal is logged, and the log entry names the field but never holds the
    // value.
    return popup_branch(true, [&]() -> socket_requests::OperationResult {
      auto revealed = s_.operations.popup_reveal(r);
      if (revealed) log_browser_read(r.item_id, "get", r.field);
      return revealed;
    });
  }
  base::SecretString operator()(const socket_requests::PopupCopy& r) {
    // The return type is spelled out because the lambda returns both an unexpected and a
    // ReplyData, from which no common type can be deduced. The reply carries only the "copied"
    // flag, not the copied value.
    return popup_branch(true, [&]() -> socket_requests::OperationResult {
      auto copied = s_.operations.popup_copy(r);
      if (!copied) return std::unexpected(std::move(copied.error()));
      log_browser_read(r.item_id, "copy", r.field);
      return flag_data("copied");
    });
  }
  base::SecretString operator()(const socket_requests::PopupLock&) {
    // Passes false, so the request is also accepted when the vault is already locked. The flag
    // reads "requested" because the reply confirms the request and not a finished lock.
    return popup_branch(false, BrowserNeed::started_by_browser, [&]() -> socket_requests::OperationResult {
      s_.popup.request_lock();
      return flag_data("requested");
    });
  }
  base::SecretString operator()(const socket_requests::PopupUnlock&) {
    return popup_branch(false, BrowserNeed::started_by_browser, [&] { return open_link("orbalen://unlock"); });
  }
  // The link is built from the parsed id and not from the text as sent, so nothing but a
  // well-formed UUID gets into it. The vault may be locked, because only a link is opened here.
  base::SecretString operator()(const socket_requests::PopupOpenItem& r) {
    return popup_branch(false, [&]() -> socket_requests::OperationResult {
      auto id = base::parse_uuid(r.item_id);
      if (!id) return std::unexpected(std::string("invalid_item_id"));
      return open_link("orbalen://item/" + id->to_string());
    });
  }

  // The access log gets the item id with the action "fill" and no field name, and only when the
  // credentials were handed out.
  base::SecretString operator()(const socket_requests::FetchCredentials& r) {
    return browser_branch([&]() -> socket_requests::OperationResult {
      auto fetched = s_.operations.fetch_credentials(r);
      if (fetched) log_browser_read(r.item_id, "fill", std::nullopt);
      return fetched;
    });
  }
  base::SecretString operator()(const pipe_records::CliList& r) {
    return unlocked_branch([&] { return s_.operations.cli_list(r, caller_); });
  }

  base::SecretString operator()(const pipe_records::CliGet& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    // For an AI client this yields the item's id, and the same id is used for the read and for the
    // log entry. Both therefore refer to one item even if the client sent a title.
    auto selector = selector_for_caller(r.selector);
    if (!selector) return error(selector.error());
    auto detail = s_.operations.cli_get(*selector, r, caller_);
    if (!detail) return error(detail.error());
    log_read(*selector, "get", r.field, std::nullopt);
    return success(*detail);
  }

  // Needs no unlocked vault, because the answer comes from the remote request and not from the
  // items here. The client repeats this call while the reply is "remote_pending".
  base::SecretString operator()(const pipe_records::CliRemotePoll& r) {
    const socket_requests::RemoteAnswer answer = s_.operations.answer_for_request(r.wake_id);
    switch (answer.state) {
      case socket_requests::RemoteAnswer::State::granted: return granted_answer(answer.text);
      case socket_requests::RemoteAnswer::State::denied: return error("remote_denied");
      case socket_requests::RemoteAnswer::State::ended:
        // An ended request carries its reason as text. "expired" gets its own error, and other
        // reasons follow "remote_failed:", which stands alone when there is no text.
        if (answer.text && answer.text->view() == "expired") return error("remote_expired");
        return error("remote_failed:" + std::string(answer.text ? answer.text->view() : std::string_view()));
      case socket_requests::RemoteAnswer::State::none: break;
    }
    // With no answer yet, a request that is still live is pending; one no longer counted as live
    // is reported as expired.
    return error(s_.operations.count_live_pending(r.wake_id) ? "remote_pending" : "remote_expired");
  }

  base::SecretString operator()(const pipe_records::CliSearch& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    auto found = s_.operations.cli_search(r, caller_);
    if (!found) return error(found.error());
    // Only a matching grant's thread records anything; each text once.
    if (call_.as_ai) (void)s_.gate.note_grant_item_use(l10n::reply_texts().grant_use_search(r.query.view()));
    return success(*found);
  }

  base::SecretString operator()(const pipe_records::AiFillLogin& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    auto item = selector_for_caller(r.selector);
    if (!item) return error(item.error());
    // A request that does not say whether to open the page counts as asking for it.
    auto filled = s_.operations.ai_fill_login(*item, r.url, r.open.value_or(true), caller_);
    if (!filled) return error(filled.error());
    log_read(*item, "fill", std::nullopt, std::nullopt);
    return success(*filled);
  }

  base::SecretString operator()(const pipe_records::AiFillApp& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    // Only AI clients may use this branch. The lock check runs first, so on a locked vault another
    // caller hears "vault_locked" and not this refusal.
    if (!call_.as_ai) return error(l10n::reply_texts().fill_app_refusal());
    auto item = s_.operations.resolve_item_selector(r.selector);
    if (!item) return error(item.error());
    auto filled = s_.operations.ai_fill_app(*item, r, caller_);
    if (!filled) return error(filled.error());
    log_read(*item, "fill", std::nullopt, std::nullopt);
    return success(*filled);
  }

  base::SecretString operator()(const pipe_records::CliResolveRef& r) {
    // The log entry takes its item id, field and detail from the result, since the request holds
    // only a reference and no item id.
    return logged_branch("read_ref", [&] { return s_.operations.cli_resolve_ref(r, caller_); });
  }

  // One read per reference, with every check and log entry of a read
  // alone; the entries are written together, as the one request they are.
  base::SecretString operator()(const pipe_records::CliResolveRefs& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    std::vector<socket_requests::ReplyData> values;
    std::vector<socket_requests::AiReadEntry> reads;
    std::optional<std::string> failure;
    // Stops at the first failure and keeps what came before it. With three references and a bad
    // second one, "results" holds one value and "error" the reason, inside a success reply. The
    // third reference is never read, so it is not logged either.
    for (const base::SecretString& reference : r.references) {
      socket_requests::LoggedResult result =
          s_.operations.cli_resolve_ref(socket_requests::CliResolveRef{reference, r.for_run}, caller_);
      if (!result) {
        failure = std::move(result.error());
        break;
      }
      if (call_.as_ai) reads.push_back(read_entry(result->item_id, "read_ref", result->field, result->detail));
      values.push_back(std::move(result->data));
    }
    // Runs for a partly failed request too, because the values read before the failure are still
    // sent to the client.
    if (!reads.empty()) s_.operations.log_ai_reads(reads);
    return success(resolved_values(std::move(values), std::move(failure)));
  }

  // Works on a locked vault, as no item is read or stored. Omitted options mean all four character
  // classes with ambiguous characters allowed, and the length that GenerateOptions starts with.
  base::SecretString operator()(const pipe_records::CliGenerate& r) {
    socket_requests::GenerateOptions options;
    options.length = r.length.value_or(options.length);
    options.lowercase = r.lowercase.value_or(true);
    options.uppercase = r.uppercase.value_or(true);
    options.digits = r.digits.value_or(true);
    options.symbols = r.symbols.value_or(true);
    options.exclude_ambiguous = r.exclude_ambiguous.value_or(false);
    auto generated = s_.operations.generate_password(options);
    if (!generated) return error(generated.error());
    return write_success_reply(call_.id, [&](base::json::Writer& writer) {
      writer.begin_object();
      writer.key("password");
      writer.string(generated->password.view());
      writer.key("entropy_bits");
      writer.number(generated->entropy_bits);
      writer.end_object();
    });
  }

  base::SecretString operator()(const socket_requests::AgentListSshKeys&) {
    // Stands before the lock check, so an AI client gets the same refusal whether or not the vault
    // is open.
    if (call_.as_ai) return error("caller_not_trusted");
    return unlocked_branch([&] { return s_.operations.agent_list_ssh_keys(); });
  }

  base::SecretString operator()(const socket_requests::WebauthnCreate& r) {
    // Must come first, because a successful check fills browser_, which is dereferenced below. The
    // origin is then tested against the relying party id, so a mismatch is refused before the
    // vault is looked at.
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    auto origin = s_.operations.webauthn_rp_origin(r.rp_id, r.origin);
    if (!origin) return error(origin.error());
    return unlocked_branch([&] { return s_.operations.webauthn_create(r, browser_->browser); });
  }

  base::SecretString operator()(const socket_requests::WebauthnGet& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    auto origin = s_.operations.webauthn_rp_origin(r.rp_id, r.origin);
    if (!origin) return error(origin.error());
    // The client data is checked against the origin accepted just above, not against the raw text
    // of the request, and the checked result is what the passkey lookup receives.
    auto client_data = s_.operations.webauthn_check_client_data(r.client_data_json_b64, *origin);
    if (!client_data) return error(client_data.error());
    return unlocked_branch([&] { return s_.operations.webauthn_find_passkeys(r, *client_data, browser_->browser); });
  }

  base::SecretString operator()(const socket_requests::SaveCredential& r) {
    return browser_branch([&] { return s_.operations.save_credential(r); });
  }
  base::SecretString operator()(const socket_requests::UpdateCredential& r) {
    return browser_branch([&] { return s_.operations.update_credential(r); });
  }
  base::SecretString operator()(const socket_requests::GetTotpCode& r) {
    return browser_branch([&]() -> socket_requests::OperationResult {
      auto code = s_.operations.get_totp_code(r);
      // Logged as a read of the "totp" field, so a code handed to the browser can be told apart
      // from a password in the access log.
      if (code) log_browser_read(r.item_id, "get", std::string("totp"));
      return code;
    });
  }
  // This branch and the other plain writes below add no access-log entry. caller_ goes with them
  // so that the operation knows who is asking.
  base::SecretString operator()(const pipe_records::CliCreate& r) {
    return unlocked_branch([&] { return s_.operations.cli_create(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::CliUpdate& r) {
    return unlocked_branch([&] { return s_.operations.cli_update(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::CliDelete& r) {
    return unlocked_branch([&] { return s_.operations.cli_delete(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectList& r) {
    return unlocked_branch([&] { return s_.operations.project_list(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectGet& r) {
    // An empty action tells logged_branch to write no entry, so a listing without values is not
    // recorded as a read.
    return logged_branch(r.with_values ? "project_get" : "", [&] { return s_.operations.project_get(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectSetVar& r) {
    return unlocked_branch([&] { return s_.operations.project_set_var(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectRemoveVar& r) {
    return unlocked_branch([&] { return s_.operations.project_remove_var(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectSetEnv& r) {
    return unlocked_branch([&] { return s_.operations.project_set_env(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectLink& r) {
    return unlocked_branch([&] { return s_.operations.project_link(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectUnlink& r) {
    return unlocked_branch([&] { return s_.operations.project_unlink(r, caller_); });
  }
  base::SecretString operator()(const pipe_records::ProjectCapture& r) {
    return unlocked_branch([&] { return s_.operations.project_capture(r, caller_); });
  }

  base::SecretString operator()(const pipe_records::ProjectGrant& r) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    // An AI client cannot grant project access to itself. Its way is AiRequestAccess below, which
    // in turn refuses everyone else.
    if (call_.as_ai) return error(l10n::reply_texts().project_grant_refusal());
    return reply(s_.operations.project_grant(r.name, r.stage, r.seconds.value_or(default_project_grant_seconds)));
  }

  base::SecretString operator()(const pipe_records::AiRequestAccess& r) {
    if (!call_.as_ai) return error(l10n::reply_texts().request_access_refusal());
    return unlocked_branch([&] { return s_.operations.request_access(r); });
  }

  // Accepts reports while the vault is locked too, though only from an extension that is already
  // allowed, since unless_browser does not ask then. The origin is reduced to its checked https
  // form before it is stored with the time.
  base::SecretString operator()(const socket_requests::ReportActiveTab& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    auto origin = socket_requests::https_origin_text(r.origin);
    if (!origin) return error(origin.error());
    s_.active_tab.report(std::move(*origin), s_.clock.wall_now());
    return success(flag_data("accepted"));
  }

  base::SecretString operator()(const socket_requests::EnqueuePendingFill& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    // The fill is queued under the normalized host and not the full address, because
    // GetPendingFill looks it up by host.
    auto host = socket_requests::normalize_origin(r.url);
    if (!host) return error("invalid_url");
    auto deadline = s_.fills.enqueue(r.item_id, *host, fill_field_name(r.field), false);
    if (!deadline) return error(deadline.error().message);
    // Converts the queue's deadline to a time in milliseconds that the client can compare with its
    // own clock.
    const std::uint64_t expires = fill_expiry_ms(*deadline, s_.clock);
    return write_success_reply(call_.id, [&](base::json::Writer& writer) {
      writer.begin_object();
      writer.key("host");
      writer.string(*host);
      writer.key("expires_at_ms");
      writer.unsigned_integer(expires);
      writer.end_object();
    });
  }

  // Finding no fill for the host is not an error: the reply then has null for item_id and field,
  // and false for ai. The test of *taken before each access keeps the empty case from being
  // dereferenced.
  base::SecretString operator()(const socket_requests::GetPendingFill& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    // Behind a poisoned list the client still gets its one reply: an error.
    auto taken = s_.fills.take_for_host(r.host);
    if (!taken) return error(taken.error().message);
    return write_success_reply(call_.id, [&](base::json::Writer& writer) {
      writer.begin_object();
      writer.key("item_id");
      *taken ? writer.string((*taken)->item_id) : writer.null();
      writer.key("field");
      *taken ? writer.string((*taken)->field) : writer.null();
      writer.key("ai");
      writer.boolean(*taken && (*taken)->ai);
      writer.end_object();
    });
  }

  base::SecretString operator()(const socket_requests::OpenQuickAccess& r) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    auto origin = socket_requests::https_origin_text(r.origin);
    if (!origin) return error(origin.error());
    // The link is built from the checked origin, not from the text the client sent.
    auto opened = s_.operations.quick_access_link(*origin, r.search);
    if (!opened) return error("open_quick_access_failed: " + opened.error());
    return success(flag_data("opened"));
  }

 private:
  base::SecretString error(std::string_view text) const { return write_error_reply(call_.id, text); }
  base::SecretString success(const socket_requests::ReplyData& data) const {
    return write_success_reply(call_.id, data);
  }
  base::SecretString reply(const socket_requests::OperationResult& result) const {
    return result ? success(*result) : error(result.error());
  }

  // The "vault_locked" reply (or a poisoned lock's text) when the vault is not open to the caller.
  std::optional<base::SecretString> unless_unlocked() const {
    auto unlocked = s_.is_unlocked();
    if (!unlocked) return error(unlocked.error().message);
    if (!*unlocked) return error(vault_locked_error);
    return std::nullopt;
  }

  // The operation is passed as a callable so that it does not run at all when the vault is locked.
  template <class Operation>
  base::SecretString unlocked_branch(Operation&& operation) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    return reply(operation());
  }

  // The popup requests refuse AI clients before anything else.
  template <class Operation>
  base::SecretString popup_branch(bool needs_unlocked, Operation&& operation) {
    return popup_branch(needs_unlocked, BrowserNeed::allowed_or_ask, std::forward<Operation>(operation));
  }
  // Checks in the order AI client, browser, lock. An AI client thus learns nothing about the lock
  // state, and no admission question is raised on its behalf. Requests that must work on a locked
  // vault pass needs_unlocked as false.
  template <class Operation>
  base::SecretString popup_branch(bool needs_unlocked, BrowserNeed need, Operation&& operation) {
    if (call_.as_ai) return error("forbidden");
    if (auto refused = unless_browser(need)) return std::move(*refused);
    if (needs_unlocked)
      if (auto refused = unless_unlocked()) return std::move(*refused);
    return reply(operation());
  }

  // The usual order for requests from a web page's extension: admission first, then the vault.
  // After it succeeds, browser_ is set and log_browser_read can name the reader.
  template <class Operation>
  base::SecretString browser_branch(Operation&& operation) {
    if (auto refused = unless_browser(BrowserNeed::allowed_or_ask)) return std::move(*refused);
    return unlocked_branch(std::forward<Operation>(operation));
  }

  // The refusal unless the connected process may make browser requests. An
  // extension not yet allowed is asked for in the window, which cannot ask
  // while the vault is locked.
  std::optional<base::SecretString> unless_browser(BrowserNeed need) {
    // Only allowed_or_ask is lowered by the lock state; started_by_browser passes through
    // unchanged, which lets the popup's lock and unlock requests work in either state.
    if (need == BrowserNeed::allowed_or_ask) {
      auto unlocked = s_.is_unlocked();
      if (!unlocked) return error(unlocked.error().message);
      if (!*unlocked) need = BrowserNeed::allowed;
    }
    // The peer is taken from the connection, whereas the claim holds what the client says about
    // itself, so the two are handed over separately.
    auto admitted = s_.admit_browser(socket_requests::current_connection_peer(),
                                     BrowserClaim{call_.client, call_.browser_profile, call_.browser_headless}, need);
    if (!admitted) return error(admitted.error());
    // Kept for the rest of the request: the passkey branches pass the browser's name on, and
    // log_browser_read uses it to say who read the item.
    browser_ = std::move(*admitted);
    return std::nullopt;
  }

  // What the extension was given, in the access log beside the AI reads.
  void log_browser_read(std::string_view item_id, std::string_view action,
                        const std::optional<std::string>& field) const {
    if (!browser_) return;
    // The reader is shown as the browser and the extension with a space between them. The second
    // member is the verified flag, set here because unless_browser has admitted the caller.
    const socket_requests::AiReadEntry entry{browser_->browser + " " + browser_->extension,
                                             true,
                                             std::string(item_id),
                                             std::string(action),
                                             field,
                                             std::nullopt};
    s_.operations.log_ai_reads(std::span(&entry, 1));
  }

  // The item id for the log comes from the operation's result, so it names the item that was
  // really read. A failed operation returns before the log call and leaves no entry.
  template <class Operation>
  base::SecretString logged_branch(std::string_view action, Operation&& operation) {
    if (auto refused = unless_unlocked()) return std::move(*refused);
    socket_requests::LoggedResult result = operation();
    if (!result) return error(result.error());
    if (!action.empty()) log_read(result->item_id, action, result->field, result->detail);
    return success(result->data);
  }

  socket_requests::OperationResult open_link(const std::string& link) const {
    auto opened = s_.open_url(link);
    if (!opened) return std::unexpected("open_failed: " + opened.error());
    return flag_data("opened");
  }

  // An AI client's selector resolved to an item id; another caller's as sent.
  std::expected<std::string, std::string> selector_for_caller(const std::string& selector) const {
    if (!call_.as_ai) return selector;
    // Returning an id here also means that log_read never records the free text an AI client typed
    // as its selector.
    return s_.operations.resolve_item_selector(selector);
  }

  socket_requests::AiReadEntry read_entry(std::string_view item_id, std::string_view action,
                                          const std::optional<std::string>& field,
                                          const std::optional<std::string>& detail) const {
    // Without a caller context the entry is marked unverified instead of failing.
    const auto context = socket_requests::current_caller();
    return socket_requests::AiReadEntry{
        call_.client, context && context->verified, std::string(item_id), std::string(action), field, detail};
  }

  void log_read(std::string_view item_id, std::string_view action, const std::optional<std::string>& field,
                const std::optional<std::string>& detail, bool any_caller = false) const {
    // Reads by people at the command line are not logged. Only granted_answer sets any_caller, so
    // an item obtained through a remote grant is recorded whoever polled for it.
    if (!call_.as_ai && !any_caller) return;
    const socket_requests::AiReadEntry entry = read_entry(item_id, action, field, detail);
    s_.operations.log_ai_reads(std::span(&entry, 1));
  }

  // The answer is parsed and written again rather than pasted in, so malformed text ends in an
  // error and cannot break the reply's JSON. A grant that carries no text is reported through the
  // error "remote_granted".
  base::SecretString granted_answer(const std::optional<base::SecretString>& text) const {
    if (!text) return error("remote_granted");
    auto parsed = base::json::parse_value(text->view());
    if (!parsed) return error("remote_answer: bad json");
    if (const auto* object = parsed->if_object())
      if (const auto* id = object->find("id"); id != nullptr && id->if_string() != nullptr)
        log_read(id->if_string()->view(), "get", std::nullopt, std::string("remote"), true);
    const base::json::Value value = std::move(*parsed);
    return write_success_reply(call_.id, [&](base::json::Writer& writer) { writer.value(value); });
  }

  const DispatchServices& s_;
  const DispatchCall& call_;
  socket_requests::Caller caller_;
  // Empty until unless_browser succeeds. Code that dereferences it must run after that check in
  // the same request.
  std::optional<BrowserCaller> browser_;
};

}  // namespace

// A fresh Branches for each call keeps an admission from carrying over to the next request, which
// may come from another process.
base::SecretString dispatch_with(const DispatchServices& services, const DispatchCall& call) {
  Branches branches(services, call);
  return std::visit(branches, call.request);
}

}  // namespace safecore::native_socket
