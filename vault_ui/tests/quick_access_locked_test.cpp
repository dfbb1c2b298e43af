#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QVariant>

#include <gtest/gtest.h>

#include "vault_ui/vault/quick_access_locked.hpp"
#include "vault_ui/vault/remote_grant_banner.hpp"

namespace quick_access_locked_test {

namespace svc = app_core::services;
namespace qa = vault_ui::vault::quick_access;
using P = svc::RemoteApprovalPhase;
using Step = qa::AutoPromptStep;

TEST(QuickAccessLocked, IdleAnswersAndTheAwayRule) {
  EXPECT_FALSE(qa::away_from(qa::idle_seconds_from(QVariant(120))));
  EXPECT_TRUE(qa::away_from(qa::idle_seconds_from(QVariant(121))));
  EXPECT_TRUE(qa::away_from(qa::idle_seconds_from(QVariant(120.5))));
  EXPECT_EQ(qa::idle_seconds_from(QVariant(QStringLiteral("500"))), 0);
  EXPECT_EQ(qa::idle_seconds_from(QVariant()), 0);
  EXPECT_EQ(qa::idle_seconds_from(QVariant(std::numeric_limits<double>::quiet_NaN())), 0);
}

TEST(QuickAccessLocked, AutoPromptSteps) {
  const qa::AutoPromptInputs ready{.available = true, .enabled = true};
  auto with = [&](auto change) {
    auto inputs = ready;
    change(inputs);
    return qa::auto_prompt_step(inputs);
  };
  EXPECT_EQ(qa::auto_prompt_step(ready), Step::Prompt);
  EXPECT_EQ(with([](auto& i) { i.unlocked = true; }), Step::NotLocked);
  EXPECT_EQ(with([](auto& i) { i.wake_request = true, i.idle_seconds = 121; }), Step::Away);
  EXPECT_EQ(with([](auto& i) { i.wake_request = true, i.idle_seconds = 120; }), Step::Prompt);
  // Without a wake request the idle time does not count.
  EXPECT_EQ(with([](auto& i) { i.idle_seconds = 5000; }), Step::Prompt);
  EXPECT_EQ(with([](auto& i) { i.grant_active = true; }), Step::GrantActive);
  EXPECT_EQ(with([](auto& i) { i.enabled = false; }), Step::NotOffered);
  EXPECT_EQ(with([](auto& i) { i.available = false; }), Step::NotOffered);
  EXPECT_EQ(with([](auto& i) { i.key_held = false; }), Step::NotOffered);
}

TEST(QuickAccessLocked, EveryBiometricResult) {
  using R = svc::BiometricUnlockResult;
  const std::string invalidated = "Fingerprint was reset";
  const std::string failed = "Biometric unlock failed — please use your master password";
  const std::string need = "Your master password is required before Fingerprint can be used.";
  struct Case {
    std::optional<R> result;
    bool unlocked;
    std::optional<std::string> error;
    std::optional<std::string> toast;
    bool focus;
  };
  const std::vector<Case> cases = {
      {R::Success, true, {}, {}, false},
      {R::Canceled, false, {}, {}, true},
      {R::Invalidated, false, invalidated, {}, true},
      {R::Failed, false, failed, {}, true},
      {R::NoKeyHeld, false, {}, need, true},
      {std::nullopt, false, failed, {}, true},
  };
  for (const auto& c : cases) {
    const auto out = qa::biometric_outcome(c.result, invalidated, failed, need);
    const auto name = c.result ? svc::to_string(*c.result) : std::string("throw");
    EXPECT_EQ(out.unlocked, c.unlocked) << name;
    EXPECT_EQ(out.error, c.error) << name;
    EXPECT_EQ(out.toast, c.toast) << name;
    EXPECT_EQ(out.focus_password, c.focus) << name;
  }
}

TEST(QuickAccessLocked, StatusLineInBothLanguages) {
  struct Case {
    P phase;
    std::optional<std::string> detail;
    bool away;
    const char* en;
    const char* zh;
    app_core::services::ErrorCause cause = app_core::services::ErrorCause::None;
  };
  const std::vector<Case> cases = {
      {P::Sent,
       {},
       true,
       "Sent to your phone — you can approve it away from your computer",
       "已发到你的手机，不在电脑前也能确认"},
      {P::Sent,
       {},
       false,
       "Your phone has been notified — you can also tap Allow there",
       "已通知你的手机，在手机上按「允许」也可以"},
      {P::NotDelivered,
       {},
       false,
       "The notification didn't reach your phone — open Orbalen on your phone to see it",
       "手机通知没送到 —— 打开手机上的奥柏伦就能看到这条"},
      {P::NoPeers,
       {},
       false,
       "No phone can confirm this — Orbalen on your phone needs to be connected to this vault and up to date",
       "没有可以确认的手机 —— 手机上的奥柏伦要先接入这个保险库，并升级到最新版"},
      {P::Answered, {}, false, "Confirmed on your phone, handing over", "手机已确认，正在交给请求方"},
      {P::Granted, "15", false, "Allowed on your phone for 15 min — the AI can continue",
       "手机已放行 15 分钟，AI 可以继续了"},
      {P::Granted, "0", false, "Allowed once on your phone — the AI can continue", "手机已放行这一次，AI 可以继续了"},
      {P::Granted, {}, false, "Allowed once on your phone — the AI can continue", "手机已放行这一次，AI 可以继续了"},
      {P::Denied, {}, false, "Denied on your phone", "手机上拒绝了这次请求"},
      {P::Expired, {}, false, "Timed out waiting for your phone", "等待手机确认已超时"},
      {P::UnlockedHere,
       {},
       false,
       "Unlocked here — the request on your phone was withdrawn",
       "已在电脑上解锁，手机那条已撤回"},
      // A refusal of the relay itself, by its cause: explained whatever the words.
      {P::Failed, "relay_unauthenticated", false, "RELAY", "RELAY",
       app_core::services::ErrorCause::RelayUnauthenticated},
      {P::Failed, "reworded", false, "RELAY", "RELAY", app_core::services::ErrorCause::RelayAuthKeyMissing},
      {P::Failed, "relay_unreachable", false, "Couldn't reach your phone — unlock here instead",
       "没能通知手机，请在这里解锁"},
      {P::Failed, "timeout", false, "Couldn't reach your phone — unlock here instead", "没能通知手机，请在这里解锁"},
      {P::Failed, {}, false, "Couldn't reach your phone — unlock here instead", "没能通知手机，请在这里解锁"},
  };
  for (const auto& c : cases) {
    for (const bool zh : {false, true}) {
      const qa::StatusTextInputs in{
          .status = {c.phase, c.detail, c.cause}, .away = c.away, .chinese = zh, .relay_error = "RELAY"};
      EXPECT_EQ(qa::remote_status_text(in), zh ? c.zh : c.en) << static_cast<int>(c.phase) << " " << zh;
    }
  }
}

TEST(QuickAccessLocked, WakeRequestLine) {
  EXPECT_EQ(qa::wake_request_text("Claude", "read GitHub", false), "Claude wants to read GitHub");
  EXPECT_EQ(qa::wake_request_text("Claude", "读取 GitHub", true), "Claude 请求：读取 GitHub");
}

TEST(RemoteGrant, MinutesLeftRoundUpAndStayWithin1To30) {
  struct Case {
    std::int64_t left_ms;
    std::int64_t minutes;
  };
  for (const auto& [left_ms, minutes] : std::vector<Case>{{61'000, 2},
                                                          {10'000, 1},
                                                          {30'000, 1},
                                                          {(29 * 60 + 30) * 1000, 30},
                                                          {120 * 60'000, 30},
                                                          {60'999, 1},
                                                          {0, 1},
                                                          {-5'000, 1}}) {
    EXPECT_EQ(vault_ui::vault::grant_minutes_left(1'000'000 + left_ms, 1'000'000), minutes) << left_ms;
  }
}

TEST(RemoteGrant, Texts) {
  const svc::RemoteGrant grant{.request_id = "r", .client = "Claude", .expires_at_ms = 0};
  EXPECT_EQ(vault_ui::vault::grant_banner_title(grant, false), "Claude allowed");
  EXPECT_EQ(vault_ui::vault::grant_banner_title(grant, true), "已放行 Claude");
  EXPECT_EQ(vault_ui::vault::grant_banner_subtitle(12, false), "12 min left");
  EXPECT_EQ(vault_ui::vault::grant_banner_subtitle(12, true), "剩 12 分钟");
  EXPECT_EQ(vault_ui::vault::grant_line_text(grant, 3, false), "Claude allowed · 3 min left");
  EXPECT_EQ(vault_ui::vault::grant_line_text(grant, 3, true), "已放行 Claude · 剩 3 分钟");
}

}  // namespace quick_access_locked_test
