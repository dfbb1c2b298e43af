#include "safecore/native_socket/pipe_state.hpp"

#include <thread>

#include "base/json/value.hpp"
#include "safecore/ai_open_request/access_entries.hpp"
#include "safecore/ai_open_request/relay_route.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/routing.hpp"
#include "safecore/open_url.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/origin.hpp"

namespace safecore::native_socket {

PipeState::PipeState(const base::Clock& clock)
    : fills(clock),
      timed_grants(clock),
      read_approvals(clock, cli_confirm::confirm_registry()),
      ai_requests(clock,
                  [](const std::vector<ai_open_request::AiRequestRecord>& expired) {
                    ai_open_request::log_expired(session::core_state(), expired);
                  }),
      inbox(session::core_state(),
            [](std::string_view request, std::optional<std::string_view> peer,
               socket_requests::InProcessContext context) {
              return dispatch_in_process(request, peer, std::move(context));
            }),
      clock_(clock),
      relay_(relay::registry(), session::core_state()),
      operations_(std::make_unique<BrowserOperations>(
          ClientServices{.state = session::core_state(),
                         .temp_grants = temp_grants,
                         .read_approvals = read_approvals,
                         .confirmations = cli_confirm::confirm_registry(),
                         .ssh_keys_remembered = ssh_keys_remembered,
                         .ai_requests = ai_requests,
                         .phone = ai_open_request::process_phone_route(),
                         .inbox_vouch = inbox.vouch(),
                         .relay = relay::registry(),
                         .timed_grants = timed_grants,
                         .is_cli_program = runs_installed_cli(),
                         .fill_memory = &fill_memory,
                         .listings = &listings},
          BrowserServices{popup, [](std::string_view url) { return open_url_in_browser(url); }})) {}

DispatchServices PipeState::services() {
  session::CoreState& core = session::core_state();
  return DispatchServices{
      .operations = operations(),
      .inbox = inbox,
      .relay = relay_,
      .gate = core.gate(),
      .is_unlocked = [&core] { return core.is_unlocked(); },
      .fills = fills,
      .active_tab = active_tab,
      .popup = popup,
      .open_url = [](std::string_view url) { return open_url_in_browser(url); },
      .clock = clock_,
      .admit_browser = [](const std::optional<platform::ProcessIdentity>& peer, const BrowserClaim& claim,
                          BrowserNeed need) { return browser_caller_gate().admit(peer, claim, need); },
  };
}

PipeState& pipe_state() noexcept {
  static PipeState* const state = new PipeState(session::core_state().clock());
  return *state;
}

void process_ai_inbox_after_unlock(session::CoreState& state) {
  if (&state == &session::core_state()) pipe_state().inbox.start_run();
}

void mark_external_mutation() noexcept { attention::outside_changes().mark(); }

void notify_pending_fill(std::string_view host) {
  base::json::Object members;
  members.insert_or_assign("host", base::json::Value(host));
  pipe_state().socket->broadcast_event(event_text("pending_fill", std::move(members)).view());
}

std::optional<std::string> queue_fill_for_origin(std::string_view item_id, std::string_view site) {
  auto host = socket_requests::normalize_origin(site);
  if (!host) return std::nullopt;
  if (!pipe_state().fills.enqueue(std::string(item_id), *host, "all", true)) return std::nullopt;
  notify_pending_fill(*host);
  return host;
}

void sweep_pipe_state(PipeState& state) {
  for (;;) {
    std::this_thread::sleep_for(sweep_interval);
    state.fills.sweep();
    if (state.listings.drop_expired(state.clock().boot_now())) state.socket->release_free_memory_soon();
  }
}

Dispatcher make_dispatcher(DispatchServices services) {
  return [services = std::move(services)](const DispatchCall& call) {
    RouteDecision route = route_request(services, call);
    if (route.reply) return std::move(*route.reply);
    base::SecretString reply = dispatch_with(services, call);
    if (route.covered) use_up_grant(services, *route.covered);
    return reply;
  };
}

base::SecretString dispatch_request(const DispatchCall& call) {
  static const Dispatcher process_dispatcher = make_dispatcher(pipe_state().services());
  return process_dispatcher(call);
}

}  // namespace safecore::native_socket
