// Locking and unlocking through the real core: what the security scan made
// of the vault is kept across the lock, sealed, and the first scan after the
// unlock reads and rates only the items whose files changed meanwhile, and
// says what a scan from nothing says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/kept_scan.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/result_support.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/store/paths.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace safecore::test {
namespace security_scan_across_lock_test {

namespace watchtower = api::watchtower;

constexpr std::int64_t now = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

std::atomic<int> ratings_made{0};
// Long passwords rate strong, short ones weak; each rating counted.
std::uint8_t counted_by_length(const base::SecretString& password) {
  ++ratings_made;
  return password.size() >= 12 ? 4 : 0;
}
// The version of counted_by_length's rules, which the sealed ratings name.
constexpr std::uint32_t counted_rules = 1;

class SecurityScanAcrossALock : public ::testing::Test, public DataDirFixture {
 protected:
  static constexpr int logins = 30;

  void SetUp() override {
    create();
    for (int i = 0; i < logins; ++i) {
      auto made = state.with_session("default", [&](session::Session& session) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Login " + std::to_string(i));
        vault_core::LoginBody body;
        // Three share a password: the reuse check runs over kept and read entries together.
        body.password = base::SecretString(i % 10 == 0 ? std::string("shared-long-password")
                                                       : "long-password-number-" + std::to_string(i));
        body.urls.push_back(vault_core::LoginUrl{vault_core::Text("https://site" + std::to_string(i) + ".example/"),
                                                 vault_core::UrlMatchMode::BaseDomain});
        payload.body = std::move(body);
        return session.manager.edits().create_item(session.keys, std::move(payload));
      });
      ASSERT_TRUE(made);
      ids.push_back(made->id);
    }
    root = value_of(
        state.with_session("default", [](session::Session& session) -> vault_core::VaultResult<std::filesystem::path> {
          return session.manager.root();
        }));
    auto cloned = state.with_session("default", [this](session::Session& session) -> vault_core::VaultResult<bool> {
      keys = std::make_unique<crypto_core::VaultKeys>(session.keys->clone());
      return true;
    });
    ASSERT_TRUE(cloned);
    // Files looked at within the file clock's tick of a write are read again after a lock.
    wait_until_settled();
  }
  void TearDown() override {
    if (restarted) restarted->stop_background_work();
    state.stop_background_work();
  }

  void wait_until_settled() { wait_until_item_files_settled(root); }
  void lock_and_unlock(const std::function<void()>& while_locked = nullptr) {
    ASSERT_TRUE(api::vault::lock_vault(state));
    if (while_locked) while_locked();
    ASSERT_TRUE(api::vault::unlock(state, base::SecretString(test_password), std::string("default")));
  }

  // What one scan read and rated.
  struct Scanned {
    std::uint64_t read = 0;
    int rated = 0;
    api::watchtower::WatchtowerReportDto report;
    std::uint64_t copied = 0;  // entries copied for the checks
  };
  Scanned scan(watchtower::AuditState& audit) {
    const std::uint64_t read_before = audit.items_read.load();
    const std::uint64_t copied_before = audit.entries_copied.load();
    ratings_made = 0;
    auto report = watchtower::security_scan(*core, audit, watchtower::ScanRequest{now, false, 0}, &counted_by_length,
                                            counted_rules);
    EXPECT_TRUE(report) << (report ? "" : report.error().describe());
    return {audit.items_read.load() - read_before, ratings_made.load(),
            report ? std::move(*report) : api::watchtower::WatchtowerReportDto{},
            audit.entries_copied.load() - copied_before};
  }
  // The same scan from nothing kept.
  api::watchtower::WatchtowerReportDto from_nothing() {
    watchtower::AuditState nothing_kept;
    // Nor what a lock wrote beside the vault's files.
    const auto kept_file = root / "kept" / "scan.enc";
    const auto aside = root / "kept" / "scan.enc.aside";
    const bool kept = std::filesystem::exists(kept_file);
    if (kept) std::filesystem::rename(kept_file, aside);
    auto report = scan(nothing_kept).report;
    if (kept) std::filesystem::rename(aside, kept_file);
    return report;
  }
  // Another program's handle on the vault's folder gives one login another password.
  void new_password_elsewhere(std::size_t at, std::string_view password) {
    auto other = session::vault_folder_handle(root);
    ASSERT_TRUE(other);
    auto payload = other->get_item(*keys, ids[at]);
    ASSERT_TRUE(payload);
    payload->body.get_if<vault_core::LoginBody>()->password = base::SecretString(password);
    ASSERT_TRUE(other->edits().update_item(*keys, ids[at], std::move(*payload), 1));
  }

