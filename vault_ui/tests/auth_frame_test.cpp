// The sign-in frame: the biometric guard, the window-mode requests, the
// method's name in texts, and the frame's geometry of a first and a pushed
// page in both themes (with screenshots).
#include "vault_ui/auth/auth_frame.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "app_core/services/biometric_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace auth_frame_test {

namespace svc = app_core::services;
namespace state = app_core::state;

// These tests drive the sign-in frame's helpers from outside and read back the answer, the
// recorded calls or the geometry. Biometric answers come from the fake below, which a state scope
// hands to the guard and which answers at once. Window and biometric-kind requests travel through
// a real channel hub whose host end is a lambda in the test, so the tests run the event loop
// before they look at results. The scaffold tests build a themed window, let its layout settle,
// then measure it and save a picture.
struct FakeBiometric final : svc::BiometricService {
  std::optional<svc::BiometricCapability> capability_answer;  // none: the query fails
  bool verify_answer = false;
  // One entry for each verify() call, holding the reason text. The guard test clears it before
  // each case, so its size tells whether that case prompted.
  std::vector<std::string> prompts;
  svc::Task<svc::BiometricCapability> capability() override {
    // The failure travels inside the task rather than as a thrown exception, so the guard has to
    // handle it as a result.
    if (!capability_answer) return svc::Task<svc::BiometricCapability>::failed(svc::ServiceError{"no answer"});
    return svc::Task<svc::BiometricCapability>::ready(*capability_answer);
  }
  svc::Task<bool> enable() override { return svc::Task<bool>::ready(false); }
  svc::Task<void> disable() override { return svc::done_task(); }
  svc::Task<svc::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return svc::Task<svc::BiometricUnlockResult>::ready(svc::BiometricUnlockResult::Failed);
  }
  svc::Task<bool> verify(const std::string& reason) override {
    // Recorded before the answer is given, so a prompt that ends in false is counted too.
    prompts.push_back(reason);
    return svc::Task<bool>::ready(verify_answer);
  }
  svc::Task<void> cancel_pending_prompt() override { return svc::done_task(); }
  svc::Task<void> renew_if_needed() override { return svc::done_task(); }
};

// The guard answers true without asking when biometrics are unavailable, switched off or cannot be
// queried. Once they are available and on, its answer is whatever verify() gives.
TEST(RequireBiometricConfirm, PassesWithoutAPromptUnlessAvailableAndOn) {
  app_core::testing::ensure_application();
  // The test keeps its own pointer to the fake that the scope uses, so one scope serves all five
  // cases while the answers change between them.
  auto biometric = std::make_shared<FakeBiometric>();
  state::Scope scope(
      {state::override_value(svc::biometric_service_provider, std::shared_ptr<svc::BiometricService>(biometric))});
  // One row of the table: what the capability query gives (none makes it fail), what verify()
  // would answer, what the guard must answer, and whether a prompt must appear.
  struct Case {
    std::optional<svc::BiometricCapability> capability;
    bool verify;
    bool expected;
    bool prompted;
  };
  // In the first three rows verify() would answer false, so the expected true cannot have come
  // from a prompt. The last two rows share one capability and differ in the verify answer alone,
  // which shows that the guard passes that answer on.
  const std::vector<Case> cases{
      {svc::BiometricCapability{.available = false, .enrolled = false, .enabled = true}, false, true, false},
      {svc::BiometricCapability{.available = true, .enrolled = true, .enabled = false}, false, true, false},
      {std::nullopt, false, true, false},
      {svc::BiometricCapability{.available = true, .enrolled = true, .enabled = true}, false, false, true},
      {svc::BiometricCapability{.available = true, .enrolled = true, .enabled = true}, true, true, true},
  };
  for (const auto& c : cases) {
    biometric->capability_answer = c.capability;
    biometric->verify_answer = c.verify;
    biometric->prompts.clear();
    // The result has two layers, the one wait_for() adds and the guard's own. Both must hold a
    // value before the double dereference below may read the bool, hence the ASSERT.
    auto answer =
        app_core::testing::wait_for(vault_ui::auth::require_biometric_confirm(scope, "Change master password"));
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, c.expected);
    EXPECT_EQ(biometric->prompts.size(), c.prompted ? 1u : 0u);
  }
  // The list was cleared at the start of the last case, so one entry is left: the reason given to
  // the guard, passed on unchanged.
  EXPECT_EQ(biometric->prompts, (std::vector<std::string>{"Change master password"}));
}

