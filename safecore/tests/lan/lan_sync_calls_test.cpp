// The LAN calls of the sync API: the pairing control on both ends, two
// computers that pair by code and sync one vault both ways through the LAN
// server, the nearby-servers list, and following a paired computer that
// moved (but not an impostor announcing its fingerprint).
#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/lan_sync/wifi_handle.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/lan/lan_client_support.hpp"
#include "safecore/tests/sync_api_support.hpp"
#include "safecore/tests/sync_device_support.hpp"

namespace lan_sync_calls_test {

namespace api = safecore::api::sync;
namespace mdns = safecore::lan_sync::mdns;
using safecore::FfiError;
using sync_device_support::Device;

// Runs the LAN entry points of the sync API against a real server in the same process, reached
// through one process-wide server slot. LanPairingControl uses a test clock, so the expiry of the
// pairing window needs no waiting. The discovery cases pass a lambda as the source of peers, so
// the test decides what was heard on the network. In LanTwoComputers device a runs the server
// while b pairs with it and syncs through it. Both fixtures stop the server in their destructors,
// because the slot outlives a single test.
std::string text_of(const safecore::CoreFailure& failure) { return failure.describe(); }

// Dereferences ffi_error() without a check, so it is meant for failures known to carry an
// FfiError. The reference must not be used after the failure is gone.
const FfiError& ffi(const safecore::CoreFailure& failure) { return *failure.ffi_error(); }

class LanPairingControl : public sync_api_support::SyncVaultTest {
 protected:
  // Runs even when an ASSERT ended the test early. The base class is destroyed after this body, so
  // state is still there for the stop call.
  ~LanPairingControl() override { (void)api::stop_lan_sync_server(state, std::string("default")); }
  // Calling it again while a server runs opens the pairing window anew, which the tests rely on. A
  // failed start is recorded by the EXPECT and gives an empty info, so the test goes on to its own
  // checks.
  api::LanServerInfoDto start() {
    auto started = api::start_lan_sync_server(state, std::nullopt, std::nullopt, {&clock, {}});
    EXPECT_TRUE(started) << (started ? "" : text_of(started.error()));
    return started ? *started : api::LanServerInfoDto{};
  }
  // Needs a server in the slot, so start() has to come first. The text is returned by value and
  // can be used after the lock is released.
  std::string fingerprint() {
    auto slot = safecore::lan_sync::server::lan_server_slot().lock();
    return (**slot)->fingerprint();
  }
  // The running server reads this clock through the pointer given in start(). The destructor body
  // stops the server before the members are destroyed, so the clock outlives its use.
  base::testing::TestClock clock;
};

// With no server in the slot the calls still succeed: the window counts as closed, the device list
// is empty and a revocation reports that nothing was removed. Callers need not ask first whether a
// server runs.
TEST_F(LanPairingControl, WithoutAServerNothingHappens) {
  EXPECT_EQ(api::lan_pairing_open_now(), false);
  EXPECT_TRUE(api::close_lan_pairing_now());
  EXPECT_EQ(api::lan_paired_devices_now(), std::vector<api::LanDeviceDto>{});
  EXPECT_EQ(api::lan_revoke_device_now("0011223344556677"), false);
}

TEST_F(LanPairingControl, TheWindowOpensClosesAndExpiresAt301Seconds) {
  const auto started = start();
  EXPECT_EQ(api::lan_pairing_open_now(), true);
  ASSERT_TRUE(api::close_lan_pairing_now());
  EXPECT_EQ(api::lan_pairing_open_now(), false);
  const auto reopened = start();
  EXPECT_EQ(api::lan_pairing_open_now(), true);
  // The limit is inclusive: 300 seconds after the start the window is still open, and one second
  // more closes it.
  clock.advance(std::chrono::seconds(300));
  EXPECT_EQ(api::lan_pairing_open_now(), true);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(api::lan_pairing_open_now(), false);
  auto status = api::lan_sync_server_status(state);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->pairing_code, reopened.pairing_code);  // the old code still shows
  EXPECT_NE(started.port, 0);
}

