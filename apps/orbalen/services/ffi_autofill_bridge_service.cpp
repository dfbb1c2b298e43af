/*
 * Answers the browser extension's questions by calling the core and reshaping its replies. A site
 * lookup reduces item records to their ids and turns an error into an empty optional, while the
 * origin and fill calls keep their errors for the caller. The class holds just a reference to the
 * bridge, which must outlive it.
 */
#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"

#include "apps/orbalen/services/service_task.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

app_core::services::Task<std::optional<std::set<std::string>>> FfiAutofillBridgeService::site_match_ids(
    const std::string& url) {
  using Ids = std::optional<std::set<std::string>>;
  return across<Ids>(api_.find_items_for_url(url),
                     [](bridge::Future<std::vector<bridge::ItemSummary>>::Result found)
                         -> std::expected<Ids, app_core::services::ServiceError> {
                       // An empty optional means the lookup failed; a present but empty set means
                       // it worked and found nothing. Callers can tell the two apart.
                       if (!found) {
                         base::log_line("[Orbalen] findItemsForUrl failed: " + found.error().message());
                         return Ids();
                       }
                       std::set<std::string> ids;
                       // The set drops repeats: ids a, b, a give {a, b}.
                       for (const auto& summary : *found) ids.insert(summary.id);
                       return Ids(std::move(ids));
                     });
}

app_core::services::Task<std::optional<std::string>> FfiAutofillBridgeService::active_tab_origin(
    const std::optional<std::string>& browser) {
  return passed(api_.request_active_tab_origin(browser));
}

app_core::services::Task<std::optional<std::string>> FfiAutofillBridgeService::enqueue_autofill(
    const std::string& item_id, const std::string& url, std::optional<std::string> field) {
  // The answer is wrapped as it is, so even an empty text arrives as a present value.
  return mapped<std::optional<std::string>>(api_.enqueue_autofill(item_id, url, field),
                                            [](std::string answer) { return std::optional<std::string>(answer); });
}

}  // namespace apps::orbalen::services
