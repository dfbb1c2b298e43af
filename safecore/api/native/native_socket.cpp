// api::native: the pipe server, lock events and the active tab for the UI.
#include <chrono>
#include <thread>

#include "generated/safecore/api/native/functions.hpp"
#include "platform/dumpable.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/native_socket/pipe_state.hpp"

namespace safecore::api::native {

namespace {

namespace ns = ::safecore::native_socket;

// The pause between two looks for an answer, and so roughly how late an answer or the timeout may
// be noticed.
constexpr std::chrono::milliseconds active_tab_poll{20};
constexpr std::chrono::milliseconds active_tab_grace{500};

// The exchange lets only the first caller start the thread. Being detached and holding a
// reference, it needs a state that outlives it.
void start_sweeper_once(ns::PipeState& state) {
  if (state.sweeper_started.exchange(true)) return;
  std::thread([&state] { ns::sweep_pipe_state(state); }).detach();
}

}  // namespace

// The mutex is held from the check to the stored server, so two calls at once cannot start two. A
// call while one runs succeeds and changes nothing.
std::expected<void, FfiError> start_native_socket() {
  ns::PipeState& state = ns::pipe_state();
  lock::MutexLock hold(state.server_mutex);
  if (state.server) return {};
  // The program that serves the vault's secrets keeps its memory to itself
  // and leaves no core files.
  platform::set_dumpable(false);
  // Stays running if the server start below fails; a later attempt then finds the flag set and
  // adds no second thread.
  start_sweeper_once(state);
  auto started = ns::start_server(state.socket);
  if (!started) return std::unexpected(FfiError::Internal{"native socket start: " + started.error().message});
  state.server.emplace(std::move(*started));
  return {};
}

// Joins the server thread, so a start right after it finds the endpoint free.
std::expected<void, FfiError> stop_native_socket() {
  ns::PipeState& state = ns::pipe_state();
  {
    // Held while the server stops, so a start at the same time waits for the end. Stopping when
    // none runs succeeds.
    lock::MutexLock hold(state.server_mutex);
    if (state.server) {
      ns::stop_server(*state.server);
      state.server.reset();
    }
  }
  state.active_tab.clear();
  return {};
}

bool is_native_socket_running() {
  ns::PipeState& state = ns::pipe_state();
  lock::MutexLock hold(state.server_mutex);
  return state.server.has_value();
}

void push_lock_state(bool unlocked) {
  ns::PipeState& state = ns::pipe_state();
  // The remembered tab goes before the lock is announced. The event takes "locked", hence the
  // negation below.
  if (!unlocked) state.active_tab.clear();
  state.socket->broadcast_event(ns::lock_state_event(!unlocked).view());
}

// Blocks the calling thread until an answer arrives or the time is up.
std::optional<std::string> request_active_tab_origin(std::optional<std::string> browser, std::uint32_t timeout_ms) {
  ns::PipeState& state = ns::pipe_state();
  // Cleared before the question goes out, so an answer to an earlier one is not taken for this
  // one.
  state.active_tab.clear();
  base::json::Object members;
  members.insert_or_assign("browser", browser ? base::json::Value(*browser) : base::json::Value());
  state.socket->broadcast_event(ns::event_text("request_active_tab", std::move(members)).view());
  const base::Clock& clock = state.clock();
  // The wait is measured on the boot clock, so a change of the wall clock cannot stretch or cut
  // it.
  const base::BootTime deadline = clock.boot_now() + std::chrono::milliseconds(timeout_ms);
  // With a timeout of 1000 ms, an answer may be up to 1500 ms old.
  const auto accepted_age = std::chrono::milliseconds(timeout_ms) + active_tab_grace;
  for (;;) {
    // Looks before testing the deadline, so even a timeout of 0 checks once.
    if (auto origin = state.active_tab.take_fresh(clock.wall_now(), accepted_age)) return origin;
    if (clock.boot_now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(active_tab_poll);
  }
}

}  // namespace safecore::api::native
