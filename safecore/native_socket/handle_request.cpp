/*
 * Carries a request through one shared path, whichever side it came from. The two public functions
 * describe the source in an Origin and call handle, which takes a non-null socket state as the
 * mark of a socket request: only then is the token checked, and only without it may the envelope
 * name its own peer. The in-process context is not an argument of handle; it is put in place
 * beforehand and taken at the start. A std::exception from the dispatcher becomes an error with
 * the request's id, one that escapes handle becomes a fixed reply.
 */
#include "safecore/native_socket/handle_request.hpp"

#include <exception>
#include <string>
#include <utility>

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/envelope.hpp"
#include "safecore/native_socket/reply.hpp"

namespace safecore::native_socket {

namespace {

constexpr std::string_view internal_failure_reply = "internal_error: the request could not be carried out";
constexpr std::size_t project_characters = 64;

// Filled by position in the two public functions, so the order of the fields matters. The pointers
// and the view are borrowed and must stay valid until handle returns.
struct Origin {
  NativeSocketState* socket_state = nullptr;  // set for a request that came over the socket
  std::atomic<bool>* token_shown = nullptr;   // set when the socket's token check passes
  const platform::ProcessIdentity* connection = nullptr;
  std::optional<std::string_view> peer;  // a verified caller name handed in by an in-process caller
};

// `name` is set exactly when `as_ai` is true; caller_context dereferences it and is called only
// then.
struct RequestCaller {
  std::optional<std::string> peer;
  bool as_ai = false;
  std::optional<std::string> name;
  std::optional<std::string> dispatcher_client;
};

RequestCaller identify(const EnvelopeIn& envelope, const Origin& origin) {
  RequestCaller caller;
  if (origin.peer)
    caller.peer = std::string(*origin.peer);
  else if (origin.socket_state == nullptr)
    caller.peer = envelope.peer;
  caller.as_ai = envelope.id == "mcp" || caller.peer.has_value();
  // The name goes from peer to client to "AI", while `dispatcher_client` below prefers the client.
  // With client "editor" and peer "helper" the name is "helper", yet the dispatcher is told
  // "editor".
  if (caller.as_ai) caller.name = caller.peer ? *caller.peer : envelope.client ? *envelope.client : std::string("AI");
  caller.dispatcher_client = envelope.client ? envelope.client : caller.peer;
  return caller;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // Cuts in front of the first character too many, so a multi-byte character is not split. With
    // count 2, "aéb" is 4 bytes: 'a' and 'é' raise `seen` to 2, the second byte of 'é' is passed
    // over, and 'b' at i = 3 returns the first 3 bytes.
    if (starts_character && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

socket_requests::CallerContext caller_context(const RequestCaller& caller, const EnvelopeIn& envelope,
                                              std::string_view bytes, const Origin& origin,
                                              socket_requests::InProcessContext in_process) {
  const bool over_socket = origin.socket_state != nullptr;
  socket_requests::CallerContext context;
  context.name = *caller.name;
  // The AI inbox stores this text; a peer only the server may vouch for must not ride along in it.
  context.request = over_socket ? without_member(bytes, "_peer") : base::SecretString(bytes);
  context.inbox_entry_id = std::move(in_process.inbox_entry_id);
  context.prior_decision = in_process.prior_decision;
  if (envelope.project) context.project = first_characters(*envelope.project, project_characters);
  context.verified = caller.peer.has_value();
  context.in_process = !over_socket;
  return context;
}

base::SecretString run_dispatcher(const Dispatcher& dispatch, DispatchCall call) {
  // Copied first because the dispatcher is handed `call` itself, and both error replies need the
  // id afterwards.
  const std::optional<std::string> id = call.id;
  try {
    base::SecretString reply = dispatch(call);
    if (!reply.empty()) return reply;
    return write_error_reply(id, unwritable_reply_error);
  } catch (const std::exception&) {
    return write_error_reply(id, internal_failure_reply);
  }
}

base::SecretString handle(std::string_view bytes, const Origin& origin, const Dispatcher& dispatch) {
  // Taken before decoding, so that a request refused below as invalid has already used up its
  // context.
  socket_requests::InProcessContext in_process =
      socket_requests::take_in_process_context().value_or(socket_requests::InProcessContext{});
  auto decoded = decode_request(bytes);
  if (!decoded) return write_error_reply(decoded.error().id, "invalid_request:" + decoded.error().to_string());
  const EnvelopeIn* envelope = &decoded->envelope;

  const RequestCaller caller = identify(*envelope, origin);
  socket_requests::RequestScope::State state{socket_requests::language_from(envelope->lang), caller.name,
                                             caller.peer.has_value(), std::nullopt, std::nullopt};
  if (caller.name) state.caller = caller_context(caller, *envelope, bytes, origin, std::move(in_process));
  if (origin.connection != nullptr) state.connection_peer = *origin.connection;
  // Opened before the token check so that the refusal text is looked up with the request's
  // language set, and alive until handle returns so that the dispatcher runs inside it.
  socket_requests::RequestScope scope(std::move(state));

  if (origin.socket_state != nullptr) {
    auto passed = origin.socket_state->caller_token_matches(envelope->token);
    if (!passed) return write_error_reply(envelope->id, passed.error().message);
    if (!*passed) return write_error_reply(envelope->id, std::string(l10n::reply_texts().auth_required()));
    if (origin.token_shown != nullptr) origin.token_shown->store(true);
  }
  // Only `request` is moved out; `envelope` points at another member of `decoded` and stays
  // readable for the other arguments.
  return run_dispatcher(
      dispatch, DispatchCall{std::move(decoded->request), envelope->id, caller.as_ai, caller.dispatcher_client,
                             envelope->term, envelope->browser_profile, envelope->browser_headless.value_or(false)});
}

// The reply when not even an error envelope could be built.
base::SecretString last_resort_reply() { return base::SecretString(R"({"ok":false,"error":"internal_error"})"); }

}  // namespace

base::SecretString handle_socket_request(std::string_view bytes, NativeSocketState& state,
                                         const platform::ProcessIdentity& peer_process, const Dispatcher& dispatch,
                                         std::atomic<bool>* token_shown) {
  try {
    return handle(bytes, Origin{&state, token_shown, &peer_process, std::nullopt}, dispatch);
  } catch (const std::exception&) {
    return last_resort_reply();
  }
}

base::SecretString dispatch_in_process(std::string_view bytes, std::optional<std::string_view> peer,
                                       socket_requests::InProcessContext context, const Dispatcher& dispatch) {
  try {
    put_in_process_context(std::move(context));
    base::SecretString reply = handle(bytes, Origin{nullptr, nullptr, nullptr, peer}, dispatch);
    // handle takes the context at its start; taking again here and in the catch branch keeps a
    // leftover from reaching a later request.
    socket_requests::take_in_process_context();
    return reply;
  } catch (const std::exception&) {
    socket_requests::take_in_process_context();
    return last_resort_reply();
  }
}

}  // namespace safecore::native_socket
