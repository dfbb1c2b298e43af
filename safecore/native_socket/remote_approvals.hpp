// The approval relay as the pipe sees it: locked AI reads open (or meet
// again) a request in the relay registry, the client polls its outcome by
// id, and a one-time grant whose last request ran is ended there, which
// locks the vault and records the ended grant for the grant's watch.
#pragma once

#include <atomic>
#include <string_view>

#include "generated/safecore/native_socket/relay_service.hpp"
#include "safecore/socket_requests/operations.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::relay {
class RelayRegistry;
}

namespace safecore::native_socket {

class RegistryRelay : public socket_requests::ApprovalRelay {
 public:
  RegistryRelay(relay::RelayRegistry& registry, session::CoreState& state) : registry_(registry), state_(state) {}

  // This build's: whether it was built with the maker's service address.
  bool available() const override { return available_.load(); }
  // For tests that stand in for the service.
  void set_available(bool available) { available_.store(available); }
  std::expected<socket_requests::RelayLookup, std::string> lookup_answer(
      const socket_requests::RelayRequest& request) override;
  void end_grant_by_id(std::string_view grant_id, std::string_view reason) override;

 private:
  relay::RelayRegistry& registry_;
  session::CoreState& state_;
  std::atomic<bool> available_{relay_service_built_in};
};

// The outcome stored for the wake id, marked delivered by this read.
socket_requests::RemoteAnswer remote_answer(relay::RelayRegistry& registry, std::string_view wake_id);
// Whether a request with that id still waits for the phone.
bool remote_still_pending(relay::RelayRegistry& registry, std::string_view wake_id);

}  // namespace safecore::native_socket
