// The security report and the AI chat scan over the core, their records
// mapped to the app models; core failures pass on as their text form.
#pragma once

#include <cstdint>

#include "app_core/services/watchtower.hpp"
#include "base/time.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
struct WatchtowerReportDto;
struct AiChatScanDto;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

app_core::services::WatchtowerReport watchtower_report_of(const bridge::WatchtowerReportDto& record);
app_core::services::AiChatScanResult ai_chat_scan_of(const bridge::AiChatScanDto& record);
// The local zone's offset from UTC at that moment, in whole minutes (east positive).
std::int32_t local_utc_offset_minutes(base::WallTime at);

class FfiWatchtowerService final : public app_core::services::WatchtowerService {
 public:
  explicit FfiWatchtowerService(bridge::ZelviBridgeApi& api, const base::Clock& clock = base::system_clock())
      : api_(api), clock_(clock) {}
  app_core::services::Task<app_core::services::WatchtowerReport> scan(bool check_breaches) override;

 private:
  bridge::ZelviBridgeApi& api_;
  const base::Clock& clock_;
};

class FfiAiChatScanService final : public app_core::services::AiChatScanService {
 public:
  explicit FfiAiChatScanService(bridge::ZelviBridgeApi& api) : api_(api) {}
  app_core::services::Task<std::optional<app_core::services::AiChatScanResult>> scan() override;
  app_core::services::Task<app_core::services::AiChatScanProgress> progress() override;

 private:
  bridge::ZelviBridgeApi& api_;
};

}  // namespace apps::orbalen::services
