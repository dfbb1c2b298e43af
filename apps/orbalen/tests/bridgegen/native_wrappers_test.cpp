// The UI's native-socket wrappers against a core built from the same table:
// each sends its arguments (the tab question its fixed wait) and decodes the
// core's answer.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "generated/apps/orbalen/bridge/api/native.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"

namespace native_wrappers_test {

namespace bridge = apps::orbalen::bridge;
namespace native = apps::orbalen::bridge::api::native;
using bridge::BridgeClient;
using bridge::Future;

void ensure_native_wrappers_application() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "app_bridgegen_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

template <class T>
typename Future<T>::Result answer_of(Future<T> future) {
  auto result = std::make_shared<std::optional<typename Future<T>::Result>>();
  future.then(nullptr, [result](typename Future<T>::Result value) { result->emplace(std::move(value)); });
  if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
    return std::unexpected(bridge::CallError::make(bridge::CallErrorKind::State, "test: no reply in time"));
  return std::move(**result);
}

class NativeWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_native_wrappers_application();
    ASSERT_NE(dlopen(BRIDGEGEN_CORE_PATH, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    auto ready = client_.init(BRIDGEGEN_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
  }

  BridgeClient client_;
};

TEST_F(NativeWrappers, OneShotFlagsAndEmptyQueuesAnswerFalseOrNone) {
  EXPECT_EQ(answer_of(native::take_external_mutation(client_)).value(), false);
  EXPECT_EQ(answer_of(native::take_popup_lock_request(client_)).value(), false);
  EXPECT_FALSE(answer_of(native::take_popup_clipboard(client_)).value().has_value());
  EXPECT_FALSE(answer_of(native::poll_pending_cli_confirm(client_)).value().has_value());
  EXPECT_EQ(answer_of(native::cli_confirm_waiting(client_, 1)).value(), false);
  EXPECT_TRUE(answer_of(native::list_ai_temp_grants(client_)).value().empty());
  EXPECT_TRUE(answer_of(native::resolve_cli_confirm(client_, 1, true)).has_value());
  EXPECT_TRUE(answer_of(native::resolve_cli_confirm_remember(client_, 1, true, true)).has_value());
  EXPECT_TRUE(answer_of(native::revoke_all_ai_temp_grants(client_)).has_value());
  EXPECT_TRUE(answer_of(native::set_cli_confirm_language(client_, false)).has_value());
  EXPECT_TRUE(answer_of(native::push_lock_state(client_, false)).has_value());
}

TEST_F(NativeWrappers, AutofillAnswersTheHostOrTheCoresError) {
  const auto queued = answer_of(native::enqueue_autofill(client_, "item-1", "https://Shop.Example/cart", "totp"));
  ASSERT_TRUE(queued.has_value()) << queued.error().message();
  EXPECT_EQ(*queued, "shop.example");

  const auto refused = answer_of(native::enqueue_autofill(client_, "item-1", "https://", std::nullopt));
  ASSERT_FALSE(refused.has_value());
  ASSERT_EQ(refused.error().kind(), bridge::CallErrorKind::Ffi);
  const auto* invalid = refused.error().ffi_error()->get_if<bridge::FfiError_InvalidInput>();
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->field0, "url has no parseable host");

  const auto bad_id = answer_of(native::revoke_ai_temp_grant(client_, "nope", "agent"));
  ASSERT_FALSE(bad_id.has_value());
  EXPECT_NE(bad_id.error().ffi_error()->get_if<bridge::FfiError_InvalidInput>(), nullptr);
}

TEST_F(NativeWrappers, TheTabQuestionWithoutAnExtensionAnswersNone) {
  const auto origin = answer_of(native::request_active_tab_origin(client_, std::string("chrome")));
  ASSERT_TRUE(origin.has_value()) << origin.error().message();
  EXPECT_FALSE(origin->has_value());
}

}  // namespace native_wrappers_test
