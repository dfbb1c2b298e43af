// The browser extension's path through the core: site matches (a failure
// is logged and gives none), the active tab's origin within 350 ms, and a
// queued fill (answers and failures pass on as they are).
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app_core/services/autofill_bridge_service.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

class FfiAutofillBridgeService final : public app_core::services::AutofillBridgeService {
 public:
  explicit FfiAutofillBridgeService(bridge::ZelviBridgeApi& api) : api_(api) {}

  app_core::services::Task<std::optional<std::set<std::string>>> site_match_ids(const std::string& url) override;
  app_core::services::Task<std::optional<std::string>> active_tab_origin(
      const std::optional<std::string>& browser) override;
  app_core::services::Task<std::optional<std::string>> enqueue_autofill(
      const std::string& item_id, const std::string& url, std::optional<std::string> field = std::nullopt) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

}  // namespace apps::orbalen::services
