// Queues a fill of an item for a page, so that the browser extension fills
// it when the page opens. The default, without the core, queues nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

class AutofillBridgeService {
 public:
  virtual ~AutofillBridgeService() = default;
  // The core's answer text; failures carry the core's error text.
  virtual Task<std::optional<std::string>> enqueue_autofill(const std::string& item_id, const std::string& url,
                                                            std::optional<std::string> field = std::nullopt) {
    (void)item_id;
    (void)url;
    (void)field;
    return Task<std::optional<std::string>>::ready(std::nullopt);
  }
};

inline const state::ServiceProvider<AutofillBridgeService> autofill_bridge_service_provider(
    "autofillBridgeServiceProvider", [](state::Watch&) { return std::make_shared<AutofillBridgeService>(); });

}  // namespace app_core::services
