#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"

#include "apps/orbalen/services/service_task.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

app_core::services::Task<std::optional<std::string>> FfiAutofillBridgeService::enqueue_autofill(
    const std::string& item_id, const std::string& url, std::optional<std::string> field) {
  return mapped<std::optional<std::string>>(api_.enqueue_autofill(item_id, url, field),
                                            [](std::string answer) { return std::optional<std::string>(answer); });
}

}  // namespace apps::orbalen::services
