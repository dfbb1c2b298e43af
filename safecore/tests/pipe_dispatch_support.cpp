#include "safecore/tests/pipe_dispatch_support.hpp"

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "safecore/native_socket/dispatch.hpp"

namespace safecore::test {

namespace native = safecore::native_socket;

namespace socket_requests = safecore::socket_requests;

namespace {

// Returns a callback that writes the object later, when the reply is built. It owns the name, so
// it stays valid after the operation returns. For "project_grant" it writes
// {"op":"project_grant"}.
socket_requests::ReplyData recorded_op_data(std::string name) {
  return [name = std::move(name)](base::json::Writer& writer) {
    writer.begin_object();
    writer.key("op");
    writer.string(name);
    writer.end_object();
  };
}

}  // namespace

std::vector<std::string> RecordingOperations::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Empties both lists, so a test can look at a later request alone. The logged_writes counter and
// the last_ values are kept.
void RecordingOperations::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  logged.clear();
}

// Takes mutex_ itself and releases it before returning, so an operation that goes on to block does
// not hold up a test calling calls().
void RecordingOperations::note(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// Adds " [ai]" to the name when the caller is an AI, so both the call list and the reply show who
// asked, as in "cli_create [ai]". The call is noted before fail_with is looked at, so a call that
// is made to fail is recorded too.
RecordingOperations::Result RecordingOperations::record(std::string call, std::optional<Caller> caller) {
  if (caller) call += caller->as_ai ? " [ai]" : "";
  note(call);
  if (fail_with) return std::unexpected(*fail_with);
  return recorded_op_data(call);
}

std::expected<void, std::string> RecordingOperations::popup_copy(const socket_requests::PopupCopy&) {
  note("popup_copy");
  if (fail_with) return std::unexpected(*fail_with);
  return {};
}

std::expected<std::string, std::string> RecordingOperations::webauthn_rp_origin(std::string_view rp_id,
                                                                                const std::optional<std::string>&) {
  note("webauthn_rp_origin");
  if (rp_id == "bad.example") return std::unexpected(std::string("rp_id_mismatch"));
  return "https://" + std::string(rp_id);
}

// Notes the origin it was given, so a test can check which one the dispatcher passed on. The
// client data itself is ignored and the answer is a fixed empty object.
std::expected<base::SecretString, std::string> RecordingOperations::webauthn_check_client_data(
    std::string_view, std::string_view origin) {
  note("webauthn_check_client_data:" + std::string(origin));
  return base::SecretString("{}");
}

// fmt writes the flag as a word, so a search is noted in the form
// "quick_access_link:<origin>:true".
std::expected<void, std::string> RecordingOperations::quick_access_link(std::string_view origin, bool search) {
  note(fmt::format("quick_access_link:{}:{}", origin, search));
  if (fail_with) return std::unexpected(*fail_with);
  return {};
}

// The selector "unknown" plays a missing item. Any other is turned into an id that still shows it,
// as "x" gives "id-of-x", so a test can follow it into later calls.
std::expected<std::string, std::string> RecordingOperations::resolve_item_selector(std::string_view selector) {
  note("resolve_item_selector:" + std::string(selector));
  if (selector == "unknown") return std::unexpected(std::string("not_found: no such item"));
  return "id-of-" + std::string(selector);
}

socket_requests::LoggedResult RecordingOperations::cli_resolve_ref(const pipe_records::CliResolveRef& request,
                                                                   const Caller& c) {
  auto data = record("cli_resolve_ref", c);
  if (!data) return std::unexpected(data.error());
  // One fixed reference plays the missing item. It is checked after recording, so the failed
  // lookup still appears in the call list.
  if (request.reference.view() == "op://unknown/password")
    return std::unexpected(std::string("not_found: no such item"));
  return socket_requests::LoggedData{*data, "ref-item", "password", "op://ref"};
}

std::expected<socket_requests::GeneratedPasswordData, std::string> RecordingOperations::generate_password(
    const socket_requests::GenerateOptions& options) {
  note("generate_password");
  // The options are kept before fail_with is checked, so a test can inspect them after a failure
  // as well.
  last_generate = options;
  if (fail_with) return std::unexpected(*fail_with);
  return socket_requests::GeneratedPasswordData{base::SecretString("generated"), 64.0};
}

// The call is recorded first, then the hook runs if a test has set one. The hook may block, for
// example on a confirmation, and its text replaces the call's name as data.op; its error becomes
// the result. Without a hook this is an ordinary recorded call.
RecordingOperations::Result RecordingOperations::cli_create(const pipe_records::CliCreate&, const Caller& c) {
  auto recorded = record("cli_create", c);
  if (!recorded || !on_create) return recorded;
  auto answer = on_create();
  if (!answer) return std::unexpected(answer.error());
  return recorded_op_data(*answer);
}

socket_requests::LoggedResult RecordingOperations::project_get(const pipe_records::ProjectGet&, const Caller& c) {
  auto data = record("project_get", c);
  if (!data) return std::unexpected(data.error());
  return socket_requests::LoggedData{*data, "project-id", std::nullopt, "dev"};
}

RecordingOperations::Result RecordingOperations::project_grant(std::string_view, std::string_view,
                                                               std::uint64_t seconds) {
  // Stored before recording, so the length that arrived here can be checked even when fail_with
  // makes the call fail.
  last_grant_seconds = seconds;
  return record("project_grant");
}

socket_requests::RemoteAnswer RecordingOperations::answer_for_request(std::string_view wake_id) {
  note("answer_for_request:" + std::string(wake_id));
  return remote;
}

// Keeps the entries and counts the writes separately: one call with three entries adds three to
// logged and one to logged_writes, so a test can tell a batch from single writes.
void RecordingOperations::log_ai_reads(std::span<const socket_requests::AiReadEntry> entries) {
  std::lock_guard lock(mutex_);
  logged.insert(logged.end(), entries.begin(), entries.end());
  ++logged_writes;
}

// preloaded is added to the real count, so a test can make the inbox look full without storing
// that many requests.
std::expected<std::size_t, std::string> RecordingInbox::entry_count() {
  std::lock_guard lock(mutex_);
  return preloaded + stored_.size();
}

// The id is the number of requests stored so far, including this one, so the first is "entry1".
std::expected<std::string, std::string> RecordingInbox::seal_and_store(std::string_view request_text,
                                                                       std::optional<std::string_view>) {
  std::lock_guard lock(mutex_);
  stored_.emplace_back(request_text);
  return fmt::format("entry{}", stored_.size());
}

std::vector<std::string> RecordingInbox::stored() {
  std::lock_guard lock(mutex_);
  return stored_;
}

// Requests with the same kind and selector share one id, and the flag tells whether the request is
// new. The first gets relay1 with true, a repeat gets relay1 with false, and a different one gets
// relay2 with true. Ids are positions in the list plus one, so entries must not be removed or
// reordered.
std::expected<socket_requests::RelayLookup, std::string> RecordingRelay::lookup_answer(
    const socket_requests::RelayRequest& request) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < requests_.size(); ++i)
    if (requests_[i].kind == request.kind && requests_[i].selector == request.selector)
      return socket_requests::RelayLookup{fmt::format("relay{}", i + 1), false};
  requests_.push_back(request);
  return socket_requests::RelayLookup{fmt::format("relay{}", requests_.size()), true};
}

