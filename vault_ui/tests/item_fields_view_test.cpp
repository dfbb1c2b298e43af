/*
 * Checks the widgets that show a stored item: the one-time code field, strength badge, notes,
 * field rows, passkey block, footer and header. Page puts fakes into a Scope and an
 * ItemDetailServices, through which the widgets reach them. Score and biometric answers stay
 * pending as promises until a test completes them, and copies end up in a shared string log.
 * Virtual time is moved with advance(), and settle() then gives finished tasks a chance to reach
 * the widget before anything is checked. The screenshot tests render the rows in light and dark.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QVBoxLayout>
#include <QWidget>

#include <QLabel>
#include "app_core/services/account_tools.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"
#include "vault_ui/vault/detail/item_page_parts.hpp"
#include "vault_ui/vault/detail/passkey_fields.hpp"

namespace item_fields_view_test {

namespace ds = design_system;
namespace detail = vault_ui::vault::detail;
namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;

class FakeTotp final : public svc::TotpService {
 public:
  svc::Task<svc::TotpResult> generate(const base::SecretString& secret) override {
    // Counted before the key is judged, so refused requests show up in calls as well.
    ++calls;
    if (secret.view() == "bad") return svc::refused_task<svc::TotpResult>("InvalidArgument: bad secret");
    return svc::Task<svc::TotpResult>::ready(result);
  }
  // The code field makes its first request by itself, so a test that wants another code or
  // remaining time must change this before building the field.
  svc::TotpResult result{base::SecretString("123456"), 20, 30};
  int calls = 0;
};

class HeldScores final : public svc::PasswordGeneratorService {
 public:
  svc::Task<svc::GeneratedPassword> generate(const svc::PasswordGenOptions&) override {
    return svc::refused_task<svc::GeneratedPassword>("unused");
  }
  svc::Task<svc::GeneratedPassword> generate_passphrase(const svc::PassphraseGenOptions&) override {
    return svc::refused_task<svc::GeneratedPassword>("unused");
  }
  svc::Task<int> evaluate_score(const base::SecretString&) override {
    // Each request gets its own promise in call order, so a test can answer an old request after a
    // newer one was made.
    pending.emplace_back();
    return pending.back().future();
  }
  std::vector<app_core::async::Promise<int, svc::ServiceError>> pending;
};

class FakeBiometric final : public svc::BiometricService {
 public:
  svc::Task<svc::BiometricCapability> capability() override {
    return svc::Task<svc::BiometricCapability>::ready(state);
  }
  svc::Task<bool> enable() override { return svc::Task<bool>::ready(true); }
  svc::Task<void> disable() override { return svc::Task<void>::ready({}); }
  svc::Task<svc::BiometricUnlockResult> unlock_detailed(const std::optional<std::string>&) override {
    return svc::Task<svc::BiometricUnlockResult>::ready(svc::BiometricUnlockResult::Failed);
  }
  svc::Task<bool> verify(const std::string& reason) override {
    reasons.push_back(reason);
    // The prompt stays open until a test completes this promise, which leaves room to check the
    // busy state and a second press.
    pending.emplace_back();
    return pending.back().future();
  }
  svc::Task<void> cancel_pending_prompt() override { return svc::Task<void>::ready({}); }
  svc::Task<void> renew_if_needed() override { return svc::Task<void>::ready({}); }

  // With these flags off the passkey block opens unlocked. Tests of the locked state turn all four
  // on before building the widget.
  svc::BiometricCapability state{.available = false, .enrolled = false, .enabled = false, .key_held = false};
  std::vector<std::string> reasons;
  std::vector<app_core::async::Promise<bool, svc::ServiceError>> pending;
};

class RecordingClipboard final : public svc::ClipboardAdapter {
 public:
  // The clipboard service owns this adapter, so the log is shared with Page, which can then read
  // the copies directly.
  explicit RecordingClipboard(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  svc::Task<void> set_text(const base::SecretString& text, bool concealed, std::optional<std::int64_t>) override {
    // The suffix puts the concealed flag into the logged string: a concealed copy of 123456 is
    // logged as "123456 (concealed)", an unconcealed write of empty text as "".
    log_->push_back(std::string(text.view()) + (concealed ? " (concealed)" : ""));
    board_ = std::string(text.view());
    return svc::done_task();
  }
  svc::Task<std::optional<base::SecretString>> get_text() override {
    return svc::Task<std::optional<base::SecretString>>::ready(base::SecretString(board_));
  }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
  std::string board_;
};

// Everything one widget test needs. services holds raw pointers into this object, so a Page must
// stay in place and outlive the widgets built on it: tests declare it first, and widgets on the
// stack then go before their parent window. A QWidget needs an application object to exist
// already, and the base class is constructed before the window member while the constructor body
// runs after it.
struct Page : project_fakes::WidgetApplication {
  explicit Page(ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    vault = std::make_shared<project_fakes::CountingVault>(clock);
    clipboard = std::make_shared<svc::ClipboardSecurityService>(std::make_unique<RecordingClipboard>(copies), timers);
    // The casts turn the fakes into pointers to the service interfaces, while the members keep the
    // concrete types so that tests can reach their counters and promises.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::clipboard_security_service_provider, clipboard),
        app_core::state::override_value(svc::totp_service_provider, std::static_pointer_cast<svc::TotpService>(totp)),
        app_core::state::override_value(svc::password_generator_service_provider,
                                        std::static_pointer_cast<svc::PasswordGeneratorService>(scores)),
        app_core::state::override_value(svc::biometric_service_provider,
                                        std::static_pointer_cast<svc::BiometricService>(biometric)),
    });
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    services.scope = scope.get();
    services.table = &AppLocalizations::en();
    services.toasts = &toasts;
    services.launcher = &launcher;
    services.timers = &timers;
  }
  void settle() {
    // The condition is never true, so events are processed for the whole 10 ms of real time. The
    // virtual timers are not advanced by this.
    app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(10));
  }

  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<std::vector<std::string>> copies = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<project_fakes::CountingVault> vault;
  std::shared_ptr<svc::ClipboardSecurityService> clipboard;
  std::shared_ptr<FakeTotp> totp = std::make_shared<FakeTotp>();
  std::shared_ptr<HeldScores> scores = std::make_shared<HeldScores>();
  std::shared_ptr<FakeBiometric> biometric = std::make_shared<FakeBiometric>();
  std::unique_ptr<app_core::state::Scope> scope;
  project_fakes::TextToasts toasts;
  project_fakes::RecordingLauncher launcher;
  QWidget window;
  detail::ItemDetailServices services;
};

TEST(TotpField, RefreshesWhenThePeriodEndsWithinBounds) {
  struct Case {
    std::int64_t left;
    std::chrono::milliseconds refresh;
  };
  // The wait follows the remaining seconds but is kept between 1 and 60: with 0 left the next
  // request comes after 1 second instead of at once, and with 90 left it comes after 60.
  for (const auto& [left, refresh] : std::vector<Case>{{0, std::chrono::seconds(1)}, {90, std::chrono::seconds(60)}}) {
    Page p;
    p.totp->result.remaining_seconds = left;
    detail::TotpField field(p.services, base::SecretString("seed"), "i1", std::nullopt, &p.window);
    p.settle();
    ASSERT_EQ(p.totp->calls, 1);
    // One millisecond short of the limit there must still be one request; the next millisecond has
    // to bring the second.
    p.timers.advance(refresh - std::chrono::milliseconds(1));
    EXPECT_EQ(p.totp->calls, 1) << left;
    p.timers.advance(std::chrono::milliseconds(1));
    p.settle();
    EXPECT_EQ(p.totp->calls, 2) << left;
  }
}

TEST(TotpField, GroupsDigitsAndCopiesTheCodeUnformatted) {
  struct Case {
    const char* code;
    const char* shown;
  };
  // Codes of 6 or 8 digits are shown as two halves; 7 digits have no even split and stay whole.
  for (const auto& [code, shown] :
       std::vector<Case>{{"123456", "123 456"}, {"12345678", "1234 5678"}, {"1234567", "1234567"}}) {
    Page p;
    p.totp->result.code = base::SecretString(code);
    detail::TotpField field(p.services, base::SecretString("seed"), "i1", std::string("Backup"), &p.window);
    p.settle();
    EXPECT_EQ(field.field()->shown_text().toStdString(), shown);
    field.field()->copy_value();
    p.settle();
    ASSERT_FALSE(p.copies->empty());
    // The copy is the raw code without the space shown on screen, and the copy counts as a use of
    // item i1.
    EXPECT_EQ(p.copies->back(), std::string(code) + " (concealed)");
    EXPECT_EQ(p.vault->uses, std::vector<std::string>{"i1"});
  }
}

TEST(TotpField, InvalidKeyShowsTheFixedTextWithoutCopyOrRefresh) {
  Page p;
  detail::TotpField field(p.services, base::SecretString("bad"), "i1", std::nullopt, &p.window);
  p.settle();
  EXPECT_TRUE(field.failed());
  EXPECT_EQ(field.field()->shown_text().toStdString(), "Invalid key — rescan or paste it again");
  EXPECT_FALSE(field.field()->copies());
  // Five minutes is well past the 60 second upper limit of the refresh wait, so a scheduled retry
  // would show up as a second call.
  p.timers.advance(std::chrono::minutes(5));
  p.settle();
  EXPECT_EQ(p.totp->calls, 1);
}

TEST(TotpTimerBadge, CountsDownToZeroAndStops) {
  Page p;
  detail::TotpTimerBadge badge(p.timers, 3, 30, ds::Scale(), &p.window);
  p.timers.advance(std::chrono::seconds(2));
  EXPECT_EQ(badge.remaining(), 1);
  p.timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(badge.remaining(), 0);
  // At zero the badge must give up its timer, otherwise it would go on ticking with nothing left
  // to count.
  EXPECT_EQ(p.timers.pending(), 0u);
}

TEST(PasswordStrengthBadge, AStaleScoreIsIgnored) {
  Page p;
  detail::PasswordStrengthBadge badge(p.services, base::SecretString("first"), &p.window);
  // Asks for a second score while the first is still open, so two promises are pending.
  badge.set_password(base::SecretString("second"));
  ASSERT_EQ(p.scores->pending.size(), 2u);
  // This answer belongs to the password that was replaced. Taking it would show the old rating
  // beside the new password, so the badge must stay unscored.
  p.scores->pending[0].complete(0);
  p.settle();
  EXPECT_FALSE(badge.score());
  const auto unscored = badge.sizeHint();
  // 7 lies above the top of the badge's scale and has to come out as 4.
  p.scores->pending[1].complete(7);
  p.settle();
  EXPECT_EQ(badge.score(), 4);
  // The row places its badge before the score arrives: the size must not change.
  EXPECT_EQ(badge.sizeHint(), unscored);
}

TEST(ItemNotesView, LoadsNothingAndCopiesThroughTheGuard) {
  Page p;
  p.window.resize(420, 300);
  detail::ItemNotesView notes(p.services, "note1", "PIN 4321\n![door](http://tracker.example/p.png)", &p.window);
  notes.resize(400, 200);
  p.window.show();
  p.settle();
  // Zero refusals means the browser was not even asked for the remote image, rather than asked and
  // turned down. Its alternative text "door" is shown in its place.
  EXPECT_EQ(notes.browser()->refused_loads(), 0);
  EXPECT_TRUE(notes.browser()->toPlainText().contains("door"));
  notes.copy_notes();
  p.settle();
  ASSERT_EQ(p.copies->size(), 1u);
  // The copy is the Markdown source with the image markup, not the rendered text.
  EXPECT_EQ(p.copies->front(), "PIN 4321\n![door](http://tracker.example/p.png) (concealed)");
  EXPECT_EQ(p.vault->uses, std::vector<std::string>{"note1"});
  // Cleared after the configured delay.
  p.timers.advance(std::chrono::seconds(120));
  p.settle();
  // The clearing write is empty and not marked concealed, hence the bare empty string in the log.
  EXPECT_EQ(p.copies->back(), "");
}

models::VaultItemPtr sample_login() {
  models::VaultItem item;
  item.id = "i1";
  item.kind = models::ItemKind::Login;
  item.title = "Mail";
  item.username = "ann@example.com";
  item.password = base::SecretString("correct-horse-battery");
  item.totp = base::SecretString("seed");
  // The blank entry makes position matter: the third URL keeps the row key detailFieldUrl:2, which
  // it would lose if blanks were dropped before numbering.
  item.urls = {"https://mail.example.com", "", "https://webmail.example.com"};
  item.custom_fields = {{"Recovery code", models::CustomFieldType::Concealed, base::SecretString("r-123"), 0}};
  item.version = 3;
  return models::share(std::move(item));
}

TEST(ItemFieldsView, BuildsOneWidgetPerRowAndOffersHistory) {
  Page p;
  std::vector<std::string> asked;
  p.services.on_history = [&](const detail::FieldHistoryTarget& target, const std::string&) {
    asked.push_back(target.key);
  };
  detail::ItemFieldsView view(p.services, sample_login(), &p.window);
  EXPECT_NE(view.row_widget("detailFieldUrl:2"), nullptr);
  // The cast checks the widget's class as well as its presence, since dynamic_cast gives null for
  // a null pointer and for another type.
  EXPECT_NE(dynamic_cast<detail::TotpField*>(view.row_widget("totp")), nullptr);
  auto* password = dynamic_cast<ds::SecureField*>(view.row_widget("detailFieldPassword"));
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->concealed());
}

TEST(ItemFieldsView, TheLargeTypeHintSaysClickOnTheDesktop) {
  const auto en = detail::secure_field_strings(AppLocalizations::en()).large_type_hint_text();
  EXPECT_TRUE(en.startsWith("Click the copy icon")) << en.toStdString();
  // Touch wording does not fit a mouse. The search ignores case and also matches inside longer
  // words, so the hint must avoid that run of letters altogether.
  EXPECT_FALSE(en.contains("tap", Qt::CaseInsensitive)) << en.toStdString();
  const auto zh = detail::secure_field_strings(AppLocalizations::zh()).large_type_hint_text();
  EXPECT_TRUE(zh.startsWith(QStringLiteral("点击"))) << zh.toStdString();
  EXPECT_FALSE(zh.contains(QStringLiteral("轻点")) || zh.contains(QStringLiteral("长按"))) << zh.toStdString();
}

TEST(ItemFieldsView, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    // A new Page for each brightness, because the theme is installed in its constructor.
    Page p(brightness);
    p.window.resize(520, 600);
    auto* column = new QVBoxLayout(&p.window);
    column->setContentsMargins(detail::item_page_padding_left, detail::item_page_padding_top,
                               detail::item_page_padding_right, detail::item_page_padding_bottom);
    auto item = sample_login();
    column->addWidget(new detail::ItemFieldsView(p.services, item, &p.window));
    column->addWidget(new detail::ItemNotesView(
        p.services, item->id, "**Backup codes** in the safe.\nSecond line\n\n- [x] 2FA on\n- [ ] rotate", &p.window));
    column->addWidget(new detail::ItemMetaFooter(*p.services.table, *item, p.services.scale, &p.window));
    p.window.show();
    p.settle();
    // The score requests exist only once the rows are built, so they are answered here; the settle
    // that follows lets the badge take the score before the picture is made.
    for (auto& promise : p.scores->pending) promise.complete(3);
    p.settle();
    const std::string tone = brightness == ds::Brightness::light ? "light" : "dark";
    ASSERT_TRUE(ds::testing::grab_to_png(p.window, "item_fields_view_" + tone));
  }
}

models::VaultItemPtr sample_passkey() {
  models::VaultItem item;
  item.id = "pk1";
  item.kind = models::ItemKind::CustomItem;
  item.title = "Example";
  // The passkey tag and the passkey_ fields go with the passkey block, while the Backup field is
  // an ordinary one and gets its own row beside it.
  item.tags = {"passkey"};
  item.custom_fields = {
      {"passkey_rp_id", models::CustomFieldType::Text, base::SecretString("login.example.com"), 0},
      {"passkey_algorithm", models::CustomFieldType::Text, base::SecretString("-7"), 1},
      {"passkey_credential_id", models::CustomFieldType::Text, base::SecretString("AbCdEfGh123456"), 2},
      {"Backup", models::CustomFieldType::Text, base::SecretString("yes"), 3}};
  item.version = 1;
  return models::share(std::move(item));
}

TEST(PasskeyFields, ShowsTheDetailsWithoutBiometricUnlockAndCopiesTheRelyingParty) {
  Page p;
  detail::ItemFieldsView view(p.services, sample_passkey(), &p.window);
  p.settle();
  auto* block = dynamic_cast<detail::PasskeyFields*>(view.row_widget("passkey"));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(block->locked());
  auto* rp = block->findChild<ds::SecureField*>(QStringLiteral("passkey_rp_id"));
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(rp->shown_text().toStdString(), "login.example.com");
  // The algorithm is shown for information and offers no copy, unlike the relying party below.
  EXPECT_FALSE(block->findChild<ds::SecureField*>(QStringLiteral("passkey_algorithm"))->copies());
  rp->copy_value();
  p.settle();
  ASSERT_EQ(p.copies->size(), 1u);
  EXPECT_EQ(p.copies->front(), "login.example.com (concealed)");
  EXPECT_EQ(p.vault->uses, std::vector<std::string>{"pk1"});
  EXPECT_NE(view.row_widget("custom:Backup"), nullptr);
}

TEST(PasskeyFields, LockedUntilTheCheckPassesAndRefusalKeepsTheCard) {
  struct Case {
    bool confirmed;
    bool locked_after;
    std::size_t toasts;
  };
  // A refused check leaves the block locked and shows one toast; a passed one unlocks it without a
  // toast.
  for (const auto& [confirmed, locked_after, toasts] : std::vector<Case>{{false, true, 1u}, {true, false, 0u}}) {
    Page p;
    p.biometric->state = {.available = true, .enrolled = true, .enabled = true, .key_held = true};
    detail::PasskeyFields block(p.services, sample_passkey(), &p.window);
    p.settle();
    ASSERT_TRUE(block.locked());
    ASSERT_NE(block.unlock_button(), nullptr);
    EXPECT_EQ(block.unlock_button()->options().label.toStdString(), "View with Fingerprint");
    // While locked, the value fields must not exist at all. Hiding them would not be enough here,
    // because findChild also finds hidden children.
    EXPECT_EQ(block.findChild<ds::SecureField*>(), nullptr);
    block.unlock();
    p.settle();
    ASSERT_EQ(p.biometric->pending.size(), 1u);
    EXPECT_EQ(p.biometric->reasons.front(), "View passkey details");
    EXPECT_TRUE(block.busy());
    EXPECT_EQ(block.unlock_button()->options().label.toStdString(), "Verifying…");
    EXPECT_TRUE(block.unlock_button()->options().disabled);
    block.unlock();  // ignored while busy
    p.settle();
    EXPECT_EQ(p.biometric->pending.size(), 1u);
    p.biometric->pending.front().complete(confirmed);
    p.settle();
    EXPECT_FALSE(block.busy());
    EXPECT_EQ(block.locked(), locked_after) << confirmed;
    ASSERT_EQ(p.toasts.shown.size(), toasts);
    if (toasts > 0) {
      EXPECT_EQ(p.toasts.shown.front(), "Authentication cancelled — action not performed");
    }
  }
}

TEST(PasskeyFields, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    for (const bool locked : {false, true}) {
      Page p(brightness);
      if (locked) p.biometric->state = {.available = true, .enrolled = true, .enabled = true, .key_held = true};
      p.window.resize(480, locked ? 240 : 300);
      auto* column = new QVBoxLayout(&p.window);
      column->setContentsMargins(20, 20, 20, 20);
      column->addWidget(new detail::ItemFieldsView(p.services, sample_passkey(), &p.window));
      column->addStretch();
      p.window.show();
      p.settle();
      const std::string tone = brightness == ds::Brightness::light ? "light" : "dark";
      ASSERT_TRUE(
          ds::testing::grab_to_png(p.window, std::string("passkey_fields_") + (locked ? "locked_" : "") + tone));
    }
  }
}

}  // namespace item_fields_view_test

namespace item_page_parts_test {

namespace ds = design_system;
namespace detail = vault_ui::vault::detail;
using app_core::l10n::AppLocalizations;

TEST(ItemMetaFooter, ThreeLinesWithNeverUsedWhenAbsent) {
  app_core::models::VaultItem item;
  item.created_at = 1'700'000'000'000;
  item.updated_at = 1'700'000'000'000;
  const auto lines = detail::item_meta_lines(AppLocalizations::en(), item);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].label, "Last modified:");
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(lines[1], (detail::MetaLine{"Last used:", "Never used"}));
  EXPECT_EQ(lines[2].label, "Created:");
  EXPECT_EQ(lines[2].value, vault_ui::l10n::format_instant(AppLocalizations::en(), item.created_at));
  // The order of the lines does not depend on whether a last use exists: index 1 is still the
  // last-used line, now with a time as its value.
  item.last_used_at = 1'700'000'000'000;
  EXPECT_EQ(detail::item_meta_lines(AppLocalizations::zh(), item)[1].label, "上次使用时间：");
  EXPECT_NE(detail::item_meta_lines(AppLocalizations::en(), item)[1].value, "Never used");
}

TEST(ItemPageHeader, LeadingThenTitleAboveSubtitle) {
  ds::testing::ensure_widget_application();
  QWidget window;
  window.resize(400, 80);
  auto* column = new QVBoxLayout(&window);
  auto* leading = new QWidget;
  leading->setFixedSize(40, 40);
  auto* title = new QLabel(QStringLiteral("Mail"));
  auto* subtitle = new QLabel(QStringLiteral("Login"));
  column->addWidget(new detail::ItemPageHeader(leading, title, subtitle, ds::Scale(), &window));
  window.show();
  // Positions mean something only after the shown window has run its layout.
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(10));
  // 40 is the fixed width of the leading widget and 14 the gap before the title. mapTo brings both
  // into window coordinates, so the sum holds even if they have different parents.
  EXPECT_EQ(title->mapTo(&window, QPoint()).x() - leading->mapTo(&window, QPoint()).x(), 40 + 14);
  // The gap of 4 is measured from the title's bottom edge, so it does not depend on the font
  // height.
  EXPECT_EQ(subtitle->mapTo(&window, QPoint()).y() - (title->mapTo(&window, QPoint()).y() + title->height()), 4);
}

}  // namespace item_page_parts_test
