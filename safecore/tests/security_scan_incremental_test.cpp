// A scan that reuses the entries the last scan kept gives exactly what a
// scan from nothing gives, whatever changed in between, and the entries it
// keeps hold no password's text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crypto_core/content_digest.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::api::watchtower {
namespace security_scan_incremental_test {

constexpr std::int64_t now = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

// Long passwords rate strong, short ones weak: edits move items in and out
// of the weak findings as well as the reused ones.
std::uint8_t by_length(const base::SecretString& password) { return password.size() >= 12 ? 4 : 0; }

vault_core::ItemPayload login(std::string title, std::string password, std::string url = "https://a.example/") {
  vault_core::ItemPayload payload;
  payload.title = title;
  vault_core::LoginBody body;
  body.password = base::SecretString(password);
  body.urls.push_back(vault_core::LoginUrl{base::SecretString(url), vault_core::UrlMatchMode::BaseDomain});
  payload.body = std::move(body);
  return payload;
}

vault_core::ItemPayload project(std::string title, std::string secret) {
  vault_core::ItemPayload payload;
  payload.title = title;
  vault_core::ProjectBody body;
  vault_core::ProjectVariable variable;
  variable.key = base::SecretString("TOKEN");
  variable.secret = true;
  variable.values.push_back(
      vault_core::VariableValue{std::nullopt, vault_core::LiteralSource{base::SecretString(secret)}});
  body.variables.push_back(std::move(variable));
  payload.body = std::move(body);
  return payload;
}

vault_core::ItemPayload card(std::string title, std::uint32_t month, std::int32_t year) {
  vault_core::ItemPayload payload;
  payload.title = title;
  vault_core::CreditCardBody body;
  body.expiry_month = month;
  body.expiry_year = year;
  payload.body = std::move(body);
  return payload;
}

// Public: the table's edits reach into the fixture.
class SecurityScanIncremental : public test::ItemVaults {
 public:
  void SetUp() override {
    open_vault("default");
    for (auto& [title, payload] : std::vector<std::pair<std::string, vault_core::ItemPayload>>{
             {"A", login("A", "shared-password-1")},
             {"B", login("B", "shared-password-1", "http://b.example/")},
             {"C", login("C", "short")},
             {"D", login("D", "unique-password-D")},
             {"P", project("P", "project-secret-XY")},
             {"K", card("K", 1, 2026)}}) {
      auto record = handle().manager.edits().create_item(handle().keys, std::move(payload));
      ASSERT_TRUE(record);
      items[title] = record->id;
    }
  }

  WatchtowerReportDto scan_with(AuditState& with, std::int32_t tz = 0) {
    const std::uint64_t copied_before = with.entries_copied.load();
    auto report = security_scan(state, with, ScanRequest{now, false, tz}, &by_length);
    copied = with.entries_copied.load() - copied_before;
    EXPECT_TRUE(report) << (report ? "" : report.error().describe());
    return report ? std::move(*report) : WatchtowerReportDto{};
  }

  void update(const std::string& title, vault_core::ItemPayload payload) {
    const auto& id = items.at(title);
    ASSERT_TRUE(handle().manager.edits().update_item(handle().keys, id, std::move(payload), version(id.to_string())));
  }

