/*
 * Runs the security scan and the AI chat scan through the bridge and turns each answer into the
 * app's models. Each service method starts a bridge call and hands `mapped` a converter for its
 * record; the two longer conversions are free functions, so they can be used without a running
 * scan. The scans keep no result here: each call asks the core again.
 */
#include "apps/orbalen/services/ffi_watchtower_service.hpp"

#include <ctime>

#include "apps/orbalen/services/service_task.hpp"
#include "generated/apps/orbalen/bridge/records/watchtower.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;

core::WatchtowerReport watchtower_report_of(const bridge::WatchtowerReportDto& record) {
  core::WatchtowerReport report;
  // The core gives the time as milliseconds since the epoch; a value in seconds would land in
  // January 1970.
  report.scanned_at = QDateTime::fromMSecsSinceEpoch(record.generated_at);
  report.score = record.score;
  report.issue_count = record.issue_count;
  report.breach_check_incomplete = record.breach_check_incomplete;
  // A later pair for the same kind (several unknown codes too) replaces the earlier.
  for (const auto& [code, count] : record.kind_counts)
    report.counts[core::watchtower_finding_kind_from_code(code)] = count;
  report.findings.reserve(record.findings.size());
  for (const auto& f : record.findings) {
    // The values are matched to the finding's members by position, so a member added or moved in
    // the model has to be moved here too.
    report.findings.push_back({f.item_id, core::watchtower_finding_kind_from_code(f.kind),
                               core::watchtower_severity_of(f.severity), f.message, f.detail, f.title, f.count,
                               f.expired});
  }
  return report;
}

core::AiChatScanResult ai_chat_scan_of(const bridge::AiChatScanDto& record) {
  core::AiChatScanResult result;
  result.files_read = record.files_read;
  result.clients_found = record.clients_found;
  result.secrets_found = record.matched_secrets;
  result.client_hits.reserve(record.clients.size());
  for (const auto& client : record.clients)
    result.client_hits.push_back({client.name, client.file_count, client.latest_path});
  result.dockerfile_hits.reserve(record.dockerfile_hits.size());
  for (const auto& hit : record.dockerfile_hits)
    result.dockerfile_hits.push_back({hit.path, hit.line, hit.name, core::dockerfile_hit_kind_of(hit.kind)});
  return result;
}

// `tm_gmtoff` is in seconds and already includes daylight saving at that moment: 19800 becomes
// 330, and -12600 becomes -210. When the time can't be broken down the answer is 0, which reads as
// UTC.
std::int32_t local_utc_offset_minutes(base::WallTime at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff / 60);
}

// The offset is worked out at each scan from the service's own clock, so a change of zone or of
// daylight saving counts from the next scan, and a clock passed in decides the moment used.
core::Task<core::WatchtowerReport> FfiWatchtowerService::scan(bool check_breaches) {
  return mapped<core::WatchtowerReport>(
      api_.watchtower_scan(check_breaches, local_utc_offset_minutes(clock_.wall_now())),
      [](bridge::WatchtowerReportDto record) { return watchtower_report_of(record); });
}

core::Task<std::optional<core::AiChatScanResult>> FfiAiChatScanService::scan() {
  // The interface allows for no result, but an answer from the core is wrapped here as a present
  // one, even when its counts are all zero.
  return mapped<std::optional<core::AiChatScanResult>>(
      api_.watchtower_scan_ai_chats(),
      [](bridge::AiChatScanDto record) -> std::optional<core::AiChatScanResult> { return ai_chat_scan_of(record); });
}

core::Task<core::AiChatScanProgress> FfiAiChatScanService::progress() {
  return mapped<core::AiChatScanProgress>(api_.watchtower_ai_chat_progress(), [](bridge::AiChatProgressDto record) {
    return core::AiChatScanProgress{record.done, record.total};
  });
}

}  // namespace apps::orbalen::services