  std::uint64_t index_count(vault_core::VaultResult<std::uint64_t> (vault_core::manager::ItemListing::*count)(
      const crypto_core::VaultKeys&) const) {
    return value_of(core->with_session(
        "default", [&](session::Session& session) { return (session.manager.listing().*count)(session.keys); }));
  }
  // The program ended (its lock) and started again: a process state of its
  // own unlocks the same data folder, which it finds as the last lock left
  // it, and the audit state holds nothing the ended program kept in memory.
  // With `warmed`, its index is warmed before anything else (in the others
  // nothing but the scans reads the vault).
  void restart(const std::function<void()>& while_ended = nullptr, bool warmed = false) {
    ASSERT_TRUE(api::vault::lock_vault(*core));
    auto& audit = watchtower::audit_state();
    (void)audit.take_sealed_scan("default");
    (void)audit.take_ratings();
    if (while_ended) while_ended();
    core = &start_again(restarted, warmed);
  }

  std::vector<base::Uuid> ids;
  std::filesystem::path root;
  std::unique_ptr<crypto_core::VaultKeys> keys;
  std::unique_ptr<session::CoreState> restarted;
  session::CoreState* core = &state;  // the program's state now: after a restart, the new one's
};

TEST_F(SecurityScanAcrossALock, NothingChangedNothingIsReadOrRatedAgain) {
  auto& audit = watchtower::audit_state();
  const Scanned first = scan(audit);
  ASSERT_EQ(first.read, std::uint64_t{logins});
  ASSERT_EQ(first.rated, logins - 2);  // the three sharing a password are rated once
  ASSERT_FALSE(first.report.findings.empty());

  lock_and_unlock();
  const Scanned after = scan(audit);
  EXPECT_EQ(after.read, 0u);
  EXPECT_EQ(after.rated, 0);
  // The checks ran over the kept entries themselves, lent and given back.
  EXPECT_EQ(after.copied, 0u);
  EXPECT_EQ(after.report, first.report);
  EXPECT_EQ(after.report, from_nothing());

  // Taken back once, and whole after the checks: the next lock keeps what this unlock's scans made.
  EXPECT_EQ(scan(audit).report, first.report);
  lock_and_unlock();
  const Scanned again = scan(audit);
  EXPECT_EQ(again.read, 0u);
  EXPECT_EQ(again.copied, 0u);
  EXPECT_EQ(again.report, first.report);
}

// One login given another password by another program while locked: only
// its files are new, so only it is read and rated.
TEST_F(SecurityScanAcrossALock, AnEditElsewhereWhileLockedIsAllThatIsReadAgain) {
  auto& audit = watchtower::audit_state();
  const Scanned first = scan(audit);
  ASSERT_EQ(first.read, std::uint64_t{logins});

  lock_and_unlock([&] { new_password_elsewhere(4, "weak"); });
  const Scanned after = scan(audit);
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after.rated, 1);
  EXPECT_NE(after.report.findings, first.report.findings);
  EXPECT_EQ(after.report, from_nothing());
}

// A file rewritten in place under the same entry (no version moves on, as
// when another program restores a copy): its new look alone has it read again.
TEST_F(SecurityScanAcrossALock, AFileRewrittenUnderTheSameEntryIsReadAgain) {
  auto& audit = watchtower::audit_state();
  ASSERT_EQ(scan(audit).read, std::uint64_t{logins});

  lock_and_unlock([&] {
    const auto file = vault_core::item_path(root, ids[7]);
    ASSERT_TRUE(std::filesystem::exists(file));
    std::string bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  });
  const Scanned after = scan(audit);
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after.rated, 0);  // its entry is as it was: the kept score stands
  EXPECT_EQ(after.report, from_nothing());
}

// The seal opens only under the vault's own keys.
TEST_F(SecurityScanAcrossALock, TheSealOpensOnlyUnderTheVaultsKeys) {
  watchtower::ScanCache cache;
  cache.trace_key.resize(32);
  cache.rating_rules = counted_rules;
  watchtower::CachedScanItem item;
  item.version = 1;
  item.files = vault_core::manager::ItemStamp{};
  item.entries.push_back(watchtower_core::checks::ScanItem{.kind = "login", .title = "Mail"});
  cache.items.emplace(ids[0], std::move(item));
  const auto sealed = watchtower::seal_scan_cache(cache, *keys);
  ASSERT_TRUE(sealed);
  const auto opened = watchtower::open_scan_cache(*sealed, *keys);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->from_before_a_lock);
  EXPECT_EQ(opened->rating_rules, counted_rules);
  ASSERT_EQ(opened->items.size(), 1u);
  EXPECT_EQ(opened->items.at(ids[0]).entries.at(0).title, "Mail");

  crypto_core::VaultKeys other = keys->clone();
  other.vmk.mutable_bytes()[0] ^= 1;
  EXPECT_FALSE(watchtower::open_scan_cache(*sealed, other));
}

