// The security report on fakes: the two passes with the breach check off
// and on, rescan and clear during the breach pass, the findings applied to
// the item store, the leaked set, the attention count, the debounced
// rescan on virtual time, and the kind, severity and Dockerfile rules.
#include "app_core/services/watchtower.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/sync_fakes.hpp"

namespace app_core::services {
namespace watchtower_test {

using sync_fakes::CountingVaultService;
using sync_fakes::PendingAnswers;

// Holds each scan open until the test settles it, so a test can act between the two passes. In
// these tests answers go out in call order: the oldest unanswered scan takes the next settled
// value.
class ScriptedWatchtowerService final : public WatchtowerService {
 public:
  Task<WatchtowerReport> scan(bool check_breaches) override {
    flags.push_back(check_breaches);
    return answers.next();
  }
  // One entry per scan call, in call order: false for a local pass, true for a breach pass. It is
  // filled when the scan starts, so a pass still waiting for its answer is already listed.
  std::vector<bool> flags;
  PendingAnswers<WatchtowerReport> answers;
};

// Only the item id, the kind and the expired flag vary. Severity stays Warning for every kind, so
// no test built on this helper can depend on it.
WatchtowerFinding finding(std::string item, WatchtowerFindingKind kind, bool expired = false) {
  return {std::move(item), kind, WatchtowerSeverity::Warning, "m", std::nullopt, "t", std::nullopt, expired};
}

// Counts are not derived from the findings. A test that needs both must pass both, and may make
// them disagree on purpose. Fields not set here keep the values of the empty report.
WatchtowerReport report_with(std::int64_t score, std::vector<WatchtowerFinding> findings = {},
                             std::map<WatchtowerFindingKind, std::int64_t> counts = {}) {
  WatchtowerReport report = WatchtowerReport::empty();
  report.score = score;
  report.findings = std::move(findings);
  report.counts = std::move(counts);
  return report;
}

// Runs the real controller and providers over a scripted scanner and a vault that records the flag
// sets it is given. Nothing is scanned until a test builds the controller, so settings such as the
// breach check can be set first.
class Watchtower : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }

  // Reads the provider afresh and returns null when it holds no data. The report is copied into a
  // member because the value read is a local that dies on return. The pointer stays good only
  // until the next call, which overwrites or empties that copy.
  const WatchtowerReport* published() {
    const auto value = scope_.read(watchtower_report_provider);
    published_ = value.data() ? std::optional<WatchtowerReport>(*value.data()) : std::nullopt;
    return published_ ? &*published_ : nullptr;
  }
  bool loading() { return scope_.read(watchtower_report_provider).is_loading(); }
  bool hibp_running() { return scope_.read(watchtower_hibp_running_provider); }

  // Declaration order matters from here on: the vault takes the clock, the scope takes both fakes,
  // and the controller takes the scope. Destruction runs in reverse, so the controller goes before
  // the scope it uses.
  base::testing::TestClock clock_;
  std::shared_ptr<ScriptedWatchtowerService> service_ = std::make_shared<ScriptedWatchtowerService>();
  std::shared_ptr<CountingVaultService> vault_ = std::make_shared<CountingVaultService>(clock_);
  state::Scope scope_{{state::override_value(watchtower_service_provider, std::shared_ptr<WatchtowerService>(service_)),
                       state::override_value(vault_service_provider, std::shared_ptr<VaultService>(vault_))}};
  WatchtowerController controller_{scope_};
  std::optional<WatchtowerReport> published_;
};

TEST_F(Watchtower, BreachCheckOffScansOnceLocallyAndLeavesTheFlagFalse) {
  controller_.ensure_built();
  controller_.ensure_built();  // built once
  EXPECT_TRUE(loading());
  service_->answers.settle(report_with(80));
  ASSERT_NE(published(), nullptr);
  EXPECT_EQ(published()->score, 80);
  // A second build would have added another false here, so this also proves that the repeated
  // ensure_built call started no scan.
  EXPECT_EQ(service_->flags, std::vector<bool>{false});
  EXPECT_FALSE(hibp_running());
  EXPECT_EQ(vault_->flag_sets.size(), 1u);
}

