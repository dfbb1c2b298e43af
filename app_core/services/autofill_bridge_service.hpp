// What the UI needs of the browser extension's path through the core: the
// items matching a site, the active tab's origin, and a queued fill that the
// extension performs when the page opens. The default, without the core,
// answers nothing.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

class AutofillBridgeService {
 public:
  virtual ~AutofillBridgeService() = default;
  // The ids of the items whose websites match the URL's host; none when the
  // core could not answer (an empty set is an answer).
  virtual Task<std::optional<std::set<std::string>>> site_match_ids(const std::string& url) {
    (void)url;
    return Task<std::optional<std::set<std::string>>>::ready(std::nullopt);
  }
  // The origin the browser's extension reports for its active tab, if any;
  // without a browser named, whichever extension answers.
  virtual Task<std::optional<std::string>> active_tab_origin(const std::optional<std::string>& browser) {
    (void)browser;
    return Task<std::optional<std::string>>::ready(std::nullopt);
  }
  // The core's answer text; failures carry the core's error text.
  virtual Task<std::optional<std::string>> enqueue_autofill(const std::string& item_id, const std::string& url,
                                                            std::optional<std::string> field = std::nullopt) {
    (void)item_id;
    (void)url;
    (void)field;
    return Task<std::optional<std::string>>::ready(std::nullopt);
  }
};

extern const state::ServiceProvider<AutofillBridgeService> autofill_bridge_service_provider;

}  // namespace app_core::services