// Pairs as two installations ten seconds apart, revokes the older one and checks that its token
// alone stops working.
TEST_F(LanPairingControl, DevicesNewestFirstAndARevokedOneIsRefused) {
  std::vector<std::string> tokens;
  for (int i = 0; i < 2; ++i) {
    // Each round uses the code from its own start. The fingerprint is read after that call,
    // because the slot is empty before the first round.
    const auto info = start();
    auto paired = api::lan_pair_by_code_now("127.0.0.1", info.port, fingerprint(), info.pairing_code);
    ASSERT_TRUE(paired) << text_of(paired.error());
    // The token is copied out, since paired ends with the round. tokens runs from oldest to
    // newest, the reverse of the device list below.
    tokens.emplace_back(paired->token.view());
    // Pairing by code was given just the fingerprint, so the certificate in the result is one the
    // client obtained during pairing. It has to be the server's own.
    EXPECT_EQ(paired->cert_der_b64, info.cert_der_b64);
    // A second installation: another client id.
    std::filesystem::remove(data() / "lan-client-id");
    // Keeps the two paired_at values apart; with equal times the strict comparison below would
    // fail.
    clock.advance(std::chrono::seconds(10));
  }
  auto devices = api::lan_paired_devices_now();
  ASSERT_TRUE(devices);
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_GT((*devices)[0].paired_at, (*devices)[1].paired_at);
  EXPECT_EQ((*devices)[0].paired_at % 1000, 0);
  EXPECT_EQ((*devices)[0].id.size(), 16u);

  // Another start must not forget the devices paired before it: both tokens are used against the
  // server as it stands after this call.
  const auto info = start();
  auto cert = base::base64_decode(info.cert_der_b64, base::Base64Form::standard_padded);
  ASSERT_TRUE(cert);
  safecore::lan_sync::client::LanClientStore older("127.0.0.1", info.port, *cert, base::SecretString(tokens[0]));
  // Shows that the token works before the revocation, so the refusal further down can only come
  // from the revocation.
  ASSERT_TRUE(older.list());
  // Index 1 is the older device, the one that holds tokens[0]. The second call with the same id
  // gives false, because the entry is already gone.
  EXPECT_EQ(api::lan_revoke_device_now((*devices)[1].id), true);
  EXPECT_EQ(api::lan_revoke_device_now((*devices)[1].id), false);
  auto refused = older.list();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().find("lan_unpaired") != std::string::npos) << refused.error().display();
  safecore::lan_sync::client::LanClientStore newer("127.0.0.1", info.port, *cert, base::SecretString(tokens[1]));
  EXPECT_TRUE(newer.list());
}

TEST_F(LanPairingControl, PairingCallsCheckTheirArgumentsAndConvertRefusals) {
  const auto info = start();
  // Gives the InvalidInput text, or a fixed text for a success or another kind of error. A wrong
  // outcome then shows as a readable mismatch instead of a null dereference.
  const auto invalid = [](const auto& result) {
    EXPECT_FALSE(result);
    const auto* e = result ? nullptr : ffi(result.error()).template get_if<FfiError::InvalidInput>();
    return e != nullptr ? e->text : std::string("not invalid input");
  };
  // Blanks alone count as empty, for the host here and for the fingerprint in the next call.
  EXPECT_EQ(invalid(api::lan_pair_by_code_now("   ", info.port, fingerprint(), info.pairing_code)),
            "host / fingerprint is empty");
  EXPECT_EQ(invalid(api::lan_pair_by_code_now("127.0.0.1", info.port, " ", info.pairing_code)),
            "host / fingerprint is empty");
  EXPECT_EQ(invalid(api::lan_pair_now(" ", info.port, info.cert_der_b64, info.pairing_code)), "host is empty");
  // The line break after the eighth character makes the text invalid: the certificate is decoded
  // strictly, so wrapped base64 is refused and not silently joined.
  EXPECT_EQ(invalid(api::lan_pair_now("127.0.0.1", info.port,
                                      info.cert_der_b64.substr(0, 8) + "\n" + info.cert_der_b64.substr(8),
                                      info.pairing_code)),
            "cert_der_b64 not base64");
  // Picks a code that surely differs: if the server drew 000000 itself, 111111 is sent instead.
  const std::string wrong = info.pairing_code.view() == "000000" ? "111111" : "000000";
  EXPECT_EQ(invalid(api::lan_pair_now("127.0.0.1", info.port, info.cert_der_b64, wrong)), "lan pairing rejected");
  // The right code still pairs after the wrong one above, so a single failed try does not use it
  // up.
  auto token = api::lan_pair_now("127.0.0.1", info.port, info.cert_der_b64, info.pairing_code);
  ASSERT_TRUE(token) << text_of(token.error());

  // Answers each request with 404, as a server that does not know the route for pairing by code
  // would.
  lan_client_support::StandIn old([](const safecore::lan_sync::server::LanRequest&) {
    return safecore::lan_sync::server::LanResponse::text(404, "no such route");
  });
  // The text checked below is English, so the language is switched both on this state and on the
  // process-wide one.
  state.reply_language().set_chinese(false);
  safecore::session::core_state().reply_language().set_chinese(false);
  auto too_old = api::lan_pair_by_code_now("127.0.0.1", old.port(), old.fingerprint(), "123456");
  // Put back before the first ASSERT, so that a failed check cannot leave the process-wide
  // language changed for later tests.
  safecore::session::core_state().reply_language().set_chinese(true);
  ASSERT_FALSE(too_old);
  const auto* unavailable = ffi(too_old.error()).get_if<FfiError::Unavailable>();
  ASSERT_NE(unavailable, nullptr);
  EXPECT_TRUE(unavailable->text.ends_with("or pair by scanning the QR code instead")) << unavailable->text;
}