TEST_F(Watchtower, BreachCheckOnPublishesTheFirstReportThenReplacesIt) {
  scope_.set(hibp_enabled_provider, true);
  controller_.ensure_built();
  service_->answers.settle(report_with(80));
  ASSERT_NE(published(), nullptr);
  EXPECT_EQ(published()->score, 80);
  EXPECT_TRUE(hibp_running());
  // The breach scan starts as soon as the local report is published, without a further call from
  // the test. The extra parentheses keep the comma in the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(service_->flags, (std::vector<bool>{false, true}));

  service_->answers.settle(report_with(60, {finding("a", WatchtowerFindingKind::PwnedPassword)}));
  EXPECT_EQ(published()->score, 60);
  EXPECT_FALSE(hibp_running());
  // Each published report is applied to the item store in turn: the local one first, then the
  // breach one, which is the first to carry a pwned item.
  ASSERT_EQ(vault_->flag_sets.size(), 2u);
  EXPECT_EQ(vault_->flag_sets[1].pwned, (std::set<std::string>{"a"}));
}

TEST_F(Watchtower, AFailedBreachPassKeepsTheFirstReport) {
  scope_.set(hibp_enabled_provider, true);
  controller_.ensure_built();
  service_->answers.settle(report_with(80));
  // This answers the second scan, the one with the breach check on. Its error must neither replace
  // the report on show nor leave the running flag set.
  service_->answers.settle(std::unexpected(ServiceError{"FfiError.io(field0: offline)"}));
  EXPECT_EQ(published()->score, 80);
  EXPECT_FALSE(hibp_running());
}

TEST_F(Watchtower, AFailedFirstPassIsAnErrorAndLeavesTheFlagsAlone) {
  controller_.ensure_built();
  service_->answers.settle(std::unexpected(ServiceError{"FfiError.notUnlocked()"}));
  const auto value = scope_.read(watchtower_report_provider);
  ASSERT_NE(value.error(), nullptr);
  EXPECT_EQ(value.error()->message, "FfiError.notUnlocked()");
  // No call at all, rather than a call with empty sets: a failed scan says nothing about the
  // items, so it must not wipe flags they already have.
  EXPECT_TRUE(vault_->flag_sets.empty());
}

TEST_F(Watchtower, ARescanDuringTheBreachPassDropsTheOldPass) {
  scope_.set(hibp_enabled_provider, true);
  controller_.ensure_built();
  service_->answers.settle(report_with(80));  // old pass now waits
  // Two scans are now unanswered: the old breach pass and the new local pass. The next settle
  // reaches the old one.
  controller_.rescan();
  EXPECT_TRUE(loading());
  EXPECT_TRUE(hibp_running());                // until the newer pass ends
  service_->answers.settle(report_with(10));  // the old pass: dropped
  EXPECT_TRUE(loading());
  EXPECT_TRUE(hibp_running());
  // The single entry comes from the first report, with score 80. The dropped answer must not reach
  // the item store any more than the screen.
  EXPECT_EQ(vault_->flag_sets.size(), 1u);

  service_->answers.settle(report_with(70));  // the new first pass
  EXPECT_EQ(published()->score, 70);
  EXPECT_TRUE(hibp_running());
  service_->answers.settle(report_with(65));
  EXPECT_EQ(published()->score, 65);
  EXPECT_FALSE(hibp_running());
}

TEST_F(Watchtower, TurningTheBreachCheckOffDuringThePassClearsTheFlagWithTheNewBuild) {
  scope_.set(hibp_enabled_provider, true);
  controller_.ensure_built();
  service_->answers.settle(report_with(80));
  // Changing the setting is enough to start a new local scan; neither ensure_built nor rescan is
  // called.
  scope_.set(hibp_enabled_provider, false);   // builds anew
  service_->answers.settle(report_with(10));  // old pass: dropped
  // The old pass has ended but may not lower the flag, since it no longer belongs to the current
  // build. The flag falls when the new local pass, which has no breach pass after it, completes.
  EXPECT_TRUE(hibp_running());
  service_->answers.settle(report_with(75));
  EXPECT_EQ(published()->score, 75);
  EXPECT_FALSE(hibp_running());
  EXPECT_EQ(service_->flags, (std::vector<bool>{false, true, false}));
}

