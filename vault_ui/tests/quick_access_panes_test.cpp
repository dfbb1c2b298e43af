// The panel's widgets offscreen over fake services on virtual timers: the
// detail pane's cards, the locked card with both unlock paths and the
// automatic biometric prompt, the grant line of the locked card and the
// approving device's grant banner; screenshots of each in both themes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/quick_access_detail_pane.hpp"
#include "vault_ui/vault/quick_access_locked_view.hpp"
#include "vault_ui/vault/quick_access_model.hpp"
#include "vault_ui/vault/remote_grant_banner.hpp"

namespace quick_access_panes_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace ds = design_system;
namespace qa = vault_ui::vault::quick_access;
using app_core::l10n::AppLocalizations;
using namespace std::chrono_literals;

constexpr std::int64_t now_ms = 1'718'452'800'000;

struct WidgetApplication {
  WidgetApplication() { ds::testing::ensure_widget_application(); }
};

// --- fakes ------------------------------------------------------------------------

class DetailVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit DetailVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  std::map<std::string, models::VaultItemPtr> details;
  std::vector<std::string> fetched;
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string& id) override {
    fetched.push_back(id);
    const auto found = details.find(id);
    return svc::Task<models::VaultItemPtr>::ready(found == details.end() ? nullptr : found->second);
  }
};

class FixedCodes final : public svc::TotpService {
 public:
  svc::Task<svc::TotpResult> generate(const base::SecretString&) override {
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), 18, 30});
  }
};

class FakeAuth final : public svc::AuthService {
 public:
  std::vector<std::string> tried;
  std::optional<svc::AuthError> refuse;
  std::function<void()> while_unlocking;
  svc::AuthTask<void> unlock(const base::SecretString& password) override {
    tried.emplace_back(password.view());
    if (while_unlocking) while_unlocking();
    if (refuse) {
      set_state(*refuse);
      return svc::AuthTask<void>::failed(svc::AuthFailure{refuse, refuse->detail});
    }
    set_state(svc::AuthUnlocked{});
    return svc::AuthTask<void>::ready({});
  }
  svc::AuthTask<void> create_vault(const base::SecretString&) override { return svc::AuthTask<void>::ready({}); }
  svc::AuthTask<svc::JoinOutcome> bootstrap_from_sync(const svc::SyncJoin&) override {
    return svc::AuthTask<svc::JoinOutcome>::ready({});
  }
  svc::AuthTask<void> change_master_password(const base::SecretString&, const base::SecretString&) override {
    return svc::AuthTask<void>::ready({});
  }
  svc::AuthTask<svc::RotationResult> change_master_password_and_rotate_keys(const base::SecretString&,
                                                                            const base::SecretString&) override {
    return svc::AuthTask<svc::RotationResult>::ready({});
  }
  svc::AuthTask<void> send_lock() override { return svc::AuthTask<void>::ready({}); }
};

class FakeBiometric final : public svc::BiometricService {
 public:
  svc::BiometricCapability now{.available = true, .enrolled = true, .enabled = true, .key_held = true};
  std::optional<svc::BiometricUnlockResult> result = svc::BiometricUnlockResult::Canceled;  // none: throws
  int prompts = 0;
  std::optional<std::string> reason;
  std::function<void()> while_prompting;
  svc::Task<svc::BiometricCapability> capability() override { return svc::Task<svc::BiometricCapability>::ready(now); }
  svc::Task<bool> enable() override { return svc::Task<bool>::ready(true); }
  svc::Task<void> disable() override { return svc::done_task(); }
  svc::Task<svc::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>& why) override {
    ++prompts;
    reason = why;
    if (while_prompting) while_prompting();
    if (!result) return svc::Task<svc::BiometricUnlockResult>::failed(svc::ServiceError{"prompt broke"});
    return svc::Task<svc::BiometricUnlockResult>::ready(*result);
  }
  svc::Task<bool> verify(const std::string&) override { return svc::Task<bool>::ready(true); }
  svc::Task<void> cancel_pending_prompt() override {
    ++cancelled_prompts;
    return svc::done_task();
  }
  svc::Task<void> renew_if_needed() override { return svc::done_task(); }
  int cancelled_prompts = 0;
};

class FakeRelay final : public svc::NoopRemoteApprovalService {
 public:
  std::optional<svc::RemoteGrant> grant;
  bool fail_query = false;
  int queries = 0;
  int ended = 0;
  std::vector<std::string> revoked;
  std::optional<app_core::async::Promise<void, svc::ServiceError>> revoke_answer;
  svc::Task<std::optional<svc::RemoteGrant>> active_grant_here() override {
    ++queries;
    if (fail_query) return svc::Task<std::optional<svc::RemoteGrant>>::failed(svc::ServiceError{"core busy"});
    return svc::Task<std::optional<svc::RemoteGrant>>::ready(grant);
  }
  svc::Task<void> end_grant_here() override {
    ++ended;
    grant.reset();
    return svc::done_task();
  }
  svc::Task<void> revoke(const std::string& id) override {
    revoked.push_back(id);
    revoke_answer.emplace();
    return revoke_answer->future();
  }
};

