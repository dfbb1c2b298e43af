// Joining a vault that another computer syncs to Dropbox, through the core's
// join with what the join page sends (the tokens of the sign-in, no folder),
// against a loopback stand-in of the Dropbox API. The sync page keeps the
// vault in "/Orbalen" unless the person clears the folder, so the join finds
// it in either place and keeps syncing there.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/tests/temp_dir.hpp"
#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/fake_dropbox.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"

namespace sync_join_dropbox_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;
using sync_join_support::FreshComputer;
using sync_join_support::ItemsSeen;

class JoinDropbox : public ::testing::TestWithParam<std::optional<std::string>> {
 protected:
  void SetUp() override {
    safecore::net::CloudEndpoints endpoints;
    endpoints.dropbox_api = server.origin();
    endpoints.dropbox_content = server.origin();
    endpoints.ca_file = server.certificates().ca_file.string();
    safecore::net::set_cloud_endpoints(endpoints);
  }
  void TearDown() override { safecore::net::set_cloud_endpoints(saved); }

  base::testing::TempDir folder{"orbalen-join-dropbox"};
  fake_dropbox::FakeDropbox dropbox;
  net_stand_in::Server server{folder.path(), [this](const net_stand_in::Request& in) { return dropbox.handle(in); }};
  safecore::net::CloudEndpoints saved = safecore::net::cloud_endpoints();
  safecore::test::TestAccount account = safecore::test::shared_account();
};

TEST_P(JoinDropbox, AFreshComputerJoinsWithTheTokensOfTheSignInAlone) {
  const std::optional<std::string>& app_folder = GetParam();
  Device other(account);
  auto configured =
      sync::configure_dropbox_tokens(other.state(), {base::SecretString(dropbox.valid_token), {}}, app_folder, {});
  ASSERT_TRUE(configured) << configured.error().describe();
  other.create("Mail");
  other.create("Bank");
  auto first = sync::sync_now_with_decisions(other.state(), std::nullopt, {});
  ASSERT_TRUE(first) << first.error().describe();

  sync::WireJoinArguments wire;
  wire.provider = "dropbox";
  sync::SyncSecrets secrets;
  secrets.dropbox_token = base::SecretString(dropbox.valid_token);
  auto request = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                              base::SecretString(safecore::test::test_password), {}, {});
  ASSERT_TRUE(request) << request.error().display();
  FreshComputer fresh;
  auto joined = fresh.join(std::move(*request));
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_TRUE(joined->complete);
  EXPECT_EQ(joined->vault_id, other.vault_uuid().to_string());
  EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), (ItemsSeen{{"Bank", {}}, {"Mail", {}}}));
  auto kept = sync::read_sync_config(fs::path(joined->vault_dir) / sync::sync_config_file_name);
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->dropbox_app_folder, app_folder);

  // Both computers go on syncing in the same folder.
  other.create("Added on the first computer");
  ASSERT_TRUE(sync::sync_now_with_decisions(other.state(), std::nullopt, {}));
  auto next = sync::sync_now_with_decisions(fresh.state(), std::nullopt, {});
  ASSERT_TRUE(next) << next.error().describe();
  EXPECT_EQ(next->downloaded, 1u);
  EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()),
            (ItemsSeen{{"Added on the first computer", {}}, {"Bank", {}}, {"Mail", {}}}));
}

INSTANTIATE_TEST_SUITE_P(SyncPageFolders, JoinDropbox,
                         ::testing::Values(std::optional<std::string>(std::string(sync::default_dropbox_app_folder)),
                                           std::optional<std::string>()),
                         [](const auto& param_info) {
                           return std::string(param_info.param ? "Default" : "AccountRoot");
                         });

}  // namespace sync_join_dropbox_test