TEST(LanDiscover, TheTimeoutIsClampedAndOurOwnServerLeftOut) {
  // Pairs of asked and browsed milliseconds. Values under 500 are raised to 500, 501 passes
  // unchanged and 60000 is cut to 15000.
  const std::pair<std::uint32_t, int> cases[] = {{0, 500}, {499, 500}, {500, 500}, {501, 501}, {60000, 15000}};
  for (const auto& [asked, browsed] : cases) {
    std::chrono::milliseconds seen{0};
    auto listed = api::lan_discover_with(
        [&](std::chrono::milliseconds timeout) {
          seen = timeout;
          return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>{};
        },
        asked);
    ASSERT_TRUE(listed);
    EXPECT_EQ(seen.count(), browsed) << asked;
  }

  lan_client_support::RunningServer own;
  // Upper case on purpose: our own server has to be recognised whatever the letter case of the
  // announced fingerprint.
  std::string upper = own.lan->fingerprint();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<mdns::DiscoveredPeer> heard{{"Me", "192.168.1.2", upper, 1}, {"Desk", "192.168.1.3", "ab", 2}};
  const auto discover = [&](std::chrono::milliseconds) {
    return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>(heard);
  };
  // The server runs but is not in the slot yet, so both peers are listed. What is left out depends
  // on the slot, not on which servers exist.
  auto without_server = api::lan_discover_with(discover, 0);
  ASSERT_TRUE(without_server);
  EXPECT_EQ(without_server->size(), 2u);
  {
    // The slot takes over ownership. The inner scope releases the lock before the next call, which
    // has to look into the slot itself.
    auto slot = safecore::lan_sync::server::lan_server_slot().lock();
    **slot = std::move(own.lan);
  }
  auto with_server = api::lan_discover_with(discover, 0);
  // Stopped before the checks, so that a failing ASSERT cannot leave this server in the slot for
  // the next test.
  safecore::lan_sync::server::stop_running_server();
  ASSERT_TRUE(with_server);
  ASSERT_EQ(with_server->size(), 1u);
  // LanPeerDto has the port before the fingerprint, while DiscoveredPeer has them the other way
  // round.
  EXPECT_EQ((*with_server)[0], (api::LanPeerDto{"Desk", "192.168.1.3", 2, "ab"}));

  auto failed = api::lan_discover_with(
      [](std::chrono::milliseconds) {
        return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>(
            std::unexpected(mdns::DiscoveryFailure{"lan_no_wifi", true}));
      },
      0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(ffi(failed.error()).get_if<FfiError::Unavailable>()->text, "lan discover: lan_no_wifi");
  // No Wi-Fi is the error's cause, whatever its words.
  EXPECT_EQ(ffi(failed.error()).cause(), base::ErrorCause::LanNoWifi);
}

// Surrounding blanks and letter case do not count, but length does: abcde differs from abcdef.
// When two peers carry the same fingerprint, as AA and aa do here, the first in the list is taken,
// so the host is h1.
TEST(LanPeerAddress, FingerprintMatchingRules) {
  EXPECT_FALSE(api::fingerprint_differs("  ABCdef \n", "abcdef"));
  EXPECT_TRUE(api::fingerprint_differs("abcde", "abcdef"));
  const std::vector<mdns::DiscoveredPeer> peers{{"a", "h1", "AA", 1}, {"b", "h2", "aa", 2}};
  EXPECT_EQ(api::find_peer_by_fingerprint(peers, "aA")->host, "h1");
  EXPECT_FALSE(api::find_peer_by_fingerprint(peers, "ab"));
}

// ---- Two computers over the LAN

class LanTwoComputers : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the server stops while device a and its
  // clock still exist.
  ~LanTwoComputers() override { (void)safecore::lan_sync::server::stop_running_server(); }
  // Starts the server for device a with that device's clock. A failed ASSERT here keeps the test
  // body from running, so the bodies can rely on info.
  void SetUp() override {
    auto started = api::start_lan_sync_server(a.state(), std::nullopt, std::string("default"), {&a.clock(), {}});
    ASSERT_TRUE(started) << text_of(started.error());
    info = *started;
  }
  // By default the peer source hears nobody, so a plain sync stays with the configured address.
  // The tests about a moved computer pass their own source.
  safecore::CoreResult<api::SyncLogDto> sync(Device& device, const mdns::PeerDiscovery& discover = nothing_discovered) {
    return api::sync_now_with_decisions(device.state(), std::string("default"), {}, discover);
  }
  // A file that cannot be read and one that does not exist both give nullopt.
  std::optional<api::SyncConfig> config_of(Device& device) {
    auto config = api::read_sync_config(device.vault() / "sync.config.json");
    return config && *config ? std::optional<api::SyncConfig>(**config) : std::nullopt;
  }
  static std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure> nothing_discovered(
      std::chrono::milliseconds) {
    return {};
  }

  // The order of these members matters: a is built from account, and b from a and account.
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device a{account};
  Device b{a, account};
  api::LanServerInfoDto info;
};