struct Toasts final : vault_ui::utils::ToastPresenter {
  std::vector<std::string> shown;
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  void show_warning(const std::string& message) override { shown.push_back("warning: " + message); }
  void show_info(const std::string& message, std::chrono::milliseconds) override {
    shown.push_back("info: " + message);
  }
};

struct Rig : WidgetApplication {
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<DetailVault> vault = std::make_shared<DetailVault>(clock);
  std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
  std::shared_ptr<FakeBiometric> biometric = std::make_shared<FakeBiometric>();
  std::shared_ptr<FakeRelay> relay = std::make_shared<FakeRelay>();
  app_core::state::Scope scope{
      {app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault)),
       app_core::state::override_value(svc::totp_service_provider,
                                       std::shared_ptr<svc::TotpService>(std::make_shared<FixedCodes>())),
       app_core::state::override_value(svc::auth_service_provider, std::shared_ptr<svc::AuthService>(auth)),
       app_core::state::override_value(svc::biometric_service_provider,
                                       std::shared_ptr<svc::BiometricService>(biometric)),
       app_core::state::override_value(svc::remote_approval_service_provider,
                                       std::shared_ptr<svc::RemoteApprovalService>(relay))}};
  Toasts toasts;
  QWidget window;

  std::int64_t now() const { return clock.unix_ms(); }
  void show(const ds::ZelviTheme& theme = ds::ZelviTheme::light()) {
    ds::install_theme(window, theme);
    window.resize(820, 600);
    window.show();
    QApplication::processEvents();
  }
};

void screenshot(QWidget& widget, const std::string& name) {
  QApplication::processEvents();
  auto shot = ds::testing::grab_to_png(widget, name);
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
}

// --- detail pane -------------------------------------------------------------------------

models::VaultItemPtr full_detail() {
  models::VaultItem item;
  item.id = "gh";
  item.title = "GitHub";
  item.version = 3;
  item.urls = {"https://github.com/login", "https://gist.github.com"};
  item.username = "octocat";
  item.password = base::SecretString("hunte");
  item.totp = base::SecretString("JBSWY3DPEHPK3PXP");
  item.notes = "Recovery codes are in the safe.\nSecond line.\nThird line.\nFourth line.";
  return models::share(std::move(item));
}

struct PaneRig : Rig {
  std::vector<std::string> log;
  qa::QaDetailPane* pane = nullptr;
  void open(const AppLocalizations& texts = AppLocalizations::en(),
            const ds::ZelviTheme& theme = ds::ZelviTheme::light()) {
    ds::install_theme(window, theme);
    pane = new qa::QaDetailPane(
        scope, timers, texts,
        {.copy_value_and_close =
             [this](const std::string& label, base::SecretString value, const std::string& id) {
               log.push_back("copy " + label + " " + std::string(value.view()) + " " + id);
             },
         .fill_field = [this](const models::VaultItemPtr& item,
                              const std::string& field) { log.push_back("fill " + field + " " + item->id); },
         .open_and_fill = [this](const models::VaultItemPtr& detail) { log.push_back("open " + detail->id); }},
        ds::Scale(), &window);
    pane->resize(480, 470);
    show(theme);
  }
};

