/*
 * Checks the generated bridge fake through the ZelviBridgeApi interface, as a service would use
 * it. A test first sets an answer in the slot of `fake.script` named after the method, then calls
 * the method, then reads the recorded arguments back from `calls()`. A slot with nothing set fails
 * the call with an error that names the method. The callbacks have run by the time `then` returns,
 * so no event loop is needed.
 */
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace apps::orbalen::bridge {
namespace fake_bridge_api_test {

TEST(FakeBridgeApi, AnUnscriptedMethodFailsWithTheNotScriptedError) {
  FakeZelviBridgeApi fake;
  ZelviBridgeApi& api = fake;
  std::optional<CallError> error;
  api.vault_item_count("v1").then(nullptr, [&](Future<std::uint32_t>::Result r) { error = r.error(); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, not_scripted("vault_item_count"));
  EXPECT_EQ(error->message(), "not scripted: vault_item_count");
  EXPECT_EQ(fake.script.vault_item_count.calls().size(), 1u);  // recorded all the same
}

TEST(FakeBridgeApi, ScriptedMethodsAnswerAndRecordTheArgumentsOfEachCall) {
  FakeZelviBridgeApi fake;
  ZelviBridgeApi& api = fake;
  // The answer is computed from the argument, so a count of 900 shows that "big" reached the
  // function.
  fake.script.vault_item_count.answer(
      [](const std::string& vault) { return Future<std::uint32_t>::ready(vault == "big" ? 900u : 3u); });
  fake.script.delete_item.returns();
  fake.script.unlock.fails(CallError::ffi(FfiError(FfiError_InvalidCredentials{})));

  std::uint32_t count = 0;
  api.vault_item_count("big").then(nullptr, [&](Future<std::uint32_t>::Result r) { count = r.value(); });
  // Nothing waits for this result, yet the call is recorded as counts[1].
  api.vault_item_count("small");
  bool deleted = false;
  api.delete_item("item-1", std::nullopt).then(nullptr, [&](Future<void>::Result r) { deleted = r.has_value(); });
  api.delete_item("item-2", std::string("v2"));
  std::string unlock_error;
  api.unlock(base::SecretString("correct horse")).then(nullptr, [&](Future<void>::Result r) {
    unlock_error = r.error().message();
  });

  EXPECT_EQ(count, 900u);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(unlock_error, "FfiError.invalidCredentials()");
  const auto& counts = fake.script.vault_item_count.calls();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(std::get<0>(counts[1]), "small");
  const auto& deletions = fake.script.delete_item.calls();
  ASSERT_EQ(deletions.size(), 2u);
  // Arguments are kept as a tuple in parameter order, and an absent optional stays absent.
  EXPECT_EQ(deletions[0], std::make_tuple(std::string("item-1"), std::optional<std::string>()));
  EXPECT_EQ(deletions[1], std::make_tuple(std::string("item-2"), std::optional<std::string>("v2")));
  ASSERT_EQ(fake.script.unlock.calls().size(), 1u);
  EXPECT_TRUE(std::get<0>(fake.script.unlock.calls()[0]).view() == "correct horse");
}

}  // namespace fake_bridge_api_test
}  // namespace apps::orbalen::bridge
