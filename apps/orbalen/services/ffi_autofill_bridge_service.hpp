// Queues a fill for the browser extension through the core: one call,
// whose text answer passes on unchanged and whose failure passes on as its
// text form.
#pragma once

#include <optional>
#include <string>

#include "app_core/services/autofill_bridge_service.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

class FfiAutofillBridgeService final : public app_core::services::AutofillBridgeService {
 public:
  explicit FfiAutofillBridgeService(bridge::ZelviBridgeApi& api) : api_(api) {}

  app_core::services::Task<std::optional<std::string>> enqueue_autofill(
      const std::string& item_id, const std::string& url, std::optional<std::string> field = std::nullopt) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

}  // namespace apps::orbalen::services