TEST(QuickAccessDetailPane, EveryCardShowsItsValueAndCopiesIt) {
  PaneRig rig;
  rig.vault->details["gh"] = full_detail();
  rig.open();
  models::VaultItem listed;
  listed.id = "gh";
  listed.title = "GitHub";
  listed.version = 3;
  rig.pane->show_item(models::share(listed), true);
  using C = qa::DetailCard;
  ASSERT_EQ(rig.pane->shown_cards(), (std::vector<C>{C::Website, C::Username, C::Password, C::Code, C::Notes}));
  EXPECT_TRUE(rig.pane->shows_code_banner());
  EXPECT_EQ(rig.pane->card_label(C::Website), QStringLiteral("Website (2)"));
  EXPECT_EQ(rig.pane->card_value(C::Website), QStringLiteral("https://github.com/login"));
  EXPECT_EQ(rig.pane->card_value(C::Password), QString::fromUtf8("••••••••"));
  rig.pane->toggle_reveal();
  EXPECT_EQ(rig.pane->card_value(C::Password), QStringLiteral("hunte"));
  EXPECT_EQ(rig.pane->card_value(C::Code), QStringLiteral("123 456"));
  EXPECT_DOUBLE_EQ(rig.pane->code_fraction(), 0.6);
  ASSERT_NE(rig.pane->code_ring(), nullptr);
  EXPECT_EQ(rig.pane->code_ring()->size(), QSize(22, 22));
  for (const auto card : {C::Website, C::Username, C::Password, C::Code, C::Notes}) rig.pane->click_card(card);
  EXPECT_EQ(rig.log,
            (std::vector<std::string>{
                "copy Website https://github.com/login gh", "copy Username octocat gh", "copy Password hunte gh",
                "copy Code 123456 gh",  // without the blank it is shown with
                "copy Notes Recovery codes are in the safe.\nSecond line.\nThird line.\nFourth line. gh"}));
  // A real click on the card's widget does the same; the eye button does not trigger the card.
  rig.log.clear();
  QTest::mouseClick(rig.pane->card(C::Username), Qt::LeftButton);
  auto* eye = rig.pane->card(C::Password)->findChild<QAbstractButton*>(QStringLiteral("qa_reveal_button"));
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->toolTip(), QStringLiteral("Hide password"));
  QTest::mouseClick(eye, Qt::LeftButton);
  EXPECT_FALSE(rig.pane->password_revealed());
  EXPECT_EQ(rig.log, (std::vector<std::string>{"copy Username octocat gh"}));
  EXPECT_EQ(rig.vault->fetched, (std::vector<std::string>{"gh"}));
}

// A card, an SSH key and an identity show their own fields, secrets
// masked and long keys on one line, and a click copies the whole value.
TEST(QuickAccessDetailPane, OtherKindsShowTheirFieldsAndCopyTheWholeValue) {
  PaneRig rig;
  const auto detail_of = [](std::string id, models::ItemKind kind, models::ExtraFields extra) {
    models::VaultItem item;
    item.id = std::move(id);
    item.title = "Item " + item.id;
    item.kind = kind;
    item.extra = std::move(extra);
    return models::share(std::move(item));
  };
  const std::string key =
      "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----";
  rig.vault->details["card"] = detail_of("card", models::ItemKind::CreditCard,
                                         {{"cardholder", base::SecretString("Ann Lee")},
                                          {"number", base::SecretString("4242424242424242")},
                                          {"expiry_month", base::SecretString("09")},
                                          {"expiry_year", base::SecretString("2031")},
                                          {"cvv", base::SecretString("123")}});
  rig.vault->details["ssh"] = detail_of(
      "ssh", models::ItemKind::SshKey,
      {{"private_key", base::SecretString(key)}, {"public_key", base::SecretString("ssh-ed25519 AAAAC3Nza me@host")}});
  rig.vault->details["id"] =
      detail_of("id", models::ItemKind::Identity,
                {{"first_name", base::SecretString("Ann")}, {"email", base::SecretString("ann@example.com")}});
  rig.open();
  const auto cards = [&rig] {
    std::vector<std::string> shown;
    for (std::size_t at = 0; at < rig.pane->field_card_count(); ++at) {
      shown.push_back((rig.pane->field_card_label(at) + "=" + rig.pane->field_card_value(at)).toStdString());
      EXPECT_NE(rig.pane->field_card(at), nullptr);
    }
    return shown;
  };
  models::VaultItem listed;
  listed.id = "card";
  listed.kind = models::ItemKind::CreditCard;
  rig.pane->show_item(models::share(listed), true);
  EXPECT_EQ(cards(), (std::vector<std::string>{"Cardholder=Ann Lee", "Card number=•••• 4242", "Expires=09/31",
                                               "CVV=••••••••••••"}));
  screenshot(rig.window, "qa_detail_card_fields");
  QTest::mouseClick(rig.pane->field_card(1), Qt::LeftButton);
  rig.pane->click_field_card(3);
  listed.id = "ssh";
  listed.kind = models::ItemKind::SshKey;
  rig.pane->show_item(models::share(listed), true);
  ASSERT_EQ(rig.pane->field_card_count(), 2u);
  EXPECT_EQ(rig.pane->field_card_label(0), QStringLiteral("Private key"));
  EXPECT_FALSE(rig.pane->field_card_value(0).contains(QStringLiteral("OPENSSH")));
  EXPECT_EQ(rig.pane->field_card_value(1), QStringLiteral("ssh-ed25519 AAAAC3Nza me@host"));
  rig.pane->click_field_card(0);
  listed.id = "id";
  listed.kind = models::ItemKind::Identity;
  rig.pane->show_item(models::share(listed), true);
  EXPECT_EQ(cards(), (std::vector<std::string>{"First name=Ann", "Email=ann@example.com"}));
  EXPECT_EQ(rig.log, (std::vector<std::string>{"copy Card number 4242424242424242 card", "copy CVV 123 card",
                                               "copy Private key " + key + " ssh"}));
}