// leave_tall() with true sends nothing. With false, or with the argument left out, it asks for
// "auth", and enter_tall() asks for "vault".
TEST(AuthWindowMode, LeavingTallAsksForTheSignInSizeOnlyWhenStillLocked) {
  app_core::testing::ensure_application();
  platform::desktop::ChannelHub hub;
  std::vector<std::string> modes;
  // The test plays the host's end of the window channel and notes the mode of each setMode
  // request, in order of arrival.
  hub.set_handler(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.window"),
                  [&](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                    // The mode arrives as the "mode" entry of a map. Any other method would get
                    // the same empty reply and leave the list as it is.
                    if (method == QStringLiteral("setMode"))
                      modes.push_back(arguments.toMap()[QStringLiteral("mode")].toString().toStdString());
                    return QVariant();
                  });
  // No events run between this call and the check below, so a request still in a queue would not
  // show yet. The exact list compared at the end would catch it, as it has no room for a further
  // "auth".
  vault_ui::auth::AuthWindowMode::leave_tall(hub, true);
  EXPECT_TRUE(modes.empty());
  vault_ui::auth::AuthWindowMode::leave_tall(hub, false);
  vault_ui::auth::AuthWindowMode::leave_tall(hub);
  vault_ui::auth::AuthWindowMode::enter_tall(hub);
  // Requests may need the event loop to arrive. The wait ends at the third one or after two
  // seconds, and the comparison then also checks their order.
  app_core::testing::process_events_until([&] { return modes.size() >= 3; }, std::chrono::seconds(2));
  EXPECT_EQ(modes, (std::vector<std::string>{"auth", "auth", "vault"}));
  // A host that does not answer the channel: nothing breaks.
  platform::desktop::ChannelHub silent;
  // The flag is set by the completion callback, so the test shows that the callback runs even
  // though no handler was registered on this hub.
  bool done = false;
  vault_ui::auth::AuthWindowMode::set(silent, QStringLiteral("auth"), [&] { done = true; });
  app_core::testing::process_events_until([&] { return done; }, std::chrono::seconds(2));
  EXPECT_TRUE(done);
}

TEST(BioText, TheMethodsNameInBothLanguages) {
  using vault_ui::auth::BiometricMethod;
  const auto& en = vault_ui::l10n::localizations_for(svc::AppLocale::En);
  const auto& zh = vault_ui::l10n::localizations_for(svc::AppLocale::Zh);
  // bio_text() picks the method's name in the language of the table and hands it to the callback,
  // which puts it into a sentence. For Fingerprint in English the callback gets "Fingerprint" and
  // returns "Unlock with Fingerprint".
  auto title = [](const app_core::l10n::AppLocalizations& t, BiometricMethod m) {
    return vault_ui::auth::bio_text(t, m, [&t](const std::string& name) { return t.biometric_nudge_title(name); });
  };
  EXPECT_EQ(title(en, BiometricMethod::Fingerprint), "Unlock with Fingerprint");
  EXPECT_EQ(title(zh, BiometricMethod::Fingerprint), "用 指纹 解锁");
  EXPECT_EQ(title(en, BiometricMethod::SystemAuthentication), "Unlock with System authentication");
  EXPECT_EQ(title(zh, BiometricMethod::SystemAuthentication), "用 系统身份验证 解锁");
}

// The host's reply to "kind" decides which name the texts use: "system" moves the provider from
// Fingerprint to SystemAuthentication, and an empty reply leaves it where it was.
TEST(BioText, TheHostNamesItsCheck) {
  app_core::testing::ensure_application();
  platform::desktop::ChannelHub hub;
  // The handler captures this by reference, so assigning a new value later changes what the next
  // request is told.
  QString answer = QStringLiteral("system");
  hub.set_handler(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.bio_keychain"),
                  [&](const QString& method, const QVariant&) -> platform::desktop::ChannelReply {
                    if (method != QStringLiteral("kind")) return platform::desktop::NotImplemented{};
                    return QVariant(answer);
                  });
  // Without overrides the provider starts at its own default, which the first check below pins to
  // Fingerprint.
  state::Scope scope(std::vector<state::Override>{});
  // Lives to the end of the test, so it is still there while both loads are under way.
  QObject guard;
  using vault_ui::auth::BiometricMethod;
  EXPECT_EQ(scope.read(vault_ui::auth::biometric_method_provider), BiometricMethod::Fingerprint);
  vault_ui::auth::load_biometric_method(hub, scope, &guard);
  app_core::testing::process_events_until(
      [&] { return scope.read(vault_ui::auth::biometric_method_provider) == BiometricMethod::SystemAuthentication; },
      std::chrono::seconds(2));
  EXPECT_EQ(scope.read(vault_ui::auth::biometric_method_provider), BiometricMethod::SystemAuthentication);
  answer = QString();  // no usable authenticator: the name stays
  vault_ui::auth::load_biometric_method(hub, scope, &guard);
  // The condition is never true, so this runs events for the full 50 ms. The expected outcome is
  // no change, so there is nothing to wait for, and a wrong update needs time to arrive.
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  // The earlier answer stays, rather than falling back to the default Fingerprint.
  EXPECT_EQ(scope.read(vault_ui::auth::biometric_method_provider), BiometricMethod::SystemAuthentication);
}

