// Biometric unlock over the scripted bridge fake and a scripted host end of
// the authenticator channel: every reply of "read" and of the core's unlock
// with the outcome and what is switched off, the capability with the key
// held, the renewal after a password unlock, both rollbacks of enable, the
// key's name per data folder, and the auto-lock hold during prompts.
#include "apps/orbalen/services/ffi_biometric_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QVariantMap>

#include "app_core/time/timers.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "base/tests/log_capture.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/biometric.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen::services {
namespace ffi_biometric_service_test {

using namespace std::chrono_literals;
namespace core = app_core::services;
using bridge::CallError;
using platform::desktop::ChannelEnd;
using platform::desktop::ChannelError;
using platform::desktop::ChannelReply;
using Result = core::BiometricUnlockResult;

// Runs the event loop until the task has settled or five seconds have passed. The outer optional
// is empty on a timeout and the inner Result holds the value or the error, which is why callers
// write ** to reach the value. Dereferencing an empty outer optional is undefined, so tests that
// expect trouble assert on it first.
template <class T>
std::optional<typename core::Task<T>::Result> settled(core::Task<T> task) {
  // The slot is shared with the callback, so a task that settles after the timeout still writes
  // into live memory and not into a finished stack frame.
  auto slot = std::make_shared<std::optional<typename core::Task<T>::Result>>();
  task.then(nullptr, [slot](typename core::Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, 5s);
  return std::move(*slot);
}

// Builds the map shape the host replies with; tests add "value" or "code" to it where a case needs
// them.
QVariantMap status(const char* text) { return QVariantMap{{"status", text}}; }

// The host end: one scripted reply per method, every call recorded.
struct ScriptedHost {
  // A method with no entry is answered with NotImplemented, so leaving one out is itself a way to
  // script the host. An entry can also hold a ChannelError, which stands for a call that throws.
  std::map<QString, ChannelReply> replies;
  std::vector<std::pair<QString, QVariantMap>> calls;
  // Runs parallel to calls, so a test that indexes both has to clear both. An entry is -1 when no
  // auto-lock service is attached.
  std::vector<int> holds_seen;  // the hold count at each call
  core::AutoLockService* auto_lock = nullptr;

  ChannelReply answer(const QString& method, const QVariant& arguments) {
    calls.emplace_back(method, arguments.toMap());
    // The count is sampled during the call because a hold taken for a prompt is released again by
    // the time the task has settled; afterwards only 0 would be seen. Recording comes before the
    // reply lookup, so unimplemented and throwing methods are counted too.
    holds_seen.push_back(auto_lock != nullptr ? auto_lock->hold_count() : -1);
    auto found = replies.find(method);
    if (found == replies.end()) return platform::desktop::NotImplemented{};
    return found->second;
  }
  // Names come in call order with repeats kept, so comparing the whole list also proves that no
  // extra call was made.
  std::vector<QString> methods() const {
    std::vector<QString> names;
    for (const auto& call : calls) names.push_back(call.first);
    return names;
  }
};

// Member order matters here: timers_ is built on clock_, auto_lock_ on timers_, and service_ on
// the fake, the hub and auto_lock_.
class Biometric : public ::testing::Test {
 protected:
  // The data folder variable is cleared first because the key's name depends on it; a value
  // inherited from the environment would break the tests that expect the plain default name.
  void SetUp() override {
    bridge::testing::ensure_application();
    ::unsetenv("ORBALEN_DATA_DIR");
    host_.auto_lock = &auto_lock_;
    // The handler captures the fixture, so whatever a test later puts into host_.replies takes
    // effect on the next call without registering again.
    hub_.set_handler(
        ChannelEnd::host, "cn.tamsell.orbalen.bio_keychain",
        [this](const QString& method, const QVariant& arguments) { return host_.answer(method, arguments); });
    // Both halves of switching off succeed by default, so a test scripts them only when it wants
    // one to fail. The null QVariant is a real reply, unlike a missing entry.
    api_.script.disable_biometric_unlock.returns();
    host_.replies["delete"] = QVariant();
  }
  // Whether biometric unlock was switched off: the core's envelope and the host's key.
  static bool switched_off(const bridge::FakeZelviBridgeApi& api, const ScriptedHost& host) {
    const auto methods = host.methods();
    const bool deleted = std::find(methods.begin(), methods.end(), "delete") != methods.end();
    // Both halves are required: the core's envelope dropped and the host's key deleted.
    return !api.script.disable_biometric_unlock.calls().empty() && deleted;
  }
  // Not the negation of switched_off: if only one of the two halves ran, both helpers return
  // false. Rows that expect nothing to be switched off therefore check this one as well.
  static bool touched_nothing(const bridge::FakeZelviBridgeApi& api, const ScriptedHost& host) {
    const auto methods = host.methods();
    return api.script.disable_biometric_unlock.calls().empty() &&
           std::find(methods.begin(), methods.end(), "delete") == methods.end();
  }

  bridge::FakeZelviBridgeApi api_;
  platform::desktop::ChannelHub hub_;
  ScriptedHost host_;
  base::testing::TestClock clock_;
  // The timers follow the test clock, which no test here advances, so real time spent waiting for
  // a task does not move the auto-lock along.
  app_core::time::testing::VirtualTimers timers_{clock_};
  // Neither callback does work: locking completes at once, and the second one reports no value.
  core::AutoLockService auto_lock_{
      [](core::LockReason) { return app_core::async::ready_future<core::ServiceError>(); },
      [] { return app_core::async::ready_future<std::optional<double>, core::ServiceError>(std::nullopt); }, timers_};
  FfiBiometricService service_{api_, hub_, &auto_lock_};
};

TEST_F(Biometric, EveryReadReplyGivesItsOutcomeAndSwitchesOffOnlyWhatNoLongerFits) {
  struct Case {
    const char* name;
    ChannelReply read;
    std::optional<bool> envelope;           // the core's answer to isBiometricEnabled
    std::optional<CallError> unlock_error;  // the core's unlock, when reached
    Result result;
    bool off;
  };
  const auto with_value = [](const char* value) {
    auto reply = status("ok");
    reply["value"] = value;
    return reply;
  };
  auto coded = status("error");
  // Two "error" replies that differ only in their code: -25293 counts as an invalidated key, while
  // 5 is a plain failure that leaves the setup alone.
  coded["code"] = -25293;
  auto other = status("error");
  other["code"] = 5;
  // In every row, off is true exactly when the result is Invalidated. Cancelling, an io error or a
  // dead channel may pass, so they must not cost the user the setup. "not_found" is decided by the
  // envelope: with it still held the answer is NoKeyHeld, which a later renewal can mend; without
  // it nothing is left to unlock with.
  const std::vector<Case> cases = {
      {"ok with value", with_value("ab12"), std::nullopt, std::nullopt, Result::Success, false},
      {"ok without value", status("ok"), std::nullopt, std::nullopt, Result::Invalidated, true},
      {"ok with empty value", with_value(""), std::nullopt, std::nullopt, Result::Invalidated, true},
      {"not_found, envelope held", status("not_found"), true, std::nullopt, Result::NoKeyHeld, false},
      {"not_found, no envelope", status("not_found"), false, std::nullopt, Result::Invalidated, true},
      {"canceled", status("canceled"), std::nullopt, std::nullopt, Result::Canceled, false},
      {"invalidated", status("invalidated"), std::nullopt, std::nullopt, Result::Invalidated, true},
      {"item invalidated code", coded, std::nullopt, std::nullopt, Result::Invalidated, true},
      {"other error code", other, std::nullopt, std::nullopt, Result::Failed, false},
      {"wrong key", with_value("ab12"), std::nullopt, CallError::ffi(bridge::FfiError_InvalidCredentials{}),
       Result::Invalidated, true},
      {"core io error", with_value("ab12"), std::nullopt, CallError::ffi(bridge::FfiError_Io{"disk"}), Result::Failed,
       false},
      {"reply is no map", QVariant(true), std::nullopt, std::nullopt, Result::Failed, false},
      {"channel throws", ChannelError{"E", "host gone"}, std::nullopt, std::nullopt, Result::Failed, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh fake and service per row keep the call counts at 0 or 1. The host is shared between
    // rows, so its record is cleared instead.
    bridge::FakeZelviBridgeApi api;
    FfiBiometricService service(api, hub_, &auto_lock_);
    host_.calls.clear();
    api.script.disable_biometric_unlock.returns();
    // Scripted only in the two "not_found" rows, the ones whose outcome depends on the envelope.
    if (row.envelope) api.script.is_biometric_enabled.returns(*row.envelope);
    // The core's unlock is scripted to succeed even in rows that should not reach it, so a stray
    // call shows up as a wrong count below.
    if (row.unlock_error)
      api.script.unlock_with_biometric.fails(*row.unlock_error);
    else
      api.script.unlock_with_biometric.returns();
    host_.replies["read"] = row.read;
    auto outcome = settled(service.unlock_detailed());
    // Checks both layers, settled in time and no error, before ** is used.
    ASSERT_TRUE(outcome && outcome->has_value());
    EXPECT_EQ(**outcome, row.result);
    EXPECT_EQ(switched_off(api, host_), row.off);
    if (!row.off) {
      EXPECT_TRUE(touched_nothing(api, host_));
    }
    // The core is asked only once the host has given a usable key. "wrong key" has an
    // unlock_error, so one call is expected; "canceled" has neither an error nor Success, so none
    // is.
    const bool reached_core = row.unlock_error || row.result == Result::Success;
    EXPECT_EQ(api.script.unlock_with_biometric.calls().size(), reached_core ? 1u : 0u);
  }
  // The key read is the one the reply carried, and the prompt is the default one.
  EXPECT_EQ(host_.calls.front().second.value("prompt").toString().toStdString(), "使用生物识别解锁 Orbalen");
  // No row, not even the one where the channel throws, may leave a hold behind, or the app would
  // no longer lock itself.
  EXPECT_EQ(auto_lock_.hold_count(), 0);
}

TEST_F(Biometric, TheUnlockSendsTheStoredKeyAndThePromptInTheUiLanguage) {
  // The last constructor argument is a callable that supplies the prompt texts. It gives the
  // default only: the second unlock below passes its own text, and that one wins.
  FfiBiometricService english(api_, hub_, &auto_lock_,
                              [] { return core::BiometricPromptTexts{"Unlock Orbalen with biometrics"}; });
  auto reply = status("ok");
  reply["value"] = "00ff";
  host_.replies["read"] = reply;
  api_.script.unlock_with_biometric.returns();
  ASSERT_EQ(**settled(english.unlock_detailed()), Result::Success);
  ASSERT_EQ(**settled(english.unlock_detailed(std::string("Approve the request"))), Result::Success);
  // Two unlocks make exactly two host calls, so unlocking goes straight to "read" without first
  // asking "available" or "has".
  ASSERT_EQ(host_.calls.size(), 2u);
  EXPECT_EQ(host_.calls[0].second.value("prompt").toString(), "Unlock Orbalen with biometrics");
  EXPECT_EQ(host_.calls[1].second.value("prompt").toString(), "Approve the request");
  EXPECT_EQ(host_.calls[0].second.value("name").toString(), "orbalen_biom_wrapper_default");
  // The key reaches the core as the very text the host returned; "00ff" is not turned into bytes
  // on the way. view() reads the text out of its secret wrapper.
  EXPECT_EQ(std::get<0>(api_.script.unlock_with_biometric.calls()[0]).view(), "00ff");
  EXPECT_EQ(host_.holds_seen, (std::vector<int>{0, 0}));  // unlocking holds nothing
}

TEST_F(Biometric, TheCapabilityReportsTheHostTheEnvelopeAndTheHeldKey) {
  struct Case {
    ChannelReply available;
    std::optional<bool> envelope;  // none: the core fails
    ChannelReply has;
    core::BiometricCapability expected;
  };
  // The first two flags follow the host's "available", the third the envelope and the fourth the
  // held key. A null reply, an error or an unimplemented method counts as false, and the task
  // itself still succeeds. The last row shows the answers are independent: the core fails, so only
  // the third flag drops while the held key is still reported.
  const std::vector<Case> cases = {
      {QVariant(true), true, QVariant(true), {true, true, true, true}},
      {QVariant(true), true, QVariant(false), {true, true, true, false}},
      {QVariant(), false, QVariant(), {false, false, false, false}},
      {ChannelError{"E", "down"}, std::nullopt, platform::desktop::NotImplemented{}, {false, false, false, false}},
      {QVariant(true), std::nullopt, QVariant(true), {true, true, false, true}},
  };
  for (const auto& row : cases) {
    host_.replies["available"] = row.available;
    host_.replies["has"] = row.has;
    if (row.envelope)
      api_.script.is_biometric_enabled.returns(*row.envelope);
    else
      api_.script.is_biometric_enabled.fails(CallError::ffi(bridge::FfiError_Io{"x"}));
    EXPECT_EQ(**settled(service_.capability()), row.expected);
  }
  // "has" asks by name alone: no prompt text goes with it.
  const auto& has = host_.calls.back();
  // The record grows over all rows, so back() is the final call of the last one: "has" is the last
  // thing capability() asks the host.
  EXPECT_EQ(has.first, "has");
  EXPECT_EQ(has.second.keys(), QStringList{"name"});
}

// Enabling takes two steps: the core makes the envelope and returns a key, then the host stores
// that key. If the second step does not succeed, an envelope would remain with no key to open it,
// so both sides are cleared and the result is false, not an error.
TEST_F(Biometric, EnableStoresTheCoreKeyAndRollsBackWhenTheHostDoesNot) {
  struct Case {
    const char* name;
    ChannelReply write;
    bool result;
    bool rolled_back;
  };
  auto canceled = status("canceled");
  canceled["code"] = 2;
  const std::vector<Case> cases = {
      {"ok", status("ok"), true, false},
      {"canceled", canceled, false, true},
      {"write throws", ChannelError{"E", "host crashed"}, false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    bridge::FakeZelviBridgeApi api;
    FfiBiometricService service(api, hub_, &auto_lock_);
    api.script.enable_biometric_unlock.returns(bridge::BiometricEnableOutput{base::SecretString("c0ffee"), "/env"});
    api.script.disable_biometric_unlock.returns();
    host_.calls.clear();
    host_.holds_seen.clear();
    host_.replies["write"] = row.write;
    // Has to exist before enable() runs, so that the loop below sees each line logged meanwhile
    // and can check that the key is in none of them, the failing rows included.
    base::testing::LogCapture log;
    EXPECT_EQ(**settled(service.enable()), row.result);
    EXPECT_EQ(switched_off(api, host_), row.rolled_back);
    ASSERT_EQ(host_.calls[0].first, "write");
    EXPECT_EQ(host_.calls[0].second.value("value").toString(), "c0ffee");
    // The write is the first call of the row, so index 0 in both records belongs to it.
    EXPECT_EQ(host_.holds_seen[0], 1);  // held while the host's window is up
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("c0ffee"), std::string::npos) << line;
  }
  // The hold is given back on all three paths: success, cancel and throw.
  EXPECT_EQ(auto_lock_.hold_count(), 0);

  // The core refusing: false, and nothing to roll back.
  host_.calls.clear();
  // With no key made, the host is not contacted at all. The refusal arrives as the value false, so
  // the caller sees the same answer as for a cancelled write.
  api_.script.enable_biometric_unlock.fails(CallError::ffi(bridge::FfiError_NotUnlocked{}));
  EXPECT_FALSE(**settled(service_.enable()));
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(api_.script.disable_biometric_unlock.calls().empty());
}

// Both halves fail here. The core's failure must not keep the delete from being sent, and neither
// failure reaches the caller, who gets a settled task with a value.
TEST_F(Biometric, DisableNeverFailsAndAlwaysDeletesTheKey) {
  api_.script.disable_biometric_unlock.fails(CallError::ffi(bridge::FfiError_Io{"x"}));
  host_.replies["delete"] = ChannelError{"E", "gone"};
  auto done = settled(service_.disable());
  ASSERT_TRUE(done && done->has_value());
  EXPECT_EQ(host_.methods(), (std::vector<QString>{"delete"}));
}

TEST_F(Biometric, RenewalEnablesAgainOnlyWithTheEnvelopeAndNoKeyHeld) {
  host_.replies["write"] = status("ok");
  struct Case {
    bool envelope;
    bool key_held;
    bool renewed;
  };
  // Only an envelope without a key leads to a new enable. With the key still held there is nothing
  // to renew, and without an envelope biometric unlock is not on, so a password unlock must not
  // switch it on.
  for (const auto& row : std::vector<Case>{{true, false, true}, {true, true, false}, {false, false, false}}) {
    // A new fake per row makes the count below belong to that row alone.
    bridge::FakeZelviBridgeApi api;
    FfiBiometricService service(api, hub_, &auto_lock_);
    api.script.enable_biometric_unlock.returns(bridge::BiometricEnableOutput{base::SecretString("k2"), "/env"});
    api.script.is_biometric_enabled.returns(row.envelope);
    host_.replies["has"] = QVariant(row.key_held);
    ASSERT_TRUE(settled(service.renew_if_needed())->has_value());
    EXPECT_EQ(api.script.enable_biometric_unlock.calls().size(), row.renewed ? 1u : 0u) << row.envelope << row.key_held;
  }
}

TEST_F(Biometric, VerifyChecksPresenceOnlyWhereAvailableAndHoldsTheAutoLock) {
  // With no authenticator available the answer is false and "verify" is not sent, so no prompt
  // appears.
  host_.replies["available"] = QVariant(false);
  EXPECT_FALSE(**settled(service_.verify("Show the password")));
  EXPECT_EQ(host_.methods(), (std::vector<QString>{"available"}));

  host_.calls.clear();
  host_.holds_seen.clear();
  host_.replies["available"] = QVariant(true);
  host_.replies["verify"] = QVariant(true);
  EXPECT_TRUE(**settled(service_.verify("Show the password")));
  EXPECT_EQ(host_.methods(), (std::vector<QString>{"available", "verify"}));
  EXPECT_EQ(host_.calls[1].second.value("reason").toString(), "Show the password");
  // The hold is taken before the availability question and lasts through the prompt, hence 1 at
  // both calls; it is back to 0 once the task has settled.
  EXPECT_EQ(host_.holds_seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(auto_lock_.hold_count(), 0);

  // The desktop program's answer: the status map of the check.
  host_.replies["verify"] = QVariant(QVariantMap{{"status", "ok"}});
  EXPECT_TRUE(**settled(service_.verify("Show the password")));
  host_.replies["verify"] = QVariant(QVariantMap{{"status", "canceled"}});
  EXPECT_FALSE(**settled(service_.verify("Show the password")));
  // Of the status maps only "ok" counts as presence confirmed; "canceled" and "error" both give
  // false.
  host_.replies["verify"] = QVariant(QVariantMap{{"status", "error"}, {"code", qint64(-1)}});
  EXPECT_FALSE(**settled(service_.verify("Show the password")));

  // A broken channel gives false too, so a caller that guards an action with verify() refuses it
  // rather than having to handle an error.
  host_.replies["verify"] = ChannelError{"E", "no agent"};
  EXPECT_FALSE(**settled(service_.verify("x")));
  host_.replies.erase("cancel");
  EXPECT_TRUE(settled(service_.cancel_pending_prompt())->has_value());  // not implemented: logged only
}

// Characters that do not suit a key name each become one underscore. In the folder used here ":\"
// turns into "__", the next backslash and the space into "_" each, and "/." into "__" again; the
// result follows the default name after a dot.
TEST_F(Biometric, TheKeyNameFollowsTheDataFolder) {
  ::setenv("ORBALEN_DATA_DIR", "C:\\Users\\Ann Lee/.orbalen", 1);
  host_.replies["delete"] = QVariant();
  // service_ was built before the variable was set, so the folder is read when the call is made
  // and not at construction. Should this assertion end the test early, SetUp clears the variable
  // for the next one.
  ASSERT_TRUE(settled(service_.disable())->has_value());
  ::unsetenv("ORBALEN_DATA_DIR");
  EXPECT_EQ(host_.calls.back().second.value("name").toString(),
            "orbalen_biom_wrapper_default.C__Users_Ann_Lee__orbalen");
}

}  // namespace ffi_biometric_service_test
}  // namespace apps::orbalen::services