TEST(QuickAccessDetailPane, FillModeFillsOneFieldAndOpenAndFillNeedsTheShownItemsDetail) {
  PaneRig rig;
  rig.vault->details["gh"] = full_detail();
  rig.scope.set(qa::qa_fill_origin_provider, std::optional<std::string>("https://github.com"));
  rig.open();
  models::VaultItem listed;
  listed.id = "gh";
  listed.title = "GitHub";
  listed.version = 3;
  models::VaultItem other;
  other.id = "none";
  other.title = "Failed fetch";
  rig.pane->show_item(models::share(listed), true);
  rig.pane->click_card(qa::DetailCard::Username);
  rig.pane->click_card(qa::DetailCard::Password);
  rig.pane->click_card(qa::DetailCard::Website);  // copied even in fill mode
  rig.pane->press_open_and_fill();
  // The next item's fetch fails: its header only, and the button does nothing.
  rig.pane->show_item(models::share(other), true);
  EXPECT_TRUE(rig.pane->shown_cards().empty());
  EXPECT_FALSE(rig.pane->shows_spinner());
  EXPECT_NE(rig.pane->open_and_fill_button(), nullptr);
  rig.pane->press_open_and_fill();
  EXPECT_EQ(rig.log, (std::vector<std::string>{"fill username gh", "fill password gh",
                                               "copy Website https://github.com/login gh", "open gh"}));
}

TEST(QuickAccessDetailPane, WithoutAnItemItShowsTheHint) {
  PaneRig rig;
  rig.open(AppLocalizations::zh());
  EXPECT_EQ(rig.pane->shown_item(), nullptr);
  bool found = false;
  for (auto* label : rig.pane->findChildren<QLabel*>())
    found |= label->text() == QStringLiteral("搜索密码或选择一个条目");
  EXPECT_TRUE(found);
}

TEST(QuickAccessDetailPane, Screenshots) {
  for (const auto& [theme, name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    PaneRig rig;
    rig.vault->details["gh"] = full_detail();
    rig.open(AppLocalizations::en(), theme);
    models::VaultItem listed;
    listed.id = "gh";
    listed.title = "GitHub";
    listed.version = 3;
    rig.pane->show_item(models::share(listed), true);
    screenshot(*rig.pane, std::string("quick_access_detail_") + name);
    rig.pane->show_item(nullptr);
    screenshot(*rig.pane, std::string("quick_access_detail_empty_") + name);
  }
}

// --- the locked card -----------------------------------------------------------------------

struct LockedRig : Rig {
  int idle_queries = 0;
  QVariant idle_answer = QVariant(0.0);
  int closed = 0;
  int unlocked_calls = 0;
  qa::QaLockedView* view = nullptr;

  void open(const AppLocalizations& texts = AppLocalizations::en(),
            const ds::ZelviTheme& theme = ds::ZelviTheme::light()) {
    scope.set(vault_ui::auth::biometric_method_provider, vault_ui::auth::BiometricMethod::Fingerprint);
    ds::install_theme(window, theme);
    view = new qa::QaLockedView(scope, timers, texts,
                                {.idle_seconds =
                                     [this] {
                                       ++idle_queries;
                                       return svc::Task<QVariant>::ready(idle_answer);
                                     },
                                 .close = [this] { ++closed; },
                                 .toasts = &toasts},
                                ds::Scale(), &window);
    view->on_unlocked = [this] { ++unlocked_calls; };
    view->move(40, 20);
    show(theme);
    window.activateWindow();
    view->password_field()->setFocus();
    QApplication::processEvents();
  }
  void wake() {
    scope.set(qa::qa_wake_request_provider,
              std::optional<qa::QaWakeRequest>(qa::QaWakeRequest{"Claude", "read GitHub"}));
  }
  void key(int code) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(view->password_field(), &press);
  }
};

