// The security report on the UI's side: the report and finding models, the
// service contracts (report and AI chat scan) with their defaults, the
// controller that computes the report in two passes (local checks, then
// the online breach check) and hands its findings to the item list, the
// debounced rescan after changes, and the attention count.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QObject>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

enum class WatchtowerFindingKind : std::uint8_t {
  WeakPassword,
  ReusedPassword,
  PwnedPassword,
  InsecureWebsite,
  MissingTotp,
  ExpiringSoon,
  OldPassword,
  ExposedInAiChat,
  Unknown,
};

// The core's wire code of a kind ("weak_password"); empty for Unknown.
std::string_view watchtower_finding_kind_code(WatchtowerFindingKind kind) noexcept;
// The kind whose code equals `code` exactly, else Unknown.
WatchtowerFindingKind watchtower_finding_kind_from_code(std::string_view code) noexcept;

enum class WatchtowerSeverity : std::uint8_t { Info, Warning, Critical };
// "critical", "warning"; anything else is Info.
WatchtowerSeverity watchtower_severity_of(std::string_view text) noexcept;

// A finding as the core recorded it; the screens word it from `title` and
// `count` by its kind, and show `message` (the core's Chinese sentence) only
// for a kind they do not know.
struct WatchtowerFinding {
  std::string item_id;
  WatchtowerFindingKind kind = WatchtowerFindingKind::Unknown;
  WatchtowerSeverity severity = WatchtowerSeverity::Info;
  std::string message;
  std::optional<std::string> detail{};
  std::string title{};
  std::optional<std::int64_t> count{};  // the kind's number, where it has one
  bool expired = false;                 // an expiring-soon item whose date has passed

  bool is_expired() const noexcept;
  friend bool operator==(const WatchtowerFinding&, const WatchtowerFinding&) = default;
};

struct WatchtowerReport {
  QDateTime scanned_at;
  std::int64_t score = 100;
  std::int64_t issue_count = 0;
  std::map<WatchtowerFindingKind, std::int64_t> counts{};
  std::vector<WatchtowerFinding> findings{};
  bool breach_check_incomplete = false;

  // Scanned at Unix time 0, score 100, nothing found.
  static WatchtowerReport empty();
  std::int64_t count_of(WatchtowerFindingKind kind) const noexcept;
  // Items with a breached password or a secret seen in AI chat history.
  std::set<std::string> leaked_item_ids() const;
  std::int64_t leaked_count() const { return static_cast<std::int64_t>(leaked_item_ids().size()); }
  friend bool operator==(const WatchtowerReport&, const WatchtowerReport&) = default;
};

// The item ids of each security flag in a report.
WatchtowerFlagSets watchtower_flag_sets(const WatchtowerReport& report);

enum class DockerfileHitKind : std::uint8_t { Hardcoded, BuildArg, EnvFromArg };
// "build_arg", "env_from_arg"; anything else is Hardcoded.
DockerfileHitKind dockerfile_hit_kind_of(std::string_view text) noexcept;

struct AiChatClientHits {
  std::string client;
  std::int64_t files = 0;
  std::string path;  // a file to reveal; empty when none
  friend bool operator==(const AiChatClientHits&, const AiChatClientHits&) = default;
};

struct DockerfileHit {
  std::string path;
  std::int64_t line = 0;
  std::string variable;
  DockerfileHitKind kind = DockerfileHitKind::Hardcoded;
  friend bool operator==(const DockerfileHit&, const DockerfileHit&) = default;
};

struct AiChatScanResult {
  std::int64_t files_read = 0;
  std::vector<std::string> clients_found{};  // empty: no AI tool or shell history on this computer
  std::vector<AiChatClientHits> client_hits{};
  std::int64_t secrets_found = 0;
  std::vector<DockerfileHit> dockerfile_hits{};
  friend bool operator==(const AiChatScanResult&, const AiChatScanResult&) = default;
};

using AiChatScanProgress = std::pair<std::int64_t, std::int64_t>;  // read so far, to read

class WatchtowerService {
 public:
  virtual ~WatchtowerService() = default;
  // True also runs the online breach check.
  virtual Task<WatchtowerReport> scan(bool check_breaches) = 0;
};

// Before the bindings: the empty report.
class InMemoryWatchtowerService final : public WatchtowerService {
 public:
  Task<WatchtowerReport> scan(bool check_breaches) override;
};

class AiChatScanService {
 public:
  virtual ~AiChatScanService() = default;
  virtual Task<std::optional<AiChatScanResult>> scan() = 0;
  virtual Task<AiChatScanProgress> progress() = 0;
};

class NoAiChatScanService final : public AiChatScanService {
 public:
  Task<std::optional<AiChatScanResult>> scan() override;
  Task<AiChatScanProgress> progress() override;
};

using WatchtowerReportValue = state::AsyncValue<WatchtowerReport, ServiceError>;

extern const state::ServiceProvider<WatchtowerService> watchtower_service_provider;
// Written only by the WatchtowerController: loading, a report or an error.
extern const state::StateProvider<WatchtowerReportValue> watchtower_report_provider;
extern const state::StateProvider<bool> watchtower_hibp_running_provider;
extern const state::ServiceProvider<AiChatScanService> ai_chat_scan_service_provider;
extern const state::StateProvider<std::optional<AiChatScanResult>> ai_chat_scan_result_provider;
extern const state::StateProvider<AiChatScanProgress> ai_chat_scan_progress_provider;
extern const state::StateProvider<bool> ai_chat_scan_running_provider;

// Due reminders, plus leaked, weak and reused findings while a report is
// there (0 for those while it loads or failed).
std::int64_t security_attention_count(state::Watch& watch);
extern const state::Provider<std::int64_t> security_attention_count_provider;

// Computes watchtower_report_provider for one scope. Each build scans with
// local checks only, publishes that report and, with the breach check on,
// follows with a second scan that replaces it. A generation counter lets
// only the newest build or clear publish.
class WatchtowerController {
 public:
  explicit WatchtowerController(state::Scope& scope);
  WatchtowerController(const WatchtowerController&) = delete;
  WatchtowerController& operator=(const WatchtowerController&) = delete;

  // Builds once, on the first call (what a view reading the report calls).
  void ensure_built();
  // The report is built anew (loading first).
  void rescan();
  // After a lock: the empty report as a ready value, no breach pass publishes.
  void clear();
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  void build();
  void breach_pass(std::shared_ptr<WatchtowerService> service, std::uint64_t generation);
  void apply_flags(const WatchtowerReport& report);

  state::Scope& scope_;
  std::uint64_t generation_ = 0;
  bool built_ = false;
  state::Subscription hibp_watch_;
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

extern const state::ServiceProvider<WatchtowerController> watchtower_controller_provider;

// Restarts an 800 ms timer on every schedule; when it fires with the vault
// still unlocked, the report is built anew. The timer ends with the object.
class WatchtowerAutoRescan {
 public:
  static constexpr std::chrono::milliseconds default_delay{800};

  WatchtowerAutoRescan(state::Scope& scope, time::TimerScheduler& timers, std::function<void()> invalidate,
                       std::chrono::milliseconds delay = default_delay);

  void schedule();

 private:
  state::Scope& scope_;
  time::Timer timer_;
  std::function<void()> invalidate_;
  std::chrono::milliseconds delay_;
};

extern const state::ServiceProvider<WatchtowerAutoRescan> watchtower_auto_rescan_provider;

}  // namespace app_core::services