TEST_F(Watchtower, ClearDuringTheBreachPassPublishesTheEmptyReport) {
  scope_.set(hibp_enabled_provider, true);
  scope_.set(ai_chat_scan_result_provider, std::optional<AiChatScanResult>(AiChatScanResult{3, {"claude"}, {}, 1, {}}));
  controller_.ensure_built();
  service_->answers.settle(report_with(80));
  // Clear takes effect at once although the breach scan is still unanswered. It also resets the AI
  // chat result, which lives in a provider of its own.
  controller_.clear();
  EXPECT_FALSE(hibp_running());
  EXPECT_EQ(scope_.read(ai_chat_scan_result_provider), std::nullopt);
  ASSERT_NE(published(), nullptr);
  EXPECT_EQ(*published(), WatchtowerReport::empty());
  // The late answer of the abandoned breach pass. Publishing it would bring findings back after
  // the clear.
  service_->answers.settle(report_with(10));
  EXPECT_EQ(*published(), WatchtowerReport::empty());
  EXPECT_FALSE(hibp_running());
  // Still only the entry from the first report: neither the clear nor the late answer writes item
  // flags.
  EXPECT_EQ(vault_->flag_sets.size(), 1u);
}

// Each finding gets its own item id, so an id in the wrong set shows which kind was misrouted.
// "gone" must appear in both expiring and expired, "soon" in expiring only, and "x" in neither.
TEST_F(Watchtower, FindingsBecomeTheItemFlagsWithExpiredASubsetOfExpiring) {
  controller_.ensure_built();
  service_->answers.settle(report_with(50, {
                                               finding("p", WatchtowerFindingKind::PwnedPassword),
                                               finding("w", WatchtowerFindingKind::WeakPassword),
                                               finding("r", WatchtowerFindingKind::ReusedPassword),
                                               finding("soon", WatchtowerFindingKind::ExpiringSoon),
                                               finding("gone", WatchtowerFindingKind::ExpiringSoon, true),
                                               finding("ai", WatchtowerFindingKind::ExposedInAiChat),
                                               // The flag counts on an expiring finding only.
                                               finding("x", WatchtowerFindingKind::OldPassword, true),
                                           }));
  ASSERT_EQ(vault_->flag_sets.size(), 1u);
  const auto& sets = vault_->flag_sets[0];
  EXPECT_EQ(sets.pwned, (std::set<std::string>{"p"}));
  EXPECT_EQ(sets.weak, (std::set<std::string>{"w"}));
  EXPECT_EQ(sets.reused, (std::set<std::string>{"r"}));
  EXPECT_EQ(sets.expiring, (std::set<std::string>{"gone", "soon"}));
  EXPECT_EQ(sets.expired, (std::set<std::string>{"gone"}));
  EXPECT_EQ(sets.ai_chat_exposed, (std::set<std::string>{"ai"}));
}