// Grant and reason are joined into one text, so a test can compare both at once.
void RecordingRelay::end_grant_by_id(std::string_view grant_id, std::string_view reason) {
  std::lock_guard lock(mutex_);
  ended_.push_back(fmt::format("{}:{}", grant_id, reason));
}

std::vector<socket_requests::RelayRequest> RecordingRelay::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> RecordingRelay::ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

void DispatchFixture::SetUp() {}

// The client goes first, so its connection is closed before the server. Both are gone before the
// fixture's members are destroyed, which the server's services still use.
void DispatchFixture::TearDown() {
  client_.reset();
  server_.reset();
}

// Wires the fixture's members into the services, starts the server and reads its token.
void DispatchFixture::start() {
  native::DispatchServices services{
      .operations = operations_,
      .inbox = inbox_,
      .relay = relay_,
      .gate = gate_,
      .is_unlocked = [this]() -> std::expected<bool, Aborted> { return unlocked_.load(); },
      .fills = fills_,
      .active_tab = active_tab_,
      .popup = popup_,
      .open_url = [this](std::string_view url) -> std::expected<void, std::string> {
        // open_error_ is looked at on each call, so a test can switch it while the server runs.
        // Only addresses that were opened successfully are kept in opened_.
        if (open_error_) return std::unexpected(*open_error_);
        opened_.emplace_back(url);
        return {};
      },
      .clock = clock_,
      // These tests drive the operations; who may make browser requests is tested on its own.
      .admit_browser = [](const auto&, const auto&,
                          native::BrowserNeed) -> std::expected<native::BrowserCaller, std::string> {
        return native::BrowserCaller{"Test browser", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",
                                     "/test/profile"};
      },
  };
  // Both forms answer through the same services: routed_ selects the dispatcher made by
  // make_dispatcher, otherwise each call goes straight to dispatch_with. Only one branch runs, so
  // the services are moved once.
  native::Dispatcher dispatcher =
      routed_ ? native::make_dispatcher(std::move(services))
              : native::Dispatcher([services = std::move(services)](const native::DispatchCall& call) {
                  return native::dispatch_with(services, call);
                });
  auto started = native::start_server(state_, std::move(dispatcher));
  ASSERT_TRUE(started) << started.error().message;
  server_.emplace(std::move(*started));
  // The token can be read only now, because the running server's endpoint tells which file holds
  // it.
  token_ = read_text(server_->endpoint().token);
}

// Starts the server and connects on the first call and returns the same connection afterwards. The
// two checks take no lock, so a test that asks from another thread calls this on its own thread
// first.
SocketClient& DispatchFixture::client() {
  if (!server_) start();
  if (!client_) client_.emplace(server_->endpoint().socket);
  return *client_;
}

std::string DispatchFixture::ask(std::string_view request) {
  SocketClient& connection = client();
  auto reply = connection.request(with_token(token_, request));
  // A connection that ends without a reply gives a text that is not JSON, so a test that parses it
  // fails at that point and not on a missing field.
  return reply.value_or("(no reply)");
}

std::string DispatchFixture::ask_as_ai(std::string_view request, std::string_view client_name) {
  std::string body(request);
  // Position 1 is just behind the opening brace, and the inserted text ends in a comma, so the
  // request must be an object with at least one member. With the client name "agent", {"type":"x"}
  // becomes {"id":"mcp","client":"agent","type":"x"}.
  body.insert(1, fmt::format(R"("id":"mcp","client":"{}",)", client_name));
  return ask(body);
}

}  // namespace safecore::test