  std::map<std::string, base::Uuid> items;
  AuditState kept;
  std::uint64_t copied = 0;  // entries the last scan copied for its checks
};

struct Edit {
  std::string name;
  std::function<void(SecurityScanIncremental&)> apply;
  std::int32_t tz = 0;
};

std::vector<Edit> edits() {
  using T = SecurityScanIncremental;
  return {
      {"NoChange", [](T&) {}},
      {"OneOfAReusedPairGetsItsOwnPassword",
       [](T& t) { t.update("B", login("B", "fresh-password-B", "http://b.example/")); }},
      {"AnItemTakesAnotherItemsPassword", [](T& t) { t.update("D", login("D", "shared-password-1")); }},
      {"AWeakPasswordBecomesStrong", [](T& t) { t.update("C", login("C", "unique-password-D")); }},
      {"ATitleChangesTheMessages", [](T& t) { t.update("A", login("Renamed", "shared-password-1")); }},
      {"AnInsecureSiteBecomesSecureAndReused",
       [](T& t) { t.update("B", login("B", "shared-password-1", "https://b.example/")); }},
      {"AReusedItemIsTrashed",
       [](T& t) { ASSERT_TRUE(t.handle().manager.edits().trash_item(t.handle().keys, t.items.at("A"))); }},
      {"AReusedItemIsPurged",
       [](T& t) {
         ASSERT_TRUE(t.handle().manager.edits().trash_item(t.handle().keys, t.items.at("D")));
         ASSERT_TRUE(t.handle().manager.edits().purge_item(t.handle().keys, t.items.at("D")));
       }},
      {"AProjectSecretTurnsWeak", [](T& t) { t.update("P", project("P", "tiny")); }},
      {"ALoginTakesAProjectSecret", [](T& t) { t.update("C", login("C", "tiny")); }},
      {"AnItemIsAddedWithAReusedPassword",
       [](T& t) {
         ASSERT_TRUE(t.handle().manager.edits().create_item(t.handle().keys, login("E", "shared-password-1")));
       }},
      {"ACardExpires", [](T& t) { t.update("K", card("K", 12, 2025)); }},
      {"AnotherTimeZone", [](T&) {}, -600},
      {"SeveralEditsAtOnce",
       [](T& t) {
         t.update("B", login("B", "tiny"));
         t.update("C", login("C", "another-long-one"));
       }},
  };
}

TEST_F(SecurityScanIncremental, AfterEachEditTheKeptScanEqualsAScanFromNothing) {
  const WatchtowerReportDto first = scan_with(kept);
  AuditState fresh_before;
  ASSERT_EQ(first, scan_with(fresh_before));
  ASSERT_FALSE(first.findings.empty());
  WatchtowerReportDto previous = first;
  for (const Edit& edit : edits()) {
    SCOPED_TRACE(edit.name);
    edit.apply(*this);
    WatchtowerReportDto incremental = scan_with(kept, edit.tz);
    // Kept entries and those just read alike are the cache's own, lent to the checks: even a project's copies.
    EXPECT_EQ(copied, 0u);
    AuditState nothing_kept;
    EXPECT_EQ(incremental, scan_with(nothing_kept, edit.tz));
    // Each case changes what the report says, so a stale entry would show.
    if (edit.name != "NoChange") {
      EXPECT_NE(incremental.findings, previous.findings);
    }
    previous = std::move(incremental);
  }
}

TEST_F(SecurityScanIncremental, LockDropsTheKeptEntries) {
  auto& audit = audit_state();
  (void)scan_with(audit);
  ASSERT_FALSE(audit.take_scan_cache().items.empty());
  (void)scan_with(audit);
  ASSERT_TRUE(session::lock_all(state));
  EXPECT_TRUE(audit.take_scan_cache().items.empty());
}

std::atomic<int> ratings_made{0};
std::uint8_t counted_by_length(const base::SecretString& password) {
  ++ratings_made;
  return by_length(password);
}

// The entries go with the lock, the scores stay: the first scan after an
// unlock rates only the items that changed, and says what a scan from
// nothing says.
TEST_F(SecurityScanIncremental, AfterALockOnlyWhatChangedIsRatedAgain) {
  auto& audit = audit_state();
  ASSERT_TRUE(security_scan(state, audit, ScanRequest{now, false, 0}, &counted_by_length));
  ASSERT_GT(ratings_made.load(), 3);
  ASSERT_TRUE(session::lock_all(state));
  auto reopened = session::vault_folder_handle(folder("default"));
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(state.insert_session("default", session::Session{std::move(*reopened), handle().keys.clone()}));
  update("C", login("C", "another-long-one"));
  ratings_made = 0;
  auto report = security_scan(state, audit, ScanRequest{now, false, 0}, &counted_by_length);
  ASSERT_TRUE(report) << report.error().describe();
  EXPECT_EQ(ratings_made.load(), 1);
  AuditState nothing_kept;
  EXPECT_EQ(*report, scan_with(nothing_kept));
}

// What the cache keeps for the whole unlock stands for each password by its
// score and its trace, never by its text; equal passwords share a trace,
// under a key of the cache's own rather than a digest anyone could make.
TEST_F(SecurityScanIncremental, TheKeptEntriesHoldNoPasswordText) {
  (void)scan_with(kept);
  ScanCache cache = kept.take_scan_cache();
  ASSERT_EQ(cache.items.size(), items.size());
  EXPECT_EQ(cache.trace_key.size(), 32u);
  std::map<std::string, watchtower_core::checks::PasswordTrace> traces;
  for (const auto& [title, id] : items) {
    SCOPED_TRACE(title);
    const auto& entries = cache.items.at(id).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].password);
    if (title == "K") {
      EXPECT_FALSE(entries[0].password_trace);  // a card has no password
      continue;
    }
    ASSERT_TRUE(entries[0].password_trace);
    EXPECT_TRUE(entries[0].strength);
    traces[title] = *entries[0].password_trace;
  }
  EXPECT_EQ(traces.at("A"), traces.at("B"));
  EXPECT_NE(traces.at("A").digest, traces.at("D").digest);
  EXPECT_EQ(traces.at("C").code_points, 5u);
  const std::string_view shared = "shared-password-1";
  EXPECT_NE(traces.at("A").digest,
            crypto_core::sha256(std::span(reinterpret_cast<const std::uint8_t*>(shared.data()), shared.size())));
  // A cache made from nothing (none kept in memory, nor in the file the
  // first scan wrote) has another key: its traces say nothing of these.
  kept.clear_scan_cache();
  std::filesystem::remove(handle().manager.root() / "kept" / "scan.enc");
  (void)scan_with(kept);
  EXPECT_NE(kept.take_scan_cache().items.at(items.at("A")).entries[0].password_trace, traces.at("A"));
}