TEST(QuickAccessLockedView, TheIdleRuleOfAWakeRequest) {
  struct Case {
    QVariant idle;
    bool away;
  };
  for (const auto& c : {Case{QVariant(120.0), false}, Case{QVariant(121.0), true},
                        Case{QVariant(QStringLiteral("soon")), false}, Case{QVariant(), false}}) {
    LockedRig rig;
    rig.wake();
    rig.scope.set(svc::remote_approval_status_provider,
                  std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{svc::RemoteApprovalPhase::Sent}));
    rig.idle_answer = c.idle;
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.idle_queries, 1) << c.idle.toString().toStdString();
    EXPECT_EQ(rig.view->away_at_wake(), c.away);
    EXPECT_EQ(rig.biometric->prompts, c.away ? 0 : 1);
    EXPECT_EQ(rig.view->wake_text(), QStringLiteral("Claude wants to read GitHub"));
    EXPECT_EQ(rig.view->status_text(),
              c.away ? QStringLiteral("Sent to your phone — you can approve it away from your computer")
                     : QStringLiteral("Your phone has been notified — you can also tap Allow there"));
    if (!c.away) {
      EXPECT_EQ(rig.biometric->reason, std::optional<std::string>("Claude wants to read GitHub"));
    }
  }
}

TEST(QuickAccessLockedView, WithoutAWakeNoIdleQueryAndAGrantOrAnUnlockStopsThePrompt) {
  {
    LockedRig rig;
    rig.idle_answer = QVariant(5000.0);
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.idle_queries, 0);
    EXPECT_EQ(rig.biometric->prompts, 1);
    EXPECT_EQ(rig.biometric->reason, std::nullopt);
  }
  {
    LockedRig rig;
    rig.relay->grant = svc::RemoteGrant{"", "Claude", now_ms + 600'000};
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.biometric->prompts, 0);
    rig.view->tap_fingerprint();  // the button still works by hand
    EXPECT_EQ(rig.biometric->prompts, 1);
  }
  {
    LockedRig rig;
    rig.relay->fail_query = true;  // a failing check is silent
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.biometric->prompts, 0);
    EXPECT_TRUE(rig.toasts.shown.empty());
  }
  {
    LockedRig rig;
    rig.scope.set(svc::is_unlocked_provider, true);
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.biometric->prompts, 0);
  }
}

TEST(QuickAccessLockedView, NotEnabledOrNoKeyHeldGivesTheToastAndTheCaption) {
  struct Case {
    bool available, enabled, key_held;
    std::string toast;
    std::string caption;
  };
  const auto& en = AppLocalizations::en();
  const std::vector<Case> cases = {
      {true, false, false, "info: " + en.unlock_biometric_not_enabled_for_vault("Fingerprint"),
       en.qa_unlock_need_master_for_biometric("Fingerprint")},
      {true, true, false, "info: " + en.qa_unlock_need_master_for_biometric("Fingerprint"),
       en.qa_unlock_need_master_for_biometric("Fingerprint")},
      {false, false, false, "", "Your master password is required to unlock."},
  };
  for (const auto& c : cases) {
    LockedRig rig;
    rig.biometric->now = {.available = c.available, .enabled = c.enabled, .key_held = c.key_held};
    rig.open();
    rig.view->maybe_auto_biometric();
    EXPECT_EQ(rig.biometric->prompts, 0);
    EXPECT_EQ(rig.view->offers_biometric(), c.available);
    EXPECT_EQ(rig.view->caption_text().toStdString(), c.caption);
    if (!c.available) continue;
    EXPECT_EQ(rig.view->fingerprint_button()->toolTip(), QStringLiteral("Fingerprint"));
    rig.view->tap_fingerprint();
    EXPECT_EQ(rig.biometric->prompts, 0);
    EXPECT_EQ(rig.toasts.shown, (std::vector<std::string>{c.toast}));
  }
}

TEST(QuickAccessLockedView, EveryBiometricResultAndAThrow) {
  using R = svc::BiometricUnlockResult;
  const auto& en = AppLocalizations::en();
  struct Case {
    std::optional<R> result;
    bool unlocked;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {R::Success, true, std::nullopt},
      {R::Canceled, false, std::nullopt},
      {R::Invalidated, false, en.unlock_biometric_invalidated("Fingerprint")},
      {R::Failed, false, std::string(en.unlock_biometric_failed())},
      {std::nullopt, false, std::string(en.unlock_biometric_failed())},
  };
  for (const auto& c : cases) {
    LockedRig rig;
    rig.biometric->result = c.result;
    rig.open();
    rig.view->tap_fingerprint();
    const auto name = c.result ? svc::to_string(*c.result) : std::string("throw");
    EXPECT_EQ(rig.scope.read(svc::is_unlocked_provider), c.unlocked) << name;
    EXPECT_EQ(rig.unlocked_calls, c.unlocked ? 1 : 0) << name;
    EXPECT_EQ(rig.view->error_text(), c.error) << name;
    EXPECT_FALSE(rig.view->unlocking()) << name;
  }
  // The invalidated text names the method and the settings path, never another platform's.
  EXPECT_EQ(en.unlock_biometric_invalidated("Fingerprint").find("Touch ID"), std::string::npos);
  EXPECT_NE(en.unlock_biometric_invalidated("Fingerprint").find("Settings → Security"), std::string::npos);
}