// The program ended and started again: the first scan finds what the last
// lock wrote beside the vault's files, and reads and rates only the login
// changed while it was not running. A file that does not open under the
// vault's keys (damaged, cut short) is passed over: every item is read and
// rated, and the report is the one a scan from nothing makes.
TEST_F(SecurityScanAcrossALock, AStartAfterTheProgramEndedReadsAndRatesOnlyWhatChanged) {
  auto& audit = watchtower::audit_state();
  ASSERT_EQ(scan(audit).read, std::uint64_t{logins});
  const auto kept_file = root / "kept" / "scan.enc";
  restart(
      [&] {
        ASSERT_TRUE(std::filesystem::exists(kept_file));
        new_password_elsewhere(4, "weak");
        wait_until_settled();
      },
      true);
  const Scanned after = scan(audit);
  EXPECT_EQ(after.read, 1u);
  EXPECT_EQ(after.rated, 1);
  EXPECT_EQ(after.report, from_nothing());

  // Restarted again with nothing changed: none is read or rated.
  restart();
  const Scanned again = scan(audit);
  EXPECT_EQ(again.read, 0u);
  EXPECT_EQ(again.rated, 0);
  EXPECT_EQ(again.report, after.report);
  // Nothing of an item in clear: titles, addresses, passwords.
  {
    std::ifstream in(kept_file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const std::string clear : {"Login 7", "site7.example", "long-password-number-7", "shared-long-password"})
      EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
  }
  // Its looks at the files stand for the index's kept texts of the same
  // files: a deep search then neither compares a file again nor reads one.
  const auto found = items::search_items(*core, "Login 7", items::SearchDepth::content);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(index_count(&vault_core::manager::ItemListing::index_stamps_taken), 0u);
  EXPECT_EQ(index_count(&vault_core::manager::ItemListing::index_texts_read), 0u);

  // The breach check's scan reads every item again for its lookups, and
  // rates none whose entries the file held.
  TempDir served;
  test_support::HttpsStandIn server(served.path(), [](const test_support::StandInRequest&) {
    return test_support::StandInReply{200, ""};
  });
  watchtower_core::checks::breached::RangeServiceSettings settings;
  settings.base_url = server.origin() + "/range/";
  settings.ca_file = server.ca_file();
  audit.set_range_service(settings);
  ratings_made = 0;
  const std::uint64_t read_before = audit.items_read.load();
  ASSERT_TRUE(watchtower::security_scan(*core, audit, watchtower::ScanRequest{now, true, 0}, &counted_by_length,
                                        counted_rules));
  EXPECT_EQ(audit.items_read.load() - read_before, std::uint64_t{logins});
  EXPECT_EQ(ratings_made.load(), 0);
  audit.set_range_service({});
  // The entries it read again for its lookups left the cache as it was.
  EXPECT_EQ(scan(audit).read, 0u);

  // The same entries sealed under another vault's keys: not taken.
  {
    const auto sealed_here = vault_core::manager::read_kept_file(root, vault_core::manager::kept_scan_file_name);
    ASSERT_TRUE(sealed_here);
    const auto opened = watchtower::open_scan_cache(*sealed_here, *keys);
    ASSERT_TRUE(opened);
    crypto_core::VaultKeys other = keys->clone();
    other.vmk.mutable_bytes()[0] ^= 1;
    const auto elsewhere = watchtower::seal_scan_cache(*opened, other);
    ASSERT_TRUE(elsewhere);
    restart([&] {
      ASSERT_TRUE(vault_core::manager::write_kept_file(root, vault_core::manager::kept_scan_file_name, *elsewhere));
    });
    const Scanned whole = scan(audit);
    EXPECT_EQ(whole.read, std::uint64_t{logins});
    EXPECT_EQ(whole.rated, logins - 2);
    EXPECT_EQ(whole.report, after.report);
  }
  // Ratings kept under rules of another version (an earlier build's) are made again.
  restart();
  ratings_made = 0;
  ASSERT_TRUE(watchtower::security_scan(*core, audit, watchtower::ScanRequest{now, false, 0}, &counted_by_length,
                                        counted_rules + 1));
  EXPECT_EQ(ratings_made.load(), logins - 2);

  const std::vector<std::function<void(std::string&)>> spoilt = {
      [](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; },
      [](std::string& bytes) { bytes.resize(bytes.size() - 20); },
  };
  for (std::size_t i = 0; i < spoilt.size(); ++i) {
    SCOPED_TRACE(i);
    restart([&] {
      std::string bytes;
      {
        std::ifstream in(kept_file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
      }
      ASSERT_GT(bytes.size(), 100u);
      spoilt[i](bytes);
      std::ofstream(kept_file, std::ios::binary | std::ios::trunc) << bytes;
    });
    const Scanned whole = scan(audit);
    EXPECT_EQ(whole.read, std::uint64_t{logins});
    EXPECT_EQ(whole.rated, logins - 2);
    EXPECT_EQ(whole.report, after.report);
  }

  // The first scan of an unlock writes its file at once, before any lock:
  // a program ended without one (killed) leaves the next start that.
  std::string scanned;
  {
    std::ifstream in(kept_file, std::ios::binary);
    scanned.assign(std::istreambuf_iterator<char>(in), {});
  }
  restart([&] { std::ofstream(kept_file, std::ios::binary | std::ios::trunc) << scanned; });
  const Scanned kept = scan(audit);
  EXPECT_EQ(kept.read, 0u);
  EXPECT_EQ(kept.rated, 0);
  EXPECT_EQ(kept.report, after.report);
}

}  // namespace security_scan_across_lock_test
}  // namespace safecore::test