// The window owns the other two through Qt's parent chain, so both raw pointers are valid just as
// long as the window is.
struct Framed {
  std::unique_ptr<QWidget> window;
  vault_ui::auth::AuthScaffold* scaffold = nullptr;
  QWidget* content = nullptr;
};

// Builds a shown, themed window with a small sample page in the scaffold. A pushed page differs
// from a first page in having a back callback.
Framed framed(design_system::Brightness brightness, bool pushed) {
  Framed out;
  out.window = std::make_unique<QWidget>();
  design_system::install_theme(*out.window, design_system::ZelviTheme::of(brightness));
  auto* layout = new QVBoxLayout(out.window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  out.content = new QWidget;
  auto* column = new QVBoxLayout(out.content);
  column->setContentsMargins(0, 0, 0, 0);
  // Widgets made without a parent here get one when the layout takes them, so the window deletes
  // them with itself.
  column->addWidget(new vault_ui::auth::OrbalenLogo(64), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Welcome to Orbalen"));
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(vault_ui::auth::make_check_row(QStringLiteral("Your data stays on this device"),
                                                   design_system::Scale(), out.content));
  column->addWidget(
      vault_ui::auth::make_check_row(QStringLiteral("One master password"), design_system::Scale(), out.content));
  const auto& table = vault_ui::l10n::localizations_for(svc::AppLocale::En);
  // An empty function means a first page and gives no back button. The pushed variant does nothing
  // when called, since the geometry depends on its presence alone.
  std::function<void()> back;
  if (pushed) back = [] {};
  out.scaffold = new vault_ui::auth::AuthScaffold(out.content, table, back);
  layout->addWidget(out.scaffold);
  // Wide enough for the 540 limit on the content to matter: 820 less 32 on each side would leave
  // 756.
  out.window->resize(820, 540);
  out.window->show();
  // Runs events for the full 50 ms so that showing and layout are finished before anyone measures.
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  return out;
}

TEST(AuthScaffold, AFirstPageAndAPushedPageInBothThemes) {
  design_system::testing::ensure_widget_application();
  for (auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    const std::string theme = brightness == design_system::Brightness::light ? "light" : "dark";
    auto first = framed(brightness, false);
    EXPECT_EQ(first.scaffold->back_button(), nullptr);
    EXPECT_EQ(first.scaffold->top_padding(), 32);
    // These are the margins around the content inside the scroll area, not those of the window's
    // own layout, which are zero.
    const auto margins = first.scaffold->scroll_area()->widget()->layout()->contentsMargins();
    EXPECT_EQ(margins.top(), 32);
    EXPECT_EQ(margins.left(), 32);
    EXPECT_EQ(margins.bottom(), 32);
    EXPECT_LE(first.content->width(), 540);
    EXPECT_TRUE(design_system::testing::grab_to_png(*first.window, "auth_scaffold_first_" + theme).has_value());

    auto pushed = framed(brightness, true);
    auto* back = pushed.scaffold->back_button();
    // An ASSERT, because the lines below dereference the button.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->geometry(), QRect(12, 12, 36, 36));
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back"));
    // The button ends at 12 + 36 = 48, so a top margin of 60 keeps the content 12 below it. A
    // first page has no button and needs just 32.
    EXPECT_EQ(pushed.scaffold->scroll_area()->widget()->layout()->contentsMargins().top(), 60);
    EXPECT_LE(pushed.content->width(), 540);
    EXPECT_TRUE(design_system::testing::grab_to_png(*pushed.window, "auth_scaffold_pushed_" + theme).has_value());
  }
}

// The scaffold is never shown here, as click() works on a hidden button. One click must call the
// callback exactly once, and the button's name follows the table, here the Chinese one.
TEST(AuthScaffold, TheBackButtonPops) {
  design_system::testing::ensure_widget_application();
  int pops = 0;
  auto* content = new QWidget;
  vault_ui::auth::AuthScaffold scaffold(content, vault_ui::l10n::localizations_for(svc::AppLocale::Zh),
                                        [&pops] { ++pops; });
  ASSERT_NE(scaffold.back_button(), nullptr);
  EXPECT_EQ(scaffold.back_button()->accessibleName(), QStringLiteral("返回"));
  scaffold.back_button()->click();
  EXPECT_EQ(pops, 1);
}

}  // namespace auth_frame_test