TEST(QuickAccessLockedView, PasswordUnlockAndTheFieldsKeys) {
  LockedRig rig;
  rig.biometric->now.available = false;
  rig.auth->refuse = svc::AuthError{"wrong password", svc::AuthErrorKind::InvalidCredentials};
  rig.open();
  // Enter in an empty field does nothing.
  rig.key(Qt::Key_Return);
  EXPECT_TRUE(rig.auth->tried.empty());
  EXPECT_EQ(rig.view->error_text(), std::nullopt);
  QTest::keyClicks(rig.view->password_field(), QStringLiteral("hunter2"));
  rig.key(Qt::Key_Return);
  ASSERT_EQ(rig.auth->tried, (std::vector<std::string>{"hunter2"}));
  ASSERT_TRUE(rig.view->error_text().has_value());
  EXPECT_NE(*rig.view->error_text(), std::string(AppLocalizations::en().unlock_failed()));
  EXPECT_EQ(rig.view->password_field()->text(), QStringLiteral("hunter2"));  // the typed text stays
  EXPECT_TRUE(rig.view->password_field()->hasFocus());
  EXPECT_FALSE(rig.view->unlocking());
  // The first keystroke removes the error; Escape closes and every other key reaches the field.
  QTest::keyClicks(rig.view->password_field(), QStringLiteral("x"));
  EXPECT_EQ(rig.view->error_text(), std::nullopt);
  EXPECT_EQ(rig.closed, 0);
  EXPECT_EQ(rig.view->password_field()->text(), QStringLiteral("hunter2x"));
  rig.key(Qt::Key_Escape);
  EXPECT_EQ(rig.closed, 1);
  // A right password unlocks, clears the field and hands on.
  rig.auth->refuse.reset();
  rig.key(Qt::Key_Return);
  EXPECT_TRUE(rig.scope.read(svc::is_unlocked_provider));
  EXPECT_EQ(rig.unlocked_calls, 1);
  EXPECT_TRUE(rig.view->password_field()->text().isEmpty());
}

// The lock shortcut or the computer locking while the panel unlocks: the lock
// comes after the unlock, and the panel stays locked for the next try.
TEST(QuickAccessLockedView, AnUnlockALaterLockUndoesLeavesThePanelLocked) {
  for (const bool by_fingerprint : {false, true}) {
    SCOPED_TRACE(by_fingerprint ? "fingerprint" : "password");
    LockedRig rig;
    rig.biometric->result = svc::BiometricUnlockResult::Success;
    const auto lock_meanwhile = [&] {
      EXPECT_EQ(rig.auth->unlocks_under_way(), by_fingerprint ? 1 : 0);  // the fake service counts none itself
      (void)rig.auth->lock();
    };
    (by_fingerprint ? rig.biometric->while_prompting : rig.auth->while_unlocking) = lock_meanwhile;
    rig.open();
    const auto unlock = [&] {
      if (by_fingerprint) return rig.view->tap_fingerprint();
      QTest::keyClicks(rig.view->password_field(), QStringLiteral("hunter2"));
      rig.key(Qt::Key_Return);
    };
    unlock();
    EXPECT_FALSE(rig.scope.read(svc::is_unlocked_provider));
    EXPECT_EQ(rig.unlocked_calls, 0);
    EXPECT_FALSE(rig.view->unlocking());
    EXPECT_EQ(rig.view->error_text(), std::nullopt);
    EXPECT_EQ(rig.auth->unlocks_under_way(), 0);
    // The fingerprint's core call follows its prompt, so the lock may have gone first: locked again.
    EXPECT_EQ(rig.auth->locks_asked(), by_fingerprint ? 2u : 1u);

    rig.biometric->while_prompting = nullptr;
    rig.auth->while_unlocking = nullptr;
    if (!by_fingerprint) rig.view->password_field()->clear();
    unlock();
    EXPECT_TRUE(rig.scope.read(svc::is_unlocked_provider));
    EXPECT_EQ(rig.unlocked_calls, 1);
  }
}

