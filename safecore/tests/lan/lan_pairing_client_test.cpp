// The client end of pairing against the real LAN server and against
// stand-ins for older or broken servers, and the LAN client id file.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/encoding.hpp"
#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/lan_sync/client/lan_agent.hpp"
#include "safecore/lan_sync/client/pairing_client.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/spake2.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/lan/lan_client_support.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_pairing_client_test {

namespace client = safecore::lan_sync::client;
namespace server = safecore::lan_sync::server;
namespace lan = safecore::lan_sync;
using lan_client_support::RunningServer;
using lan_client_support::StandIn;
using safecore::FfiError;
using sync_core::SyncError;

std::string open_code(RunningServer& r) {
  auto code = r.lan->new_pairing_code();
  EXPECT_TRUE(code);
  return code ? std::string(code->view()) : std::string();
}

std::uint32_t failed_attempts(RunningServer& r) {
  return r.lan->state().pairing.with([](server::PairingWindow& w) { return w.failed_attempts; });
}

TEST(LanPairingClient, PairByCodeLearnsTheCertificateAndItsTokenWorks) {
  RunningServer r;
  const std::string code = open_code(r);
  std::string fingerprint = r.lan->fingerprint();
  for (char& c : fingerprint) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto paired = client::pair_by_code("127.0.0.1", r.port(), fingerprint, "  " + code + " \n");
  ASSERT_TRUE(paired) << paired.error().display();
  EXPECT_EQ(paired->certificate_der, r.lan->cert_der());
  EXPECT_EQ(paired->token.size(), 64u);
  EXPECT_TRUE(r.store(std::string(paired->token.view())).list());
  // The device registered with this installation's id and name.
  auto devices = r.lan->paired_devices();
  ASSERT_TRUE(devices);
  const auto id = client::lan_client_id();
  ASSERT_TRUE(id);
  EXPECT_TRUE(std::ranges::any_of(*devices, [&](const auto& d) { return d.device_id == *id; }));
}

TEST(LanPairingClient, PairWithCodeAndTheRefusals) {
  RunningServer r;
  const std::string code = open_code(r);
  auto wrong = client::pair_with_code("127.0.0.1", r.port(), r.lan->cert_der(), code == "000000" ? "111111" : "000000");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().is<SyncError::AuthFailed>()) << wrong.error().display();
  EXPECT_EQ(failed_attempts(r), 1u);
  EXPECT_EQ(safecore::api::sync::lan_pair_error("127.0.0.1", r.port(), wrong.error()).display(),
            FfiError(FfiError::InvalidInput{"lan pairing rejected"}).display());

  RunningServer other;
  auto mismatch = client::pair_with_code("127.0.0.1", r.port(), other.lan->cert_der(), code);
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().is<SyncError::Unavailable>());
  EXPECT_EQ(failed_attempts(r), 1u);  // the handshake failed before any request

  auto token = client::pair_with_code("127.0.0.1", r.port(), r.lan->cert_der(), code);
  ASSERT_TRUE(token) << token.error().display();
  EXPECT_TRUE(r.store(std::string(token->view())).list());

  const std::uint16_t port = lan_client_support::closed_port();
  auto unreachable = client::pair_with_code("127.0.0.1", port, r.lan->cert_der(), code);
  ASSERT_FALSE(unreachable);
  const FfiError converted = safecore::api::sync::lan_pair_error("127.0.0.1", port, unreachable.error());
  ASSERT_NE(converted.get_if<FfiError::Unavailable>(), nullptr);
  EXPECT_TRUE(converted.get_if<FfiError::Unavailable>()->text.starts_with(
      "lan unreachable 127.0.0.1:" + std::to_string(port) + ": "))
      << converted.display();
}

server::LanResponse json(std::string body) { return server::LanResponse::json(std::move(body)); }

TEST(LanPairingClient, AnOldServerGetsTheSingleStepPairOrTheOldVersionText) {
  std::string pair_body;
  StandIn old([&](const server::LanRequest& request) {
    if (request.path == "/pair") {
      pair_body = request.body;
      return json(R"({"token":"old-token","cert_der_b64":"ignored"})");
    }
    return server::LanResponse::text(404, "no such route");
  });
  auto token = client::pair_with_code("127.0.0.1", old.port(), old.cert_der, " 123456 ");
  ASSERT_TRUE(token) << token.error().display();
  EXPECT_EQ(token->view(), "old-token");
  EXPECT_EQ(pair_body, R"({"code":" 123456 "})");  // the code as given
  EXPECT_EQ(old.paths(), (std::vector<std::string>{"/pair2/start", "/pair"}));

  auto& language = safecore::session::core_state().reply_language();
  const bool before = language.chinese();
  const auto old_version_text = [&](bool chinese) {
    language.set_chinese(chinese);
    auto by_code = client::pair_by_code("127.0.0.1", old.port(), old.fingerprint(), "123456");
    EXPECT_FALSE(by_code);
    const auto* unavailable = by_code ? nullptr : by_code.error().get_if<SyncError::Unavailable>();
    return unavailable != nullptr ? unavailable->text : std::string("not unavailable");
  };
  EXPECT_EQ(old_version_text(true), "对方电脑上的奥柏伦版本较旧:请先在电脑上升级,或改用扫码配对");
  EXPECT_EQ(old_version_text(false),
            "Orbalen on the other computer is too old: update it there first, or pair by scanning the QR code "
            "instead");
  language.set_chinese(before);
}