TEST_F(LanTwoComputers, PairByCodeAndSyncBothWays) {
  // The code is passed with a blank on each side, which must not stop the pairing.
  auto configured = api::configure_lan(b.state(),
                                       {"127.0.0.1", info.port, info.cert_der_b64,
                                        base::SecretString(" " + std::string(info.pairing_code.view()) + " ")},
                                       {});
  ASSERT_TRUE(configured) << text_of(configured.error());
  auto config = config_of(b);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->provider, "lan");
  EXPECT_EQ(config->lan_host, "127.0.0.1");
  EXPECT_EQ(config->lan_port, info.port);

  const std::string mail = b.create("Mail");
  auto up = sync(b);
  ASSERT_TRUE(up) << text_of(up.error());
  EXPECT_EQ(up->uploaded, 1u);
  // Device a was not configured by a call of its own here: starting the server in SetUp is enough
  // for it to sync. It gets the item through this sync, not at the moment b uploads it.
  auto down = sync(a);
  ASSERT_TRUE(down) << text_of(down.error());
  EXPECT_EQ(down->downloaded, 1u);
  EXPECT_EQ(a.item(mail).title.view(), "Mail");

  const std::string bank = a.create("Bank");
  ASSERT_TRUE(sync(a));
  auto back = sync(b);
  ASSERT_TRUE(back) << text_of(back.error());
  EXPECT_EQ(back->downloaded, 1u);
  EXPECT_EQ(b.item(bank).title.view(), "Bank");

  // A wrong code writes nothing; an unreachable port names the address.
  auto wrong =
      api::configure_lan(b.state(), {"127.0.0.1", info.port, info.cert_der_b64, base::SecretString("999999")}, {});
  ASSERT_FALSE(wrong);
  const std::uint16_t closed = lan_client_support::closed_port();
  auto unreachable = api::configure_lan(
      b.state(), {"127.0.0.1", closed, info.cert_der_b64, base::SecretString(std::string(info.pairing_code.view()))},
      {});
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(ffi(unreachable.error())
                  .get_if<FfiError::Unavailable>()
                  ->text.starts_with("lan unreachable 127.0.0.1:" + std::to_string(closed) + ": "));
  // Neither of the two failed calls may touch the configuration from the first pairing, so the
  // port is still the working one.
  EXPECT_EQ(config_of(b)->lan_port, info.port);
}

