// The relay services of this process, assembled above the subsystems they
// reach (the socket's waiting AI requests, the API's decision services), so
// the relay below them need not know them.
#include <cstdint>
#include <string_view>
#include <utility>

#include "safecore/ai_open_request/phone_answer.hpp"
#include "safecore/api/native/decision_services.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace safecore::relay {

namespace {

const ai_open_request::PhoneAnswerTarget& phone_answer_target() {
  static const auto* const target = new ai_open_request::PhoneAnswerTarget{
      [](std::string_view id) { return native_socket::pipe_state().ai_requests.find_by_relay_id(id); },
      [](std::uint64_t id, ai_open_request::DecisionChoice choice) {
        return ai_open_request::resolve(api::native::process_decision_services(), id, std::move(choice));
      }};
  return *target;
}

}  // namespace

const RelayServices& process_relay_services() noexcept {
  static const RelayServices* const services = new RelayServices{
      session::core_state(),
      registry(),
      AiRequestPort{[](std::string_view id) { native_socket::pipe_state().ai_requests.return_to_desktop(id); },
                    [](std::string_view id, const base::json::Value* answer) {
                      return ai_open_request::apply_phone_answer(phone_answer_target(), id, answer);
                    }},
  };
  return *services;
}

}  // namespace safecore::relay
