// Turning sync off, naming the provider, dropping the index anchor, the
// device id and the sync error conversion of the sync operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "crypto_core/error.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/tests/result_support.hpp"
#include "safecore/tests/sync_api_support.hpp"
#include "vault_core/error.hpp"

namespace sync_provider_state_test {

namespace sync = safecore::api::sync;
using safecore::FfiError;
using safecore::sync::SyncError;

// Shared by write_sync_files and the disable test, so a name added here is both written beforehand
// and expected to be gone afterwards. device_id is left out because it has to outlive turning sync
// off.
constexpr const char* sync_files[] = {"sync.config.json", "sync.manifest.local.json", "sync.secrets.enc",
                                      "sync.keyset.version.json", "sync.health.json"};

class ProviderState : public sync_api_support::SyncVaultTest {
 protected:
  // The config gets real JSON because current_provider parses it; the other four hold a bare "{}",
  // enough for tests that check whether a file exists. The loop skips the config so that "{}" does
  // not overwrite it.
  void write_sync_files() {
    safecore::test::write_text(vault() / "sync.config.json", R"({"provider":"lan_share","conflict_policy":"lww"})");
    for (const char* name : sync_files)
      if (std::string_view(name) != "sync.config.json") safecore::test::write_text(vault() / name, "{}");
  }
};

TEST_F(ProviderState, DisableSyncDeletesTheFiveFilesAndKeepsTheDeviceId) {
  // With no sync files present the call still has to succeed, so a missing file does not count as
  // a failure.
  ASSERT_TRUE(sync::disable_sync(state, std::nullopt));  // never synced: nothing to do
  write_sync_files();
  // Read before the second disable_sync, so that the comparison at the end is with the id from
  // before the deletion.
  const auto device = sync::vault_device_id(vault()).value();
  ASSERT_TRUE(sync::disable_sync(state, std::nullopt));
  for (const char* name : sync_files) EXPECT_FALSE(sync_api_support::exists(vault() / name)) << name;
  EXPECT_EQ(sync::vault_device_id(vault()).value(), device);
}

TEST_F(ProviderState, CurrentProviderAnswers) {
  // No config file is a successful answer holding an empty optional, not an error; value() would
  // fail the test on an error.
  EXPECT_EQ(sync::current_provider(state, std::nullopt).value(), std::nullopt);
  write_sync_files();
  EXPECT_EQ(sync::current_provider(state, std::nullopt).value(), std::optional<std::string>("lan_share"));
  // Valid JSON without a provider key is reported as Corrupted, which keeps a damaged config apart
  // from sync being off.
  safecore::test::write_text(vault() / "sync.config.json", "{}");
  EXPECT_TRUE(safecore::test::error_of(sync::current_provider(state, std::nullopt)).is<FfiError::Corrupted>());
  // A vault id that is no plain folder name never reaches outside the data folder.
  EXPECT_FALSE(sync::current_provider(state, std::string("../default")));
}

TEST_F(ProviderState, ResetRemoteIndexAnchorTwice) {
  write_sync_files();
  ASSERT_TRUE(sync::reset_remote_index_anchor(state, std::nullopt));
  // The first call has already removed the file, so this one shows that a reset can be repeated.
  ASSERT_TRUE(sync::reset_remote_index_anchor(state, std::nullopt));
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.manifest.local.json"));
  // The reset is narrower than disable_sync: the health record beside the anchor stays.
  EXPECT_TRUE(sync_api_support::exists(vault() / "sync.health.json"));
}

TEST_F(ProviderState, VaultDeviceIdReadsATrimmedUuidAndRefusesOtherText) {
  // The trailing newline is part of the test: the id must parse despite it and come back without
  // it.
  safecore::test::write_text(vault() / "device_id", "0b9a3f4e-51c4-4f3a-9d77-5e2d9a1c0b1e\n");
  EXPECT_EQ(sync::vault_device_id(vault()).value().to_string(), "0b9a3f4e-51c4-4f3a-9d77-5e2d9a1c0b1e");
  safecore::test::write_text(vault() / "device_id", "my laptop");
  auto refused = sync::vault_device_id(vault());
  // Fatal, because the next line calls error(), which needs a failed result.
  ASSERT_FALSE(refused);
  const auto* internal = refused.error().get_if<FfiError::Internal>();
  ASSERT_NE(internal, nullptr);
  EXPECT_TRUE(internal->text.starts_with("device id load failed: ")) << internal->text;
}

TEST(VaultErrorFromSync, EveryRow) {
  // Expected errors are compared with ==, so a row checks the carried text or number as well as
  // the kind.
  struct Row {
    SyncError error;
    FfiError expected;
  };
  // Some kinds change on the way: RateLimited "slow down" becomes Unavailable "rate_limited: slow
  // down", and a Decrypt failure becomes InvalidCredentials. Io is split by errno: ENOENT gives
  // NotFound, EEXIST gives AlreadyExists, and EACCES stays Io with the described text.
  const Row rows[] = {
      {SyncError::Unavailable{"offline"}, FfiError::Unavailable{"offline"}},
      {SyncError::RateLimited{"slow down"}, FfiError::Unavailable{"rate_limited: slow down"}},
      {SyncError::AuthFailed{}, FfiError::Unavailable{std::string(safecore::sync_auth_failed_text)}},
      {SyncError::RemoteNotFound{"v/keyset.bundle"}, FfiError::NotFound{}},
      {SyncError::RemoteIndexLost{41}, FfiError::RemoteIndexLost{41}},
      {SyncError::DataCorrupted{"bad"}, FfiError::Corrupted{"bad"}},
      {SyncError::UnsupportedManifestSchema{9}, FfiError::UnsupportedSchema{9}},
      {SyncError::VaultIdMismatch{}, FfiError::InvalidInput{"vault id mismatch"}},
      {SyncError::InvalidInput{"no url"}, FfiError::InvalidInput{"no url"}},
      {SyncError::Vault{vault_core::VaultError::migration_failed("x")}, FfiError::Internal{"migration failed: x"}},
      {SyncError::Crypto{crypto_core::CryptoError(crypto_core::CryptoError::Kind::Decrypt)},
       FfiError::InvalidCredentials{}},
      {SyncError::Io{base::IoError::from_errno(ENOENT, "open x")}, FfiError::NotFound{}},
      {SyncError::Io{base::IoError::from_errno(EEXIST, "create x")}, FfiError::AlreadyExists{}},
      {SyncError::Io{base::IoError::from_errno(EACCES, "open x")},
       FfiError::Io{base::IoError::from_errno(EACCES, "open x").describe()}},
      {SyncError::Serialization{"json"}, FfiError::Corrupted{"json"}},
  };
  for (const Row& row : rows) {
    // A new capture for each row, so the line count below belongs to that row's conversion alone.
    safecore::test::LogCapture log;
    EXPECT_EQ(sync::vault_error_from_sync(row.error), row.expected) << row.error.display();
    // FfiError::NotFound carries no path, so the conversion logs it; the other rows must log
    // nothing.
    const bool not_found = row.error.get_if<SyncError::RemoteNotFound>() != nullptr;
    EXPECT_EQ(log.lines().size(), not_found ? 1u : 0u) << row.error.display();
  }
  safecore::test::LogCapture log;
  sync::vault_error_from_sync(SyncError::RemoteNotFound{"v/keyset.bundle"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[Orbalen] sync remote not found: v/keyset.bundle"});
}

TEST(VaultErrorFromSync, ABundlePushFailureNamesTheProvider) {
  safecore::test::LogCapture log;
  sync::SyncConfig config;
  config.provider = "webdav";
  EXPECT_EQ(sync::map_bundle_push_error(config, SyncError::AuthFailed{}),
            FfiError::Unavailable{std::string(safecore::sync_auth_failed_text)});
  // The returned error does not say which provider failed; that name, taken from config.provider,
  // appears in the log line.
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[Orbalen] push account bundle to webdav failed: authentication failed"});
}

}  // namespace sync_provider_state_test