// Three browse results are tried in turn against a configured port where nobody answers: an
// impostor, the same dead address, and the real new address.
TEST_F(LanTwoComputers, SyncFollowsAMovedComputerButNotAnImpostor) {
  auto paired = api::lan_pair_now("127.0.0.1", info.port, info.cert_der_b64, info.pairing_code);
  ASSERT_TRUE(paired) << text_of(paired.error());
  // Pairing was done with the real server, but the configuration gets a port with no listener. To
  // b this looks like a paired computer that has moved.
  const std::uint16_t old_port = lan_client_support::closed_port();
  // Succeeds although nothing answers at that port, so storing a finished pairing does not depend
  // on reaching the server.
  ASSERT_TRUE(api::configure_lan_paired(b.state(), {"127.0.0.1", old_port, info.cert_der_b64, *paired}, {}));
  std::string fingerprint;
  {
    auto slot = safecore::lan_sync::server::lan_server_slot().lock();
    fingerprint = (**slot)->fingerprint();
  }
  // This item waits through the refused syncs and is the one counted as uploaded at the end.
  b.create("Mail");

  // An impostor announces the fingerprint from its own port: the pin refuses
  // it, and the configuration stays where it was.
  lan_client_support::RunningServer impostor;
  const auto at_impostor = [&](std::chrono::milliseconds) {
    return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>(
        std::vector<mdns::DiscoveredPeer>{{"Desk", "127.0.0.1", fingerprint, impostor.port()}});
  };
  auto refused = sync(b, at_impostor);
  ASSERT_FALSE(refused);
  EXPECT_NE(ffi(refused.error()).get_if<FfiError::Unavailable>(), nullptr);
  EXPECT_EQ(config_of(b)->lan_port, old_port);

  // Found at the same address: no rewrite, the first error stands.
  const auto where_it_was = [&](std::chrono::milliseconds) {
    return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>(
        std::vector<mdns::DiscoveredPeer>{{"Desk", "127.0.0.1", fingerprint, old_port}});
  };
  EXPECT_FALSE(sync(b, where_it_was));

  // The paired computer now answers on its new port.
  const auto moved = [&](std::chrono::milliseconds timeout) {
    // The search for a moved computer within a sync lasts three seconds.
    EXPECT_EQ(timeout, std::chrono::seconds(3));
    // The match must go by fingerprint in any letter case, and not by position: an unrelated peer
    // comes first in the list.
    std::string upper = fingerprint;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return std::expected<std::vector<mdns::DiscoveredPeer>, mdns::DiscoveryFailure>(
        std::vector<mdns::DiscoveredPeer>{{"Other", "127.0.0.1", "00", 9}, {"Desk", "127.0.0.1", upper, info.port}});
  };
  auto followed = sync(b, moved);
  ASSERT_TRUE(followed) << text_of(followed.error());
  // The sync that finds the new address also finishes its work there, so no second call is needed.
  EXPECT_EQ(followed->uploaded, 1u);
  EXPECT_EQ(config_of(b)->lan_port, info.port);

  // The address update call follows the same rules.
  EXPECT_EQ(api::lan_update_peer_address(b.state(), "127.0.0.1", info.port, fingerprint, std::nullopt), false);
  EXPECT_EQ(api::lan_update_peer_address(b.state(), "  ", 7, fingerprint, std::nullopt), false);
  EXPECT_EQ(api::lan_update_peer_address(b.state(), "127.0.0.1", 7, "00", std::nullopt), false);
  EXPECT_EQ(api::lan_update_peer_address(b.state(), "127.0.0.2", 7, " " + fingerprint + " ", std::nullopt), true);
  EXPECT_EQ(config_of(b)->lan_host, "127.0.0.2");
  EXPECT_EQ(config_of(b)->lan_port, 7);
}

}  // namespace lan_sync_calls_test