TEST_F(Watchtower, LeakedItemsCountOnceAndTheAttentionCountFollowsTheReport) {
  controller_.ensure_built();
  EXPECT_EQ(scope_.read(security_attention_count_provider), 0);  // loading
  // Item "a" leaks in two ways but is one leaked item, and "c" is weak, not leaked, so the leaked
  // set is a and b. The counts claim two weak items while the findings list one, which shows which
  // source the attention count uses.
  service_->answers.settle(report_with(
      40,
      {finding("a", WatchtowerFindingKind::PwnedPassword), finding("a", WatchtowerFindingKind::ExposedInAiChat),
       finding("b", WatchtowerFindingKind::ExposedInAiChat), finding("c", WatchtowerFindingKind::WeakPassword)},
      {{WatchtowerFindingKind::WeakPassword, 2}, {WatchtowerFindingKind::ReusedPassword, 3}}));
  EXPECT_EQ(published()->leaked_item_ids(), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(published()->leaked_count(), 2);
  EXPECT_EQ(published()->count_of(WatchtowerFindingKind::MissingTotp), 0);
  // Two leaked items plus the weak and reused counts from the map, 7 in all. Counting weak
  // findings instead would give 1 for that term and a different total.
  EXPECT_EQ(scope_.read(security_attention_count_provider), 2 + 2 + 3);

  controller_.rescan();
  EXPECT_EQ(scope_.read(security_attention_count_provider), 0);  // loading again
  // A failed rescan gives 0 and does not fall back to the 7 of the last good report.
  service_->answers.settle(std::unexpected(ServiceError{"FfiError.internal(field0: x)"}));
  EXPECT_EQ(scope_.read(security_attention_count_provider), 0);  // failed
}

TEST(WatchtowerAutoRescan, ABurstRescansOnce800MsAfterTheLastChangeAndNeverWhileLocked) {
  base::testing::TestClock clock;
  time::testing::VirtualTimers timers(clock);
  state::Scope scope;
  scope.set(is_unlocked_provider, true);
  std::vector<std::chrono::milliseconds> rescans;
  std::chrono::milliseconds now{0};
  // The callback holds references to the list and the running time, so both are declared before
  // the rescanner and outlive it.
  WatchtowerAutoRescan rescan(scope, timers, [&] { rescans.push_back(now); });
  auto advance = [&](std::chrono::milliseconds by) {
    // Time is moved before the timers run, so a callback records the end of the step and not its
    // exact due time. Only a small last step, like the 1 ms one below, pins the moment.
    now += by;
    timers.advance(by);
  };
  using std::chrono::milliseconds;
  // Changes come at 0, 300 and 600 ms, and the loop ends at 900. Each gap is shorter than 800 ms,
  // so every change restarts the wait and the rescan is due at 600 + 800 = 1400.
  for (int change = 0; change < 3; ++change) {
    rescan.schedule();
    advance(milliseconds(300));
  }
  advance(milliseconds(499));
  EXPECT_TRUE(rescans.empty());
  advance(milliseconds(1));
  EXPECT_EQ(rescans, std::vector<milliseconds>{milliseconds(1400)});

  // Scheduled at 1400 while unlocked, so it would be due at 2200. Locking before then must
  // suppress it, and the advance to 3400 goes well past that point.
  rescan.schedule();
  scope.set(is_unlocked_provider, false);
  advance(milliseconds(2000));
  EXPECT_EQ(rescans.size(), 1u);
}

TEST(WatchtowerModels, CodesSeveritiesAndDockerfileKindsFallBack) {
  struct KindCase {
    std::string code;
    WatchtowerFindingKind kind;
  };
  // Codes match exactly. A change of case, a trailing space or an empty string gives Unknown, not
  // the nearest kind.
  for (const auto& c : std::vector<KindCase>{{"weak_password", WatchtowerFindingKind::WeakPassword},
                                             {"reused_password", WatchtowerFindingKind::ReusedPassword},
                                             {"pwned_password", WatchtowerFindingKind::PwnedPassword},
                                             {"insecure_website", WatchtowerFindingKind::InsecureWebsite},
                                             {"missing_totp", WatchtowerFindingKind::MissingTotp},
                                             {"expiring_soon", WatchtowerFindingKind::ExpiringSoon},
                                             {"old_password", WatchtowerFindingKind::OldPassword},
                                             {"exposed_in_ai_chat", WatchtowerFindingKind::ExposedInAiChat},
                                             {"Weak_Password", WatchtowerFindingKind::Unknown},
                                             {"weak_password ", WatchtowerFindingKind::Unknown},
                                             {"", WatchtowerFindingKind::Unknown}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(watchtower_finding_kind_from_code(c.code), c.kind);
  }
  EXPECT_EQ(watchtower_severity_of("critical"), WatchtowerSeverity::Critical);
  EXPECT_EQ(watchtower_severity_of("warning"), WatchtowerSeverity::Warning);
  EXPECT_EQ(watchtower_severity_of("info"), WatchtowerSeverity::Info);
  // Severity is case-sensitive too, and text it does not recognise falls to Info, the lowest
  // level, so "high" does not count as critical.
  EXPECT_EQ(watchtower_severity_of("Critical"), WatchtowerSeverity::Info);
  EXPECT_EQ(watchtower_severity_of("high"), WatchtowerSeverity::Info);
  EXPECT_EQ(dockerfile_hit_kind_of("build_arg"), DockerfileHitKind::BuildArg);
  EXPECT_EQ(dockerfile_hit_kind_of("env_from_arg"), DockerfileHitKind::EnvFromArg);
  EXPECT_EQ(dockerfile_hit_kind_of("hardcoded"), DockerfileHitKind::Hardcoded);
  // Hardcoded is both a code of its own and the fallback for other text.
  EXPECT_EQ(dockerfile_hit_kind_of("ENV"), DockerfileHitKind::Hardcoded);

  const auto empty = WatchtowerReport::empty();
  // The empty report has a fixed scan time, not the current one, so two empty reports compare
  // equal, as the clear test needs.
  EXPECT_EQ(empty.scanned_at.toMSecsSinceEpoch(), 0);
  EXPECT_EQ(empty.score, 100);
  EXPECT_EQ(empty.issue_count, 0);
  EXPECT_TRUE(empty.counts.empty() && empty.findings.empty());
  EXPECT_FALSE(empty.breach_check_incomplete);
}

}  // namespace watchtower_test
}  // namespace app_core::services
