// Two cores of one account: this process is the locked desktop that relays
// an AI client's read, the core driver (a process of its own) is the
// approving device that opens the sealed request and answers it with the
// item. The relay stand-in carries the bytes between them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/encoding.hpp"
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/relay/desktop.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/driver/fixture_items.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"
#include "safecore/tests/relay/support/relay_stand_in.hpp"

namespace relay_two_cores_test {

namespace fs = std::filesystem;
namespace relay = safecore::relay;
namespace support = relay_test_support;
using namespace std::chrono_literals;

constexpr std::string_view password = "correct horse battery staple";

template <class Check>
bool eventually(Check&& check) {
  for (int i = 0; i < 1500; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RelayTwoCores, OneCoreRelaysAndTheOtherAnswers) {
  safecore::test::TempDir dir("orbalen-relay-two");
  safecore::test::TempDir certificates_dir("orbalen-relay-two-ca");
  const auto certificates = test_support::make_test_certificates(certificates_dir.path());
  relay_stand_in::RelayStandIn stand_in(certificates);
  stand_in.set_hold_limit(100ms);
  stand_in.set_peers(R"({"peers":[{"device_id":"phone-1","pubkey":")" + support::phone_public() +
                     R"(","app_version":"1.4.0"}]})");
  safecore::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());

  // The approving device: its own data folder, created and seeded by it.
  safecore::test::ScopedEnv phone_data("ORBALEN_DATA_DIR", (dir / "phone").c_str());
  safecore::test::DriverProcess phone;
  phone.send_line(std::string(password));
  ASSERT_TRUE(phone.read_line().starts_with("ready "));
  phone.seed();

  // This desktop: the same account and vault, copied over, then locked.
  fs::copy(dir / "phone", dir / "desktop", fs::copy_options::recursive);
  safecore::test::ScopedEnv desktop_data("ORBALEN_DATA_DIR", (dir / "desktop").c_str());
  auto& core = safecore::session::core_state();
  auto unlocked = safecore::account_store::unlock_account(dir / "desktop" / "orbalen", password);
  ASSERT_TRUE(unlocked.has_value());
  ASSERT_TRUE(safecore::session::open_vaults_after_unlock(core, std::move(*unlocked), "default").has_value());
  auto auth_key = safecore::api::relay::relay_auth_key();
  ASSERT_TRUE(auth_key.has_value());
  ASSERT_TRUE(safecore::session::lock_all(core).has_value());

  const std::string id = safecore::api::relay::relay_desktop_ask("GitHub", "password", "agent");
  static const relay::RelayServices* services = nullptr;
  services = new relay::RelayServices{
      core, relay::registry(), {}, relay::RelayTiming{20s, 1s, 5s, 20ms, 20ms}, certificates.ca_file};
  relay::start_desktop(*services, relay::RelayConnection{stand_in.origin(), base::SecretString("token"),
                                                         base::SecretString(support::desktop_secret), *auth_key, id});
  ASSERT_TRUE(eventually([&] { return stand_in.published().contains(id); }));
  EXPECT_EQ(safecore::api::relay::relay_request_status(id).status, "pending");

  const std::string envelope = stand_in.published().at(id).at("phone-1");
  phone.send_line("relay-answer " + std::string(support::phone_secret) + " " + std::string(auth_key->view()) + " " +
                  envelope);
  const std::string answered = phone.read_line();
  ASSERT_TRUE(answered.starts_with("answer ")) << answered;
  stand_in.post_answer(id, answered.substr(7));

  ASSERT_TRUE(eventually([&] { return safecore::api::relay::relay_request_status(id).status == "item"; }));
  const auto status = safecore::api::relay::relay_request_status(id);
  ASSERT_TRUE(status.value.has_value());
  EXPECT_NE(status.value->view().find(safecore::test::driver::github_password), std::string_view::npos);
  EXPECT_NE(status.value->view().find("\"title\":\"GitHub\""), std::string_view::npos);
  EXPECT_EQ(safecore::api::relay::relay_desktop_status(id)->state, "answered");
  EXPECT_EQ(phone.finish(), 0);
}

}  // namespace relay_two_cores_test
