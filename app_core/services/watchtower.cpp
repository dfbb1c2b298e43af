/*
 * Runs the security scan of the vault's items, publishes its report through the state scope, and
 * copies the findings onto the items as flags. A build scans twice when the breach check is on: a
 * first pass whose report is shown at once, then a second whose report replaces it. Each build and
 * each clear raises a shared generation number, and an answer carrying an older number is dropped,
 * so overlapping scans cannot overwrite newer state. The lookups at the top turn codes into enum
 * values and sum up a report. The providers at the end hold the shared state and give stand-alone
 * defaults for the scan services.
 */
#include "app_core/services/watchtower.hpp"

#include <array>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "base/log.hpp"

namespace app_core::services {

namespace {

// Read in both directions by the two lookups below. Unknown has no row, since it is the answer for
// a code that is not listed. The array size is written out, so a new kind needs both a row and a
// larger size.
constexpr std::array<std::pair<WatchtowerFindingKind, std::string_view>, 8> watchtower_kind_codes{{
    {WatchtowerFindingKind::WeakPassword, "weak_password"},
    {WatchtowerFindingKind::ReusedPassword, "reused_password"},
    {WatchtowerFindingKind::PwnedPassword, "pwned_password"},
    {WatchtowerFindingKind::InsecureWebsite, "insecure_website"},
    {WatchtowerFindingKind::MissingTotp, "missing_totp"},
    {WatchtowerFindingKind::ExpiringSoon, "expiring_soon"},
    {WatchtowerFindingKind::OldPassword, "old_password"},
    {WatchtowerFindingKind::ExposedInAiChat, "exposed_in_ai_chat"},
}};

}  // namespace

std::string_view watchtower_finding_kind_code(WatchtowerFindingKind kind) noexcept {
  for (const auto& [value, code] : watchtower_kind_codes)
    if (value == kind) return code;
  // A kind without a row, such as Unknown, gives an empty view; the other views point at string
  // literals and stay valid for the whole run.
  return {};
}

WatchtowerFindingKind watchtower_finding_kind_from_code(std::string_view code) noexcept {
  for (const auto& [value, known] : watchtower_kind_codes)
    if (known == code) return value;
  return WatchtowerFindingKind::Unknown;
}

// The match is exact and case-sensitive, and any other text falls back to Info rather than
// failing.
WatchtowerSeverity watchtower_severity_of(std::string_view text) noexcept {
  if (text == "critical") return WatchtowerSeverity::Critical;
  if (text == "warning") return WatchtowerSeverity::Warning;
  return WatchtowerSeverity::Info;
}

DockerfileHitKind dockerfile_hit_kind_of(std::string_view text) noexcept {
  if (text == "build_arg") return DockerfileHitKind::BuildArg;
  if (text == "env_from_arg") return DockerfileHitKind::EnvFromArg;
  return DockerfileHitKind::Hardcoded;
}

// The expired mark counts on an ExpiringSoon finding alone; on another kind it is ignored.
bool WatchtowerFinding::is_expired() const noexcept { return kind == WatchtowerFindingKind::ExpiringSoon && expired; }

WatchtowerReport WatchtowerReport::empty() {
  WatchtowerReport report;
  // A default QDateTime is invalid, so the epoch gives the empty report a valid time.
  report.scanned_at = QDateTime::fromMSecsSinceEpoch(0);
  return report;
}

// Reads the counts map, not the findings list, and uses find because operator[] would insert and
// cannot be called on a const map. A kind with no entry counts 0.
std::int64_t WatchtowerReport::count_of(WatchtowerFindingKind kind) const noexcept {
  const auto found = counts.find(kind);
  return found == counts.end() ? 0 : found->second;
}

// The set merges duplicates: an item with both a PwnedPassword and an ExposedInAiChat finding
// appears once.
std::set<std::string> WatchtowerReport::leaked_item_ids() const {
  std::set<std::string> ids;
  for (const auto& finding : findings)
    if (finding.kind == WatchtowerFindingKind::PwnedPassword || finding.kind == WatchtowerFindingKind::ExposedInAiChat)
      ids.insert(finding.item_id);
  return ids;
}

// An item lands in one set per flagged kind, so a weak and reused password puts its id in both.
// Kinds without a flag, such as MissingTotp or OldPassword, are passed over.
WatchtowerFlagSets watchtower_flag_sets(const WatchtowerReport& report) {
  WatchtowerFlagSets sets;
  for (const auto& finding : report.findings) {
    switch (finding.kind) {
      case WatchtowerFindingKind::PwnedPassword: sets.pwned.insert(finding.item_id); break;
      case WatchtowerFindingKind::WeakPassword: sets.weak.insert(finding.item_id); break;
      case WatchtowerFindingKind::ReusedPassword: sets.reused.insert(finding.item_id); break;
      case WatchtowerFindingKind::ExpiringSoon:
        sets.expiring.insert(finding.item_id);
        // An expired item is in the expiring set as well, so a reader of expiring must check
        // expired to tell the two apart.
        if (finding.is_expired()) sets.expired.insert(finding.item_id);
        break;
      case WatchtowerFindingKind::ExposedInAiChat: sets.ai_chat_exposed.insert(finding.item_id); break;
      default: break;
    }
  }
  return sets;
}

Task<WatchtowerReport> InMemoryWatchtowerService::scan(bool) {
  return Task<WatchtowerReport>::ready(WatchtowerReport::empty());
}

// Completes at once with no result, which is distinct from a scan that ran and found nothing.
Task<std::optional<AiChatScanResult>> NoAiChatScanService::scan() {
  return Task<std::optional<AiChatScanResult>>::ready(std::nullopt);
}

Task<AiChatScanProgress> NoAiChatScanService::progress() {
  return Task<AiChatScanProgress>::ready(AiChatScanProgress{0, 0});
}

// Adds due reminders to the leaked, weak and reused findings. Without report data the reminders
// stand alone: two due reminders give 2. Expiring findings are left out of the sum.
std::int64_t security_attention_count(state::Watch& watch) {
  const auto due = watch(due_reminders_provider);
  std::int64_t count = static_cast<std::int64_t>(due->size());
  const auto value = watch(watchtower_report_provider);
  if (const auto* report = value.data()) {
    count += report->leaked_count() + report->count_of(WatchtowerFindingKind::WeakPassword) +
             report->count_of(WatchtowerFindingKind::ReusedPassword);
  }
  return count;
}

WatchtowerController::WatchtowerController(state::Scope& scope) : scope_(scope) {
  // A change of the breach-check preference builds anew (once built).
  hibp_watch_ = scope_.listen(hibp_enabled_provider, [this](bool previous, bool next) {
    // Before the first build there is nothing to redo; that build reads the preference itself.
    if (built_ && previous != next) build();
  });
}

void WatchtowerController::ensure_built() {
  if (!built_) build();
}

// Starts a new scan even while one is running; the earlier one's answer is then dropped by its
// generation.
void WatchtowerController::rescan() { build(); }

void WatchtowerController::clear() {
  // Outdates every scan in flight: one started as generation 3 finds 4 here and returns without
  // publishing into the cleared state.
  ++generation_;
  // A dropped breach pass returns before it resets this flag, so it must be reset here.
  scope_.set(watchtower_hibp_running_provider, false);
  scope_.set(ai_chat_scan_result_provider, std::optional<AiChatScanResult>());
  scope_.set(watchtower_report_provider, WatchtowerReportValue::data(WatchtowerReport::empty()));
}

void WatchtowerController::build() {
  // Set before the service is read, so a failed build also counts as built: ensure_built does not
  // retry it, while rescan does.
  built_ = true;
  const auto generation = ++generation_;
  auto service = scope_.read(watchtower_service_provider);
  if (!service) {
    scope_.set(watchtower_report_provider, WatchtowerReportValue::error(ServiceError{service.error().message}));
    return;
  }
  scope_.set(watchtower_report_provider, WatchtowerReportValue::loading());
  // The callback keeps this shared pointer, so the service outlives the first pass and the breach
  // pass uses the same one.
  auto held = *service;
  held->scan(false).then(anchor_.get(), [this, generation, held](Task<WatchtowerReport>::Result result) {
    // An older build's answer is dropped, as a newer build or a clear replaced it.
    if (generation != generation_) return;
    if (!result) {
      scope_.set(watchtower_report_provider, WatchtowerReportValue::error(std::move(result.error())));
      return;
    }
    // Must come before the report is moved into the provider below.
    apply_flags(*result);
    const bool breach_check = scope_.read(hibp_enabled_provider);
    // A breach pass that this build replaced left the flag set, and no new pass follows to reset
    // it.
    if (!breach_check) scope_.set(watchtower_hibp_running_provider, false);
    scope_.set(watchtower_report_provider, WatchtowerReportValue::data(std::move(*result)));
    // After the first report is published, so the local findings show at once.
    if (breach_check) breach_pass(held, generation);
  });
}

void WatchtowerController::breach_pass(std::shared_ptr<WatchtowerService> service, std::uint64_t generation) {
  scope_.set(watchtower_hibp_running_provider, true);
  service->scan(true).then(anchor_.get(), [this, generation](Task<WatchtowerReport>::Result result) {
    // Leaves the running flag alone, since it now belongs to the newer build or the clear.
    if (generation != generation_) return;
    if (result) {
      apply_flags(*result);
      scope_.set(watchtower_report_provider, WatchtowerReportValue::data(std::move(*result)));
    } else {
      // A failure is only logged, so the first pass's report stays on show.
      base::log_line("[Orbalen] watchtower breach check failed: " + result.error().message);
    }
    scope_.set(watchtower_hibp_running_provider, false);
  });
}

// When the vault service cannot be read, the flags are skipped and the caller still publishes its
// report.
void WatchtowerController::apply_flags(const WatchtowerReport& report) {
  auto service = scope_.read(vault_service_provider);
  if (service) (*service)->set_watchtower_flags(watchtower_flag_sets(report));
}

WatchtowerAutoRescan::WatchtowerAutoRescan(state::Scope& scope, time::TimerScheduler& timers,
                                           std::function<void()> invalidate, std::chrono::milliseconds delay)
    : scope_(scope), timer_(timers), invalidate_(std::move(invalidate)), delay_(delay) {}

void WatchtowerAutoRescan::schedule() {
  timer_.start_once(delay_, [this] {
    // The lock state is checked when the timer fires, not when it is scheduled, so a vault locked
    // during the delay is not rescanned.
    if (scope_.read(is_unlocked_provider)) invalidate_();
  });
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<WatchtowerService> watchtower_service_provider(
    "watchtowerServiceProvider",
    [](state::Watch&) -> std::shared_ptr<WatchtowerService> { return std::make_shared<InMemoryWatchtowerService>(); });

const state::StateProvider<WatchtowerReportValue> watchtower_report_provider("watchtowerReportProvider",
                                                                             [](state::Watch&) {
                                                                               // Stays loading until the controller publishes, so
                                                                               // no report yet is distinct from an empty one.
                                                                               return WatchtowerReportValue::loading();
                                                                             });

const state::StateProvider<bool> watchtower_hibp_running_provider("watchtowerHibpRunningProvider",
                                                                  [](state::Watch&) { return false; });

const state::ServiceProvider<AiChatScanService> ai_chat_scan_service_provider(
    "aiChatScanServiceProvider",
    [](state::Watch&) -> std::shared_ptr<AiChatScanService> { return std::make_shared<NoAiChatScanService>(); });

const state::StateProvider<std::optional<AiChatScanResult>> ai_chat_scan_result_provider(
    "aiChatScanResultProvider", [](state::Watch&) { return std::optional<AiChatScanResult>(); });

const state::StateProvider<AiChatScanProgress> ai_chat_scan_progress_provider("aiChatScanProgressProvider",
                                                                              [](state::Watch&) {
                                                                                return AiChatScanProgress{0, 0};
                                                                              });

const state::StateProvider<bool> ai_chat_scan_running_provider("aiChatScanRunningProvider",
                                                               [](state::Watch&) { return false; });

const state::Provider<std::int64_t> security_attention_count_provider("securityAttentionCountProvider",
                                                                      security_attention_count);

// Has no default because the controller needs a scope, which a provider's maker is not handed.
const state::ServiceProvider<WatchtowerController> watchtower_controller_provider(
    "watchtowerControllerProvider", state::unbound, "watchtowerControllerProvider must be bound at start");

const state::ServiceProvider<WatchtowerAutoRescan> watchtower_auto_rescan_provider(
    "watchtowerAutoRescanProvider", state::unbound, "watchtowerAutoRescanProvider must be bound at start");

}  // namespace app_core::services
