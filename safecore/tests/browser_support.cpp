/*
 * Assembles the parts a browser request passes through and takes them down again, and holds the
 * helpers the tests use on either side of the socket. The put, set and reopen helpers work on the
 * vaults directly, while ask sends the request with the server's token over a connection, through
 * the dispatcher to the browser operations and back. Opened addresses and taken copies are noted
 * by other threads than the test's, so both lists are kept under mutex_. The test thread must not
 * hold that mutex while it waits for a reply.
 */
#include "safecore/tests/browser_support.hpp"

#include <chrono>

namespace safecore::test {

namespace native = safecore::native_socket;

void BrowserVaults::SetUp() {
  open_vault("default");
  open_vault("v_team");
  answerer.emplace(confirmations);
  // The callback reaches dispatcher_ through this and not by copy, because the dispatcher is
  // filled in only further down; nothing may run through the inbox before then.
  inbox_.emplace(state, [this](std::string_view request, std::optional<std::string_view> peer,
                               socket_requests::InProcessContext context) {
    return native::dispatch_in_process(request, peer, std::move(context), dispatcher_);
  });
  const auto record_opened = [this](std::string_view url) -> std::expected<void, std::string> {
    // Called while a request is being served, not on the test's thread, hence the lock.
    std::lock_guard hold(mutex_);
    opened_.emplace_back(url);
    return {};
  };
  operations.emplace(client_services(inbox_->vouch()), native::BrowserServices{popup, record_opened});
  native::DispatchServices services{
      .operations = *operations,
      .inbox = *inbox_,
      .relay = relay,
      .gate = state.gate(),
      .is_unlocked = [this] { return state.is_unlocked(); },
      .fills = fills_,
      .active_tab = active_tab_,
      .popup = popup,
      .open_url = record_opened,
      .clock = clock,
      .admit_browser = browser_admission(),
  };
  // Assigned before the server starts, so the first connection already finds a working dispatcher.
  dispatcher_ = native::make_dispatcher(std::move(services));
  auto started = native::start_server(socket_state_, dispatcher_);
  ASSERT_TRUE(started) << started.error().message;
  server_.emplace(std::move(*started));
  // The token's path comes from the running server, so it can be read only after the start.
  token_ = read_text(server_->endpoint().token);
}

// Every caller is admitted under one fixed identity, whatever it needs; "Test browser" is the name
// the confirmation cards then show.
native::BrowserAdmission BrowserVaults::browser_admission() {
  return [](const auto&, const auto&, native::BrowserNeed) -> std::expected<native::BrowserCaller, std::string> {
    return native::BrowserCaller{"Test browser", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",
                                 "/test/profile"};
  };
}

void BrowserVaults::TearDown() {
  // The taker is stopped and joined first, as destroying a joinable std::thread ends the process.
  // The client goes before the server and the server before the inbox, and the answerer stays
  // until last so that a request still waiting for a card can be answered.
  stop_taking_.store(true);
  if (taker_) taker_->join();
  client_.reset();
  server_.reset();
  inbox_.reset();
  answerer.reset();
}

// Throws on failure because gtest's ASSERT macros need a void function. The time is advanced
// before it is used, so the first item is stamped t0 + 1000 and the second t0 + 2000.
std::string BrowserVaults::put(vault_core::ItemPayload payload, const std::string& vault_id) {
  auto& h = handle(vault_id);
  auto record = h.manager.edits().create_item(h.keys, std::move(payload));
  if (!record) throw std::runtime_error("create_item failed");
  const std::string id = record->id.to_string();
  next_time_ += 1000;
  set_updated_at(id, next_time_, vault_id);
  return id;
}

void BrowserVaults::set_last_used(const std::string& id, std::int64_t at, const std::string& vault_id) {
  patch_entry(
      id, [at](vault_core::ItemMetadata& entry) { entry.last_used_at = at; }, vault_id);
}

void BrowserVaults::set_favorite(const std::string& id, const std::string& vault_id) {
  patch_entry(
      id, [](vault_core::ItemMetadata& entry) { entry.favorite = true; }, vault_id);
}

void BrowserVaults::reopen_vault(const std::string& vault_id) {
  auto session_handle = session::vault_folder_handle(folder(vault_id));
  ASSERT_TRUE(session_handle);
  // The new session gets a clone of the keys in the test's own handle, so that handle stays usable
  // and no password is needed.
  ASSERT_TRUE(
      state.insert_session(vault_id, session::Session{std::move(*session_handle), handle(vault_id).keys.clone()}));
}

// The connection is made by the first request and reused by later ones. A request that fails in
// transport is parsed as {}, so the caller sees missing members and not a parse error.
nlohmann::json BrowserVaults::ask(const std::string& request) {
  if (!client_) client_.emplace(server_->endpoint().socket);
  auto reply = client_->request(with_token(token_, request));
  return nlohmann::json::parse(reply.value_or("{}"));
}

std::string BrowserVaults::error_of(const std::string& request) {
  const auto reply = ask(request);
  if (reply.value("ok", false)) return "";
  // A failure without an error text gets a placeholder, because "" already means success.
  return reply.value("error", std::string("<no error member>"));
}

void BrowserVaults::start_taking_copies() {
  taker_.emplace([this] {
    while (!stop_taking_.load()) {
      {
        // Taken and noted under one hold: the copy's reply can reach the
        // test as soon as it is taken, and the test then reads it noted.
        std::lock_guard hold(mutex_);
        if (auto copy = popup.take_clipboard()) copies_.emplace_back(copy->text.view());
      }
      // Sleeps outside the lock, so taken_copies is not held up between polls.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

std::vector<std::string> BrowserVaults::taken_copies() {
  std::lock_guard hold(mutex_);
  return copies_;
}

std::vector<std::string> BrowserVaults::opened_urls() {
  std::lock_guard hold(mutex_);
  return opened_;
}

}  // namespace safecore::test