TEST(QuickAccessLockedView, ThePhonesFinalAnswerClosesTheLockedPanelAMomentLater) {
  using Phase = svc::RemoteApprovalPhase;
  struct Case {
    Phase phase;
    bool unlocked_meanwhile;
    int closes;
  };
  for (const auto [phase, unlocked_meanwhile, closes] :
       {Case{Phase::Granted, false, 1}, Case{Phase::Denied, false, 1}, Case{Phase::Expired, false, 1},
        Case{Phase::Answered, false, 1}, Case{Phase::Granted, true, 0}, Case{Phase::UnlockedHere, false, 0},
        Case{Phase::Sent, false, 0}, Case{Phase::Failed, false, 0}}) {
    LockedRig rig;
    rig.open();
    rig.wake();
    const int cancelled = rig.biometric->cancelled_prompts;
    rig.scope.set(svc::remote_approval_status_provider,
                  std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{phase}));
    EXPECT_EQ(rig.biometric->cancelled_prompts - cancelled, closes == 1 || unlocked_meanwhile ? 1 : 0)
        << static_cast<int>(phase);
    rig.timers.advance(1'599ms);
    EXPECT_EQ(rig.closed, 0) << static_cast<int>(phase);
    if (unlocked_meanwhile) rig.scope.set(svc::is_unlocked_provider, true);
    rig.timers.advance(1ms);
    EXPECT_EQ(rig.closed, closes) << static_cast<int>(phase);
  }
}

TEST(QuickAccessLockedView, StatusLinesInBothLanguages) {
  using P = svc::RemoteApprovalPhase;
  struct Case {
    P phase;
    std::optional<std::string> detail;
    const char* en;
    const char* zh;
  };
  const std::vector<Case> cases = {
      {P::Granted, "15", "Allowed on your phone for 15 min — the AI can continue", "手机已放行 15 分钟，AI 可以继续了"},
      {P::Granted, "0", "Allowed once on your phone — the AI can continue", "手机已放行这一次，AI 可以继续了"},
      {P::Granted, std::nullopt, "Allowed once on your phone — the AI can continue", "手机已放行这一次，AI 可以继续了"},
      {P::Failed, "timeout", "Couldn't reach your phone — unlock here instead", "没能通知手机，请在这里解锁"},
  };
  for (const auto& c : cases) {
    for (const bool zh : {false, true}) {
      LockedRig rig;
      rig.wake();
      rig.scope.set(svc::remote_approval_status_provider,
                    std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{c.phase, c.detail}));
      rig.open(zh ? AppLocalizations::zh() : AppLocalizations::en());
      EXPECT_EQ(rig.view->status_text().toStdString(), zh ? c.zh : c.en);
    }
  }
  // A relay failure is told in the panel's words for it, not as the generic line.
  LockedRig rig;
  rig.wake();
  rig.scope.set(svc::remote_approval_status_provider,
                std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{
                    P::Failed, std::string("relay_unauthenticated"), svc::ErrorCause::RelayUnauthenticated}));
  rig.open();
  EXPECT_FALSE(rig.view->status_text().isEmpty());
  EXPECT_NE(rig.view->status_text(), QStringLiteral("Couldn't reach your phone — unlock here instead"));
}

