// The browser-extension fill queue over the scripted bridge fake: the item,
// address and field in wire order (an absent field stays absent), the
// core's answer passed on, and a core failure passed on as its text form.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace apps::orbalen::services {
namespace ffi_autofill_bridge_service_test {

namespace core = app_core::services;
using bridge::CallError;
using Queued = std::tuple<std::string, std::string, std::optional<std::string>>;

using apps::orbalen::testing::settled;

// GoogleTest builds a fresh fixture for each test, so every test starts with an empty call record
// and calls().at(0) is its own first call. service_ is constructed from api_, so api_ has to stay
// declared above it.
class AutofillBridge : public ::testing::Test {
 protected:
  void SetUp() override { bridge::testing::ensure_application(); }
  bridge::FakeZelviBridgeApi api_;
  FfiAutofillBridgeService service_{api_};
};

TEST_F(AutofillBridge, QueuesTheItemAddressAndFieldInWireOrderAndPassesTheAnswerOn) {
  // One scripted answer serves both calls below; it does not have to be set again for the second.
  api_.script.enqueue_autofill.returns(std::string("queued"));
  EXPECT_EQ(*settled(service_.enqueue_autofill("item-1", "https://example.com/login")), "queued");
  EXPECT_EQ(*settled(service_.enqueue_autofill("item-2", "https://mail.example.org", "password")), "queued");

  ASSERT_EQ(api_.script.enqueue_autofill.calls().size(), 2u);
  // The call without a field is recorded with nullopt and not with an empty string, so the core
  // can tell "no field named" from a field whose name is empty.
  EXPECT_EQ(api_.script.enqueue_autofill.calls().at(0), (Queued{"item-1", "https://example.com/login", std::nullopt}));
  EXPECT_EQ(api_.script.enqueue_autofill.calls().at(1), (Queued{"item-2", "https://mail.example.org", "password"}));
}

TEST_F(AutofillBridge, AnEmptyAnswerIsStillAnAnswer) {
  api_.script.enqueue_autofill.returns(std::string());
  // Comparing with an engaged optional keeps "" apart from nullopt, which is what the default
  // service gives in the last test.
  EXPECT_EQ(*settled(service_.enqueue_autofill("item-1", "https://example.com")), std::optional<std::string>(""));
}

TEST_F(AutofillBridge, ACoreFailurePassesOnAsItsTextForm) {
  api_.script.enqueue_autofill.fails(CallError::ffi(bridge::FfiError_NotUnlocked{}));
  auto queued = settled(service_.enqueue_autofill("item-1", "https://example.com"));
  // Stops the test before error() is read from a result that holds none.
  ASSERT_FALSE(queued.has_value());
  EXPECT_EQ(queued.error().message, "FfiError.notUnlocked()");
}

TEST_F(AutofillBridge, SiteMatchesAreASetAndAFailureIsNone) {
  bridge::ItemSummary first;
  first.id = "item-1";
  bridge::ItemSummary second;
  second.id = "item-2";
  // The first item is listed twice on purpose: three summaries must come out as two ids.
  api_.script.find_items_for_url.returns(std::vector<bridge::ItemSummary>{first, second, first});
  EXPECT_EQ(*settled(service_.site_match_ids("example.com")), (std::set<std::string>{"item-1", "item-2"}));
  // No match gives an empty set, while the failure below gives nullopt, so a caller can tell
  // "nothing fits this site" from "the core could not be asked".
  api_.script.find_items_for_url.returns(std::vector<bridge::ItemSummary>{});
  EXPECT_EQ(*settled(service_.site_match_ids("nothing.example")), std::set<std::string>());
  // Unlike enqueue_autofill, this lookup does not pass the failure on as an error: the task still
  // succeeds, and its value is nullopt.
  api_.script.find_items_for_url.fails(CallError::ffi(bridge::FfiError_NotUnlocked{}));
  EXPECT_EQ(*settled(service_.site_match_ids("example.com")), std::nullopt);
  EXPECT_EQ(api_.script.find_items_for_url.calls().at(0), std::tuple<std::string>("example.com"));
}

TEST_F(AutofillBridge, TheActiveTabOriginPassesTheBrowsersNameAndTheAnswer) {
  // The core's answer is itself optional; the service hands the origin on unchanged.
  api_.script.request_active_tab_origin.returns(std::optional<std::string>("https://mail.example.com"));
  EXPECT_EQ(*settled(service_.active_tab_origin("Firefox")), "https://mail.example.com");
  EXPECT_EQ(api_.script.request_active_tab_origin.calls().at(0),
            std::tuple<std::optional<std::string>>(std::optional<std::string>("Firefox")));
}

TEST_F(AutofillBridge, TheDefaultServiceAnswersNothing) {
  // The base class can be used without a bridge. Its tasks succeed with nullopt rather than fail,
  // so callers need no separate error path for it.
  core::AutofillBridgeService stub;
  EXPECT_EQ(*settled(stub.site_match_ids("example.com")), std::nullopt);
  EXPECT_EQ(*settled(stub.active_tab_origin("Firefox")), std::nullopt);
  EXPECT_EQ(*settled(stub.enqueue_autofill("item-1", "https://example.com")), std::nullopt);
}

}  // namespace ffi_autofill_bridge_service_test
}  // namespace apps::orbalen::services
