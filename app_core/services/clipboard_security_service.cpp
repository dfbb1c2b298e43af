#include "app_core/services/clipboard_security_service.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace app_core::services {

ClipboardSecurityService::ClipboardSecurityService(std::unique_ptr<ClipboardAdapter> adapter,
                                                   time::TimerScheduler& timers)
    : adapter_(std::move(adapter)), clear_timer_(timers) {}

Task<void> ClipboardSecurityService::copy_sensitive(base::SecretString text, std::int64_t seconds) {
  const bool concealed = !text.empty();
  auto written = adapter_->set_text(text, concealed, seconds);
  return written.then(nullptr,
                      [this, alive = std::weak_ptr<bool>(alive_), text = std::move(text),
                       seconds](Task<void>::Result result) mutable -> Task<void>::Result {
                        if (!result) return result;
                        if (alive.expired()) return {};
                        set_owned(std::move(text));
                        clear_timer_.start_once(std::chrono::seconds(std::max<std::int64_t>(seconds, 0)),
                                                [this] { (void)clear_if_still_owned(); });
                        return {};
                      });
}

Task<bool> ClipboardSecurityService::clear_if_still_owned() {
  clear_timer_.cancel();
  auto owned = owned_;
  if (!owned) return Task<bool>::ready(false);
  set_owned(std::nullopt);
  auto* adapter = adapter_.get();
  auto alive = std::weak_ptr<bool>(alive_);
  return adapter->get_text().then(
      nullptr,
      [adapter, alive,
       owned = std::move(*owned)](Task<std::optional<base::SecretString>>::Result current) -> Task<bool> {
        if (!current) return Task<bool>::failed(current.error());
        if (alive.expired() || !*current || **current != owned) return Task<bool>::ready(false);
        return adapter->set_text(base::SecretString(), false, std::nullopt)
            .then(nullptr, [](Task<void>::Result cleared) -> std::expected<bool, ServiceError> {
              if (!cleared) return std::unexpected(cleared.error());
              return true;
            });
      });
}

void ClipboardSecurityService::set_owned(std::optional<base::SecretString> text) {
  const bool owned_before = owned_.has_value();
  owned_ = std::move(text);
  if (owned_before == owned_.has_value()) return;
  std::vector<std::function<void()>> listeners;
  for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  for (auto& listener : listeners) listener();
}

ClipboardSecurityService::ListenerId ClipboardSecurityService::add_listener(std::function<void()> listener) {
  const auto id = next_listener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ClipboardSecurityService::remove_listener(ListenerId id) noexcept { listeners_.erase(id); }

std::shared_ptr<void> bind_sensitive_clipboard_flag(state::Scope& scope,
                                                    std::shared_ptr<ClipboardSecurityService> service) {
  scope.set(has_sensitive_clipboard_provider, service->owns_text());
  const auto id = service->add_listener([&scope, service = std::weak_ptr(service)] {
    if (auto held = service.lock()) scope.set(has_sensitive_clipboard_provider, held->owns_text());
  });
  return std::shared_ptr<void>(nullptr, [service, id](void*) { service->remove_listener(id); });
}

}  // namespace app_core::services

namespace app_core::services {

const state::StateProvider<bool> has_sensitive_clipboard_provider("hasSensitiveClipboardProvider",
                                                                  [](state::Watch&) { return false; });

}  // namespace app_core::services