// A server end that runs SPAKE2 side B and then answers the finish as told.
struct BrokenServer {
  std::string finish_reply;
  std::optional<lan::Spake2> spake;
  std::optional<base::SecretKey32> key;
  std::unique_ptr<StandIn> stand_in;
  std::string start_reply;  // when set, answers the start with it

  BrokenServer() {
    stand_in = std::make_unique<StandIn>([this](const server::LanRequest& request) { return answer(request); });
  }
  server::LanResponse answer(const server::LanRequest& request) {
    if (request.path == "/pair2/start") {
      if (!start_reply.empty()) return json(start_reply);
      const std::string code = "123456";
      spake.emplace(lan::Spake2Side::b,
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(code.data()), code.size()),
                    lan::spake2_identity_client, lan::spake2_identity_server);
      auto message =
          base::base64_decode(lan_test_support::member(request.body, "msg"), base::Base64Form::standard_padded);
      key.emplace(*spake->finish(*message));
      return json(R"({"pid":"p1","msg":")" + base::base64_encode(spake->message(), base::Base64Form::standard_padded) +
                  "\"}");
    }
    return json(finish_reply);
  }
  std::string confirm() const {
    return base::base64_encode(lan::pair_confirmation(*key, lan::confirm_label_server, stand_in->fingerprint()),
                               base::Base64Form::standard_padded);
  }
};

TEST(LanPairingClient, MalformedRepliesOfTheExchange) {
  const auto serialization_text = [](const auto& result) {
    EXPECT_FALSE(result);
    if (result) return std::string();
    const auto* s = result.error().template get_if<SyncError::Serialization>();
    return s != nullptr ? s->text : "not serialization: " + result.error().display();
  };
  BrokenServer b;
  const auto pair = [&] {
    return client::pair_by_code("127.0.0.1", b.stand_in->port(), b.stand_in->fingerprint(), "123456");
  };

  b.start_reply = R"({"msg":"AAAA"})";
  EXPECT_EQ(serialization_text(pair()), "pair2: no pid");
  b.start_reply = R"({"pid":"p","msg":"not base64!"})";
  EXPECT_EQ(serialization_text(pair()), "pair2: no msg");
  b.start_reply = R"({"pid":"p","msg":"QUFB"})";  // three bytes: no SPAKE2 message
  auto short_message = pair();
  ASSERT_FALSE(short_message);
  EXPECT_TRUE(short_message.error().is<SyncError::AuthFailed>());
  b.start_reply.clear();

  // The finish replies are built once the key exists.
  b.stand_in = std::make_unique<StandIn>([&](const server::LanRequest& request) {
    if (request.path == "/pair2/finish") return json(R"({"confirm":")" + b.confirm() + R"("})");
    return b.answer(request);
  });
  EXPECT_EQ(serialization_text(pair()), "pair2: no token");
  const FfiError no_token = safecore::api::sync::lan_pair_error("h", 1, pair().error());
  EXPECT_EQ(no_token.display(), FfiError(FfiError::Internal{"配对失败:serialization: pair2: no token"}).display());

  RunningServer other;
  const std::string other_cert = base::base64_encode(other.lan->cert_der(), base::Base64Form::standard_padded);
  b.stand_in = std::make_unique<StandIn>([&](const server::LanRequest& request) {
    if (request.path == "/pair2/finish")
      return json(R"({"confirm":")" + b.confirm() + R"(","token":"t","cert_der_b64":")" + other_cert + R"("})");
    return b.answer(request);
  });
  auto wrong_cert = pair();
  ASSERT_FALSE(wrong_cert);
  EXPECT_TRUE(wrong_cert.error().is<SyncError::AuthFailed>());

  b.stand_in = std::make_unique<StandIn>([&](const server::LanRequest& request) {
    if (request.path == "/pair2/finish") return json(R"({"confirm":"AAAA","token":"t"})");
    return b.answer(request);
  });
  auto bad_confirm = pair();
  ASSERT_FALSE(bad_confirm);
  EXPECT_TRUE(bad_confirm.error().is<SyncError::AuthFailed>());
}

TEST(LanPairingClient, TheClientIdFile) {
  base::testing::TempDir dir{"lan-client-id"};
  const auto file = dir.path() / "orbalen" / "lan-client-id";
  // Missing: created with its folder, 32 lower-case hex digits, no line end.
  auto created = client::lan_client_id_in(dir.path() / "orbalen");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->size(), 32u);
  EXPECT_EQ(lan_test_support::read_text(file), *created);
  EXPECT_EQ(client::lan_client_id_in(dir.path() / "orbalen"), created);

  lan_test_support::write_text(file, "  ABCDEF0123 \n");
  EXPECT_EQ(client::lan_client_id_in(dir.path() / "orbalen"), "ABCDEF0123");
  for (const std::string& bad : {std::string("xyz"), std::string(), std::string(65, 'a')}) {
    lan_test_support::write_text(file, bad);
    auto replaced = client::lan_client_id_in(dir.path() / "orbalen");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), 32u);
    EXPECT_EQ(lan_test_support::read_text(file), *replaced);
  }
  // Through the data directory's variable.
  base::testing::ScopedEnv data_dir{"ORBALEN_DATA_DIR", dir.path().c_str()};
  EXPECT_EQ(client::lan_client_id(), lan_test_support::read_text(file));
  // A folder that cannot be written: no id, and pairing goes on without one.
  lan_test_support::write_text(dir.path() / "blocked", "a file");
  EXPECT_EQ(client::lan_client_id_in(dir.path() / "blocked" / "orbalen"), std::nullopt);
}

}  // namespace lan_pairing_client_test