TEST(QuickAccessLockedView, Screenshots) {
  for (const auto& [theme, name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    LockedRig rig;
    rig.relay->grant = svc::RemoteGrant{"", "Claude", now_ms + 12 * 60'000};
    rig.wake();
    rig.scope.set(svc::remote_approval_status_provider,
                  std::optional<svc::RemoteApprovalStatus>(svc::RemoteApprovalStatus{svc::RemoteApprovalPhase::Sent}));
    rig.open(AppLocalizations::en(), theme);
    EXPECT_DOUBLE_EQ(rig.view->card_rect().width(), 560);
    EXPECT_EQ(rig.view->unlock_button()->size(), QSize(32, 32));
    EXPECT_EQ(rig.view->fingerprint_button()->size(), QSize(44, 44));
    auto* logo = rig.view->findChild<QWidget*>(QStringLiteral("qa_locked_logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->sizeHint(), QSize(72, 72));
    EXPECT_TRUE(rig.view->grant_line()->isVisibleTo(rig.view));
    screenshot(*rig.view, std::string("quick_access_locked_") + name);
  }
}

// --- the grant line and the banner ------------------------------------------------------------

TEST(RemoteGrantViews, MinutesLeftAsBothEndsShowThem) {
  struct Case {
    std::int64_t left_ms;
    const char* line;
  };
  for (const auto& c :
       {Case{61'000, "Claude allowed · 2 min left"}, Case{10'000, "Claude allowed · 1 min left"},
        Case{29 * 60'000 + 30'000, "Claude allowed · 30 min left"}, Case{-5'000, "Claude allowed · 1 min left"}}) {
    Rig rig;
    rig.relay->grant = svc::RemoteGrant{"", "Claude", rig.now() + c.left_ms};
    vault_ui::vault::ActiveGrantLine line(rig.scope, rig.timers, AppLocalizations::en());
    EXPECT_EQ(line.text().toStdString(), c.line);
  }
}

TEST(RemoteGrantViews, TheLinePollsEveryFiveSecondsAndLockNowRemovesItAtOnce) {
  Rig rig;
  rig.show();
  auto* line =
      new vault_ui::vault::ActiveGrantLine(rig.scope, rig.timers, AppLocalizations::en(), ds::Scale(), &rig.window);
  EXPECT_EQ(rig.relay->queries, 1);
  EXPECT_FALSE(line->isVisibleTo(&rig.window));
  rig.relay->grant = svc::RemoteGrant{"", "Claude", rig.now() + 600'000};
  rig.timers.advance(4'999ms);
  EXPECT_FALSE(line->grant().has_value());
  rig.timers.advance(1ms);
  EXPECT_EQ(rig.relay->queries, 2);
  EXPECT_TRUE(line->isVisibleTo(&rig.window));
  // A failed poll keeps what the line shows.
  rig.relay->fail_query = true;
  rig.timers.advance(5s);
  EXPECT_TRUE(line->grant().has_value());
  rig.relay->fail_query = false;
  QTest::mouseClick(line->lock_button(), Qt::LeftButton);
  EXPECT_EQ(rig.relay->ended, 1);
  EXPECT_FALSE(line->grant().has_value());
  EXPECT_FALSE(line->isVisibleTo(&rig.window));
  EXPECT_EQ(rig.relay->queries, 4);
}

TEST(RemoteGrantViews, TheBannerRefreshesEvery15SecondsAndOnResume) {
  Rig rig;
  rig.show();
  const svc::RemoteGrant grant{"req-1", "Claude", rig.now() + 95'000};
  rig.scope.set(svc::active_remote_grant_provider, std::optional<svc::RemoteGrant>(grant));
  auto* banner = new vault_ui::vault::RemoteGrantBanner(rig.scope, rig.timers, AppLocalizations::en(), rig.toasts,
                                                        grant, ds::Scale(), &rig.window);
  EXPECT_EQ(banner->title_text(), QStringLiteral("Claude allowed"));
  auto* subtitle = banner->findChildren<QLabel*>().at(1);
  EXPECT_EQ(subtitle->text(), QStringLiteral("2 min left"));
  rig.timers.advance(45s);  // 50 s left
  EXPECT_EQ(subtitle->text(), QStringLiteral("1 min left"));
  EXPECT_TRUE(rig.scope.read(svc::active_remote_grant_provider).has_value());
  // The grant runs out in the background: the return to the foreground clears it before the timer.
  rig.clock.advance(55s);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_FALSE(rig.scope.read(svc::active_remote_grant_provider).has_value());
}

TEST(RemoteGrantViews, TheBannerIsBusyUntilTheRevokeFails) {
  Rig rig;
  rig.show();
  const svc::RemoteGrant grant{"req-1", "Claude", rig.now() + 600'000};
  vault_ui::vault::RemoteGrantBanner banner(rig.scope, rig.timers, AppLocalizations::en(), rig.toasts, grant);
  banner.lock_now();
  EXPECT_TRUE(banner.busy());
  EXPECT_TRUE(banner.lock_button()->options().loading);
  EXPECT_FALSE(banner.lock_button()->is_interactive());
  banner.lock_now();  // a second tap while busy sends nothing
  EXPECT_EQ(rig.relay->revoked, (std::vector<std::string>{"req-1"}));
  rig.relay->revoke_answer->complete(std::unexpected(svc::ServiceError{"HTTP 502"}));
  QApplication::processEvents();
  EXPECT_FALSE(banner.busy());
  EXPECT_TRUE(banner.lock_button()->is_interactive());
  ASSERT_EQ(rig.toasts.shown.size(), 1u);
  EXPECT_EQ(rig.toasts.shown[0].rfind("warning: ", 0), 0u);
  banner.lock_now();
  rig.relay->revoke_answer->complete({});
  QApplication::processEvents();
  EXPECT_TRUE(banner.busy());  // it stays busy: the banner is going away
  EXPECT_EQ(rig.toasts.shown.back(), "Computer locked");
}

TEST(RemoteGrantViews, Screenshots) {
  for (const auto& [theme, name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    Rig rig;
    rig.relay->grant = svc::RemoteGrant{"", "Claude", rig.now() + 12 * 60'000};
    ds::install_theme(rig.window, theme);
    auto* column = new QWidget(&rig.window);
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(new vault_ui::vault::RemoteGrantBanner(rig.scope, rig.timers, AppLocalizations::en(), rig.toasts,
                                                             *rig.relay->grant, ds::Scale(), column));
    layout->addWidget(
        new vault_ui::vault::ActiveGrantLine(rig.scope, rig.timers, AppLocalizations::en(), ds::Scale(), column));
    column->resize(420, 110);
    rig.show(theme);
    screenshot(*column, std::string("remote_grant_banner_and_line_") + name);
  }
}

}  // namespace quick_access_panes_test
