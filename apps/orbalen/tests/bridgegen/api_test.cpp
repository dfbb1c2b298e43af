// The generated API against a core built from the same table: the content
// hashes agree, and calls come back decoded.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "generated/apps/orbalen/bridge/api/app.hpp"
#include "generated/apps/orbalen/bridge/generated/codec.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/app.hpp"
#include "generated/apps/orbalen/bridge/records/crypto.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace api_test {

namespace bridge = apps::orbalen::bridge;
using bridge::BridgeClient;
using bridge::CallErrorKind;
using bridge::Fallible;
using bridge::Future;
using safecore::bridge::Reader;
using safecore::bridge::Writer;

// Creates the application once per process and leaves it alive until exit, since Qt allows one
// instance at a time and the tests share it.
void ensure_application() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps referring to argc and argv for its whole life, so they are static and
  // outlast this function.
  static int argc = 1;
  static char name[] = "app_bridgegen_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

template <class T>
typename Future<T>::Result await(Future<T> future) {
  // Shared with the callback, so a reply after the timeout still finds a live slot.
  auto result = std::make_shared<std::optional<typename Future<T>::Result>>();
  future.then(nullptr, [result](typename Future<T>::Result value) { result->emplace(std::move(value)); });
  // qWaitFor processes events while it polls, for up to 10 seconds; a plain sleep would keep
  // replies from being delivered.
  if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000)) {
    return std::unexpected(bridge::CallError::make(CallErrorKind::State, "test: no reply in time"));
  }
  return std::move(**result);
}

class GeneratedApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_application();
    // Must come before init, which expects the library to be loaded already. The handle is never
    // closed, so the core stays loaded for later tests.
    ASSERT_NE(dlopen(BRIDGEGEN_CORE_PATH, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    // Succeeds only if the generated hash equals the one built into the core, so each test here
    // also checks that the two agree.
    auto ready = client_.init(BRIDGEGEN_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
  }

  // New for every test, because a client can be initialised only once.
  BridgeClient client_;
};

TEST_F(GeneratedApi, PingAtStartUpGetsTheCoresAnswer) {
  bridge::ZelviBridgeApiImpl api(client_);
  const auto pong = await(api.ping());
  ASSERT_TRUE(pong.has_value()) << pong.error().message();
  EXPECT_EQ(*pong, "orbalen-pong: startup");

  // The free function must send the same constant as the method above; neither takes a text from
  // the caller.
  const auto through_wrapper = await(bridge::api::app::ping(client_));
  ASSERT_TRUE(through_wrapper.has_value());
  EXPECT_EQ(*through_wrapper, "orbalen-pong: startup");
}

TEST_F(GeneratedApi, VersionInfoDecodesFiveTexts) {
  const auto info = await(bridge::api::app::version_info(client_));
  ASSERT_TRUE(info.has_value()) << info.error().message();
  for (const auto* text :
       {&info->core_version, &info->crypto_version, &info->vault_version, &info->sync_version, &info->audit_version}) {
    EXPECT_EQ(*text, "0.2.0");
  }
}

TEST_F(GeneratedApi, TheDefaultValueFunctionsAnswerThroughTheBridge) {
  // The UI never calls these; the test decodes them with the test-only decoders.
  const auto filter = await(client_.call<bridge::ItemFilter>(
      78, Fallible::No, [](Writer&) {},
      [](Reader& r) {
        // decode() fills an existing object, so a default one is made first.
        bridge::ItemFilter value;
        bridge::generated::decode(r, value);
        return value;
      }));
  ASSERT_TRUE(filter.has_value());
  // Compares the core's default filter with the C++ record's own initial values, so the two sets
  // of defaults cannot drift apart unnoticed.
  EXPECT_EQ(*filter, bridge::ItemFilter{});

  const auto options = await(client_.call<bridge::PasswordGeneratorOptions>(
      113, Fallible::No, [](Writer&) {},
      [](Reader& r) {
        bridge::PasswordGeneratorOptions value;
        bridge::generated::decode(r, value);
        return value;
      }));
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->length, 20U);
  EXPECT_TRUE(options->lowercase && options->uppercase && options->digits && options->symbols);
  EXPECT_FALSE(options->exclude_ambiguous);
  EXPECT_FALSE(options->custom_charset.has_value());
}

// Does not use the fixture, whose SetUp would initialise the client.
TEST(GeneratedApiWithoutInit, EveryCallFailsAtOnce) {
  ensure_application();
  BridgeClient client;
  bridge::ZelviBridgeApiImpl api(client);
  auto future = api.list_items();
  ASSERT_TRUE(future.is_ready());
  // The pointer is checked before it is followed in the next two lines.
  ASSERT_NE(future.peek(), nullptr);
  ASSERT_FALSE(future.peek()->has_value());
  EXPECT_EQ(future.peek()->error().kind(), CallErrorKind::State);
}

TEST(GeneratedApiReplies, AVersionConflictArrivesAsTheCoresError) {
  // Reply kind 1, VersionConflict (tag 6), stored 3, expected 4, no cause.
  const std::vector<std::uint8_t> reply = {1, 6, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0};
  auto decode = [](Reader& r) {
    bridge::ItemSummary summary;
    bridge::generated::decode(r, summary);
    return summary;
  };
  // Works on plain bytes, without a client or a loaded core. The summary decoder sets the result
  // type, but a reply of kind 1 takes the error path.
  const auto result = BridgeClient::decode_reply<bridge::ItemSummary>(reply, Fallible::Yes, decode);
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().kind(), CallErrorKind::Ffi);
  // get_if returns null if another error is held. The kind is asserted first, since ffi_error() is
  // dereferenced here.
  const auto* conflict = result.error().ffi_error()->get_if<bridge::FfiError_VersionConflict>();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->stored, 3U);
  EXPECT_EQ(conflict->expected, 4U);
}

}  // namespace api_test