TEST_F(SecurityScanIncremental, AHandBackAfterALockIsDropped) {
  (void)scan_with(kept);
  ScanCache taken = kept.take_scan_cache();
  ASSERT_FALSE(taken.items.empty());
  kept.clear_scan_cache();
  kept.keep_scan_cache(std::move(taken));
  EXPECT_TRUE(kept.take_scan_cache().items.empty());
}

// The passwords are rated with the sessions free: a call that needs a
// session while the estimator runs (a fill, a search) is answered at once.
TEST_F(SecurityScanIncremental, PasswordsAreRatedWithTheSessionsFree) {
  std::once_flag first;
  std::optional<bool> answered_during;
  // Kept beyond the scan: a call held up by the scan ends after it.
  std::future<CoreResult<int>> call;
  const watchtower_core::checks::StrengthEstimator waits_for_a_call = [&](const base::SecretString& password) {
    std::call_once(first, [&] {
      call = std::async(std::launch::async, [&] {
        return state.with_session_or_active(std::nullopt,
                                            [](session::Session&) { return vault_core::VaultResult<int>(1); });
      });
      answered_during = call.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    return by_length(password);
  };
  auto report = security_scan(state, kept, ScanRequest{now, false, 0}, waits_for_a_call);
  ASSERT_TRUE(report) << report.error().describe();
  ASSERT_TRUE(answered_during.has_value());
  EXPECT_TRUE(*answered_during);
  AuditState fresh;
  EXPECT_EQ(*report, scan_with(fresh));
}

// A vault larger than one part of the read (the sessions lock is let go
// between parts) is scanned whole: every item's weak password is found once.
TEST_F(SecurityScanIncremental, AVaultReadInSeveralPartsIsScannedWhole) {
  std::set<std::string> weak;
  for (int i = 0; i < 300; ++i) {
    auto record =
        handle().manager.edits().create_item(handle().keys, login("W" + std::to_string(i), "w-" + std::to_string(i)));
    ASSERT_TRUE(record);
    weak.insert(record->id.to_string());
  }
  std::vector<std::string> found_weak;
  const auto report = scan_with(kept);
  for (const auto& finding : report.findings)
    if (finding.kind == "weak_password" && weak.contains(finding.item_id)) found_weak.push_back(finding.item_id);
  EXPECT_EQ(found_weak.size(), weak.size());
  EXPECT_EQ(std::set<std::string>(found_weak.begin(), found_weak.end()), weak);
  AuditState fresh;
  EXPECT_EQ(report, scan_with(fresh));
}

}  // namespace security_scan_incremental_test
}  // namespace safecore::api::watchtower
