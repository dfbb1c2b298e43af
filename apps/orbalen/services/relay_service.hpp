// The UI's side of the approval relay: registering this device, following
// a request this computer sent to the phones (the wake), answering relayed
// requests as the approving device, revoking a grant given from here, and
// the relay history. The core seals and opens every envelope; this class
// talks to the service over HTTPS and keeps the providers the approval
// screens read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app_core/net/https_client.hpp"
#include "app_core/services/credential_store.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/service_error.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/json/value.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
struct RelayRequestDto;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

inline constexpr std::chrono::milliseconds relay_poll_interval{400};
inline constexpr std::chrono::seconds relay_follow_limit{610};

struct RelayDependencies {
  bridge::ZelviBridgeApi& api;
  app_core::net::HttpsClient& http;
  app_core::services::CredentialStore& store;
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  std::string base_url;           // the service's origin and "/api"
  std::string app_version;        // sent at registration
  std::function<bool()> chinese;  // the app's language, for "Accept-Language"
};

// A failed call to the service: its status when the service answered;
// otherwise the kind and cause of what stopped it (the transfer, the token).
struct RelayCallError {
  std::optional<long> status;
  std::string message;
  app_core::services::ErrorKind kind = app_core::services::ErrorKind::Text;
  app_core::services::ErrorCause cause = app_core::services::ErrorCause::None;
};

class RelayService final : public app_core::services::RemoteApprovalService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using Request = app_core::services::RemoteApprovalRequest;

  explicit RelayService(RelayDependencies deps);
  ~RelayService() override;

  Task<void> register_device() override;
  Task<void> remember_auth_key() override;
  Task<void> handle_wake(const std::string& request_id) override;
  Task<void> answer_item(const Request& request) override;
  Task<void> answer_ai(const Request& request, const std::string& choice, const std::vector<std::string>& chosen_ids,
                       bool option) override;
  Task<void> grant(const Request& request, std::int64_t minutes) override;
  Task<void> deny(const Request& request) override;
  Task<void> revoke(const std::string& request_id) override;
  Task<app_core::services::RemoteApprovalPreview> preview(const Request& request) override;
  Task<std::vector<app_core::services::RemoteApprovalRecord>> history() override;
  Task<std::optional<app_core::services::RemoteGrant>> active_grant_here() override;
  Task<void> end_grant_here() override;

  // One call to the service; public for the tests of its reply rules.
  using CallTask = app_core::async::Future<base::json::Object, RelayCallError>;
  CallTask call(const std::string& path, std::optional<base::json::Object> body);

 private:
  struct Follow;
  Task<base::SecretString> token();
  Task<base::SecretString> device_key();
  Task<std::optional<base::SecretString>> auth_key();
  Task<void> post_answer(const Request& request, Task<std::string> envelope, const std::string& answer);
  void settled(const Request& request);
  void set_status(std::optional<app_core::services::RemoteApprovalStatus> status);
  Task<void> follow(const std::string& request_id);
  std::int64_t now_ms() const;

  RelayDependencies deps_;
  std::optional<base::SecretString> device_key_;
  std::set<std::string> followed_;
  std::map<std::string, std::string> in_flight_;
  std::vector<std::unique_ptr<app_core::time::Timer>> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The core's record of a request, field by field.
bridge::RelayRequestDto relay_request_dto(const app_core::services::RemoteApprovalRequest& request);

}  // namespace apps::orbalen::services
