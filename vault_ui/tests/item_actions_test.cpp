/*
 * Checks what happens when a user copies a field of a vault item or opens its website: what
 * reaches the clipboard, the autofill queue and the browser, and which toast appears. The
 * ItemActions fixture puts fake services into a Scope and bundles it with a text table and a toast
 * presenter in an ActionView, which the tests pass to the functions under test. Copies go through
 * a ClipboardSecurityService to a fake adapter that writes to a shared Board. The tests then read
 * the board, the recorded calls and the toasts. The last two tests replace the fake presenter with
 * a ToastManager on a real widget.
 */
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace item_actions_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;
using vault_ui::utils::ItemCopyField;

// One character but two bytes in UTF-8. The expected toasts are compared byte for byte, so an
// ordinary space in its place fails the test.
constexpr char nbsp[] = "\u00a0";

// Clipboard state shared by the fake adapter and the tests, because the adapter itself is handed
// over to the service. An unset content means nothing was ever written, while an empty string
// means the clipboard was cleared. The delays are in seconds, with one entry for each successful
// write that carried an expiry.
struct Board {
  std::optional<std::string> content;
  std::vector<std::int64_t> delays;
  bool set_fails = false;
};

class FakeClipboard final : public svc::ClipboardAdapter {
 public:
  explicit FakeClipboard(std::shared_ptr<Board> board) : board_(std::move(board)) {}
  svc::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t> expires) override {
    // A failing write returns before it touches the board, so content and delays still show the
    // state from before the attempt.
    if (board_->set_fails) return svc::Task<void>::failed(svc::ServiceError{"no clipboard"});
    board_->content = std::string(text.view());
    if (expires) board_->delays.push_back(*expires);
    return svc::done_task();
  }
  svc::Task<std::optional<base::SecretString>> get_text() override {
    if (!board_->content) return svc::Task<std::optional<base::SecretString>>::ready(std::nullopt);
    return svc::Task<std::optional<base::SecretString>>::ready(base::SecretString(*board_->content));
  }

 private:
  std::shared_ptr<Board> board_;
};

// A vault whose detail fetch answers from a map, or waits while `hold` is set.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // An id that is not in details gives a successful task holding a null pointer, not an error, so
  // callers have to handle a missing record. With hold set, the task stays pending until the test
  // completes the matching promise in held, which lets a test act in the middle of a fetch.
  svc::Task<VaultItemPtr> fetch_detail(const std::string& id) override {
    if (hold) {
      held.emplace_back();
      return held.back().future();
    }
    const auto found = details.find(id);
    return svc::Task<VaultItemPtr>::ready(found == details.end() ? nullptr : found->second);
  }
  svc::Task<void> record_use(const std::string& id) override {
    uses.push_back(id);
    return svc::done_task();
  }
  std::map<std::string, VaultItemPtr> details;
  std::vector<std::string> uses;
  bool hold = false;
  std::vector<app_core::async::Promise<VaultItemPtr, svc::ServiceError>> held;
};

class FakeTotp final : public svc::TotpService {
 public:
  // Accepts exactly one secret and answers it with a fixed code. Every other secret fails, which
  // stands for one that cannot be used.
  svc::Task<svc::TotpResult> generate(const base::SecretString& secret) override {
    if (secret.view() != "JBFHX9CSUMMI2IFV") return svc::Task<svc::TotpResult>::failed(svc::ServiceError{"bad"});
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), 20, 30});
  }
};

class FakeAutofill final : public svc::AutofillBridgeService {
 public:
  svc::Task<std::optional<std::string>> enqueue_autofill(const std::string& item_id, const std::string& url,
                                                         std::optional<std::string>) override {
    // The request is recorded before the failure check, so queued also lists attempts that failed.
    // The error text is deliberately unlike the toast expected in OpenWebsiteFailures: the message
    // has to follow from the error kind.
    queued.push_back(item_id + " " + url);
    if (fails)
      return svc::Task<std::optional<std::string>>::failed(svc::ServiceError{"reworded", svc::ErrorKind::NotUnlocked});
    return svc::Task<std::optional<std::string>>::ready(std::string("queued"));
  }
  std::vector<std::string> queued;
  bool fails = false;
};

class FakeLauncher final : public vault_ui::utils::UrlLauncher {
 public:
  // Records the address even when the answer is false, so a test can tell a refused launch from
  // one that was not tried.
  svc::Task<bool> open_external(const QUrl& url) override {
    opened.push_back(url.toString().toStdString());
    return svc::Task<bool>::ready(answer);
  }
  std::vector<std::string> opened;
  bool answer = true;
};

// One recorded toast. A plain or error toast has an empty action label and a null on_action, so
// only toasts from show_with_action() can be clicked by a test.
struct Toast {
  std::string message;
  std::string action;
  std::function<void()> on_action;
  bool error = false;
};

class FakeToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back({message, "", nullptr, false}); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    // Only toasts with an action update the duration. After a plain or error toast it still holds
    // the earlier value.
    last_duration = duration;
    shown.push_back({message, label, std::move(on_action), false});
  }
  void show_error(const std::string& message) override { shown.push_back({message, "", nullptr, true}); }
  std::vector<Toast> shown;
  std::chrono::milliseconds last_duration{0};
};

// Builds an immutable login item. Arguments left out stay unset in the item, which is how a test
// makes a list entry that lacks a value its full record in details has.
VaultItemPtr login(std::string id, std::optional<std::string> password = std::nullopt,
                   std::vector<std::string> urls = {}, std::optional<std::string> totp = std::nullopt) {
  VaultItem item;
  item.id = std::move(id);
  item.title = "Bank";
  item.username = "ana";
  if (password) item.password = base::SecretString(*password);
  if (totp) item.totp = base::SecretString(*totp);
  item.urls = std::move(urls);
  return std::make_shared<const VaultItem>(std::move(item));
}

class ItemActions : public ::testing::Test {
 protected:
  void SetUp() override {
    design_system::testing::ensure_widget_application();
    clipboard_ = std::make_shared<svc::ClipboardSecurityService>(std::make_unique<FakeClipboard>(board_), timers_);
    // The overrides make the code under test find the fakes when it reads these providers. The
    // clipboard service is a real one over the fake adapter, so its own expiry and clearing logic
    // takes part in the tests.
    scope_ = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::clipboard_security_service_provider,
                                        std::shared_ptr<svc::ClipboardSecurityService>(clipboard_)),
        app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault_)),
        app_core::state::override_value(svc::totp_service_provider, std::shared_ptr<svc::TotpService>(totp_)),
        app_core::state::override_value(svc::autofill_bridge_service_provider,
                                        std::shared_ptr<svc::AutofillBridgeService>(autofill_)),
    });
    use(AppLocalizations::en(), 30);
  }
  // Switches language and clear delay, also in the middle of a test. It builds view_ anew, so the
  // presenter goes back to toasts_, and a test with its own presenter must set it after this call.
  // The table is kept by address and has to outlive the view.
  void use(const AppLocalizations& table, std::int64_t clear_seconds) {
    view_ = vault_ui::utils::ActionView{view_object_.get(), &table, &toasts_, scope_.get()};
    scope_->set(svc::clipboard_clear_seconds_provider, clear_seconds);
  }
  // The result has two layers: the outer optional is empty when no result came within two seconds,
  // and the inner expected holds the value or the service error. Tests that need the value check
  // both layers before they dereference twice; checking only the outer one proves just that the
  // task ended.
  template <class T>
  std::optional<std::expected<T, svc::ServiceError>> wait(app_core::async::Future<T, svc::ServiceError> future) {
    return app_core::testing::wait_for(std::move(future), std::chrono::seconds(2));
  }
  // Returns the texts in the order shown. Comparing the whole vector also catches an extra or
  // missing toast.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& toast : toasts_.shown) out.push_back(toast.message);
    return out;
  }

  // Members are built in this order and destroyed in reverse. The clock must come before the
  // timers and the vault, which are constructed from it.
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  std::shared_ptr<Board> board_ = std::make_shared<Board>();
  std::shared_ptr<svc::ClipboardSecurityService> clipboard_;
  std::shared_ptr<FakeVault> vault_ = std::make_shared<FakeVault>(clock_);
  std::shared_ptr<FakeTotp> totp_ = std::make_shared<FakeTotp>();
  std::shared_ptr<FakeAutofill> autofill_ = std::make_shared<FakeAutofill>();
  std::unique_ptr<app_core::state::Scope> scope_;
  // Stands for the widget behind the view. A test resets it to act out a view that closes while a
  // task is still running.
  std::unique_ptr<QObject> view_object_ = std::make_unique<QObject>();
  FakeToasts toasts_;
  FakeLauncher launcher_;
  vault_ui::utils::ActionView view_;
};

TEST_F(ItemActions, CopyToastsByteForByteWithClearNow) {
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("s3cret"), "i1")));
  ASSERT_EQ(toasts_.shown.size(), 1u);
  EXPECT_EQ(toasts_.shown[0].message, std::string("Copied password · clears") + nbsp + "in" + nbsp + "30s");
  EXPECT_EQ(toasts_.shown[0].action, "Clear now");
  EXPECT_EQ(toasts_.last_duration, std::chrono::milliseconds(4000));
  EXPECT_EQ(board_->delays, std::vector<std::int64_t>{30});
  EXPECT_EQ(vault_->uses, std::vector<std::string>{"i1"});
  // Runs the Clear now action as a click would. The clearing ends asynchronously, so the test
  // processes events until the second toast arrives.
  toasts_.shown[0].on_action();
  app_core::testing::process_events_until([&] { return toasts_.shown.size() == 2; }, std::chrono::seconds(1));
  ASSERT_EQ(toasts_.shown.size(), 2u);
  EXPECT_EQ(toasts_.shown[1].message, "Clipboard cleared");
  // The content must be present but empty: clearing writes an empty string and does not unset the
  // value.
  EXPECT_EQ(board_->content, std::string());

  use(AppLocalizations::zh(), 30);
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("x"))));
  // The Chinese text keeps the label as passed, with its capital, where the English one turned it
  // into "password".
  EXPECT_EQ(toasts_.shown.back().message, std::string("已复制Password · 30") + nbsp + "秒后自动清除");
  EXPECT_EQ(toasts_.shown.back().action, "立即清除");
}

TEST_F(ItemActions, ClearNowAfterAnotherProgramsCopyShowsNothingMore) {
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("s3cret"))));
  // Written straight to the board, past the service, as a copy from another program would be. The
  // service must notice that the content is no longer its own and leave it alone.
  board_->content = "someone else's text";
  toasts_.shown[0].on_action();
  // The condition is never true, so this spends the full 50 ms and gives a wrong second toast time
  // to appear.
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(toasts_.shown.size(), 1u);
  EXPECT_EQ(board_->content, "someone else's text");
}

TEST_F(ItemActions, SettingZeroCopiesForADayWithThePlainToast) {
  use(AppLocalizations::en(), 0);
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("s3cret"))));
  // A setting of 0 does not drop the expiry: the copy still gets 24 × 60 × 60 = 86,400 seconds.
  // The toast then has neither a countdown nor a Clear now action.
  EXPECT_EQ(board_->delays, std::vector<std::int64_t>{86'400});
  ASSERT_EQ(toasts_.shown.size(), 1u);
  EXPECT_EQ(toasts_.shown[0].message, "Copied password");
  EXPECT_EQ(toasts_.shown[0].action, "");
}

TEST_F(ItemActions, LabelRule) {
  const auto& en = AppLocalizations::en();
  // In English a capitalised word loses its capital in the middle of the sentence, while labels
  // written all in capitals stay, and a single letter such as "K" counts as one of those. Labels
  // without Latin letters pass unchanged, and the Chinese table changes nothing.
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "Password"), "password");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "Key"), "key");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "URL"), "URL");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "PIN"), "PIN");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "TOTP"), "TOTP");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "K"), "K");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(en, "用户名"), "用户名");
  EXPECT_EQ(vault_ui::utils::copy_toast_label(AppLocalizations::zh(), "Password"), "Password");
}

TEST_F(ItemActions, AFailingCopyShowsTheErrorNeverCopied) {
  board_->set_fails = true;
  // This passes for a failed copy too, as it only asks that the task ended. The error toast below
  // is what shows the failure.
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("s3cret"))));
  ASSERT_EQ(toasts_.shown.size(), 1u);
  EXPECT_TRUE(toasts_.shown[0].error);
  EXPECT_EQ(toasts_.shown[0].message, "no clipboard");
}

TEST_F(ItemActions, CopyItemFieldForEachField) {
  vault_->details["i1"] = login("i1", "pw-1", {}, "JBFHX9CSUMMI2IFV");
  // The list entry has a username but no password or code secret, so "pw-1" and "123456" can only
  // come from the record fetched by id.
  const auto listed = login("i1");
  struct Case {
    ItemCopyField field;
    bool copied;
    std::string content;
    std::string toast;
  };
  const std::vector<Case> cases = {
      {ItemCopyField::Username, true, "ana", std::string("Copied username · clears") + nbsp + "in" + nbsp + "30s"},
      {ItemCopyField::Password, true, "pw-1", std::string("Copied password · clears") + nbsp + "in" + nbsp + "30s"},
      {ItemCopyField::OneTimeCode, true, "123456", std::string("Copied code · clears") + nbsp + "in" + nbsp + "30s"},
  };
  for (const auto& c : cases) {
    toasts_.shown.clear();
    auto result = wait(vault_ui::utils::copy_item_field(view_, listed, c.field));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, c.copied);
    EXPECT_EQ(board_->content, c.content);
    ASSERT_EQ(messages(), std::vector<std::string>{c.toast});
  }
}

TEST_F(ItemActions, CopyItemFieldWithAFailedFetchOrABrokenSecret) {
  // The list item has a password, but only the full record's counts.
  const auto listed = login("gone", "listed-pw", {}, "not base32 !");
  // No record is stored under "gone", so the fetch gives null. Having nothing to copy is an
  // ordinary result of false with a message, not a service error.
  const std::vector<std::pair<ItemCopyField, std::string>> cases = {
      {ItemCopyField::Password, "This item has no password to copy"},
      {ItemCopyField::OneTimeCode, "This item has no code (TOTP)"},
  };
  for (const auto& [field, message] : cases) {
    toasts_.shown.clear();
    auto result = wait(vault_ui::utils::copy_item_field(view_, listed, field));
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE(**result);
    EXPECT_EQ(messages(), std::vector<std::string>{message});
  }
  EXPECT_FALSE(board_->content.has_value());
}

TEST_F(ItemActions, AViewClosedMidFetchEndsSilently) {
  vault_->hold = true;
  auto task = vault_ui::utils::copy_item_field(view_, login("i1", "pw"), ItemCopyField::Password);
  // The order matters: the copy is waiting for its fetch when the view goes away, and the answer
  // comes only afterwards. That answer does hold a password, so the false result is due to the
  // closed view and not to a missing value.
  view_object_.reset();
  ASSERT_EQ(vault_->held.size(), 1u);
  vault_->held[0].complete(login("i1", "pw"));
  auto result = wait(std::move(task));
  ASSERT_TRUE(result && *result);
  EXPECT_FALSE(**result);
  EXPECT_TRUE(toasts_.shown.empty());
  EXPECT_FALSE(board_->content.has_value());
}

// Only web addresses are queued and opened; everything else gets the
// invalid-address toast with nothing queued or launched.
TEST_F(ItemActions, OpenWebsiteAddressTable) {
  struct Case {
    std::string stored;
    // Unset when the stored address must be rejected.
    std::optional<std::string> opened;
  };
  // Scheme and host come out in lower case, and an address without a scheme gets https. In
  // "bank.example:8443/x" the part before the colon is a host with a port and must not be taken
  // for a scheme. Other schemes, a plain file path and an address with an empty host are rejected.
  const std::vector<Case> cases = {
      {"https://bank.example/login", "https://bank.example/login"},
      {"HTTP://Bank.Example", "http://bank.example"},
      {"bank.example", "https://bank.example"},
      {"bank.example:8443/x", "https://bank.example:8443/x"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"orbalen://unlock", std::nullopt},
      {"/usr/share/applications/evil.desktop", std::nullopt},
      {"https:///no-host", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    toasts_.shown.clear();
    autofill_->queued.clear();
    launcher_.opened.clear();
    auto result = wait(vault_ui::utils::open_website_and_fill(view_, launcher_, login("i1", "pw", {c.stored})));
    ASSERT_TRUE(result && *result);
    if (c.opened) {
      EXPECT_TRUE(**result);
      EXPECT_EQ(launcher_.opened, std::vector<std::string>{*c.opened});
      // The queue gets the same normalised address as the browser, joined to the item id by the
      // fake. The toast for a rejected address quotes the stored text instead.
      EXPECT_EQ(autofill_->queued, std::vector<std::string>{"i1 " + *c.opened});
      EXPECT_TRUE(toasts_.shown.empty());
    } else {
      EXPECT_FALSE(**result);
      EXPECT_TRUE(launcher_.opened.empty());
      EXPECT_TRUE(autofill_->queued.empty());
      EXPECT_EQ(messages(), std::vector<std::string>{"Invalid website address: " + c.stored});
    }
  }
}

TEST_F(ItemActions, OpenWebsiteFailures) {
  // Neither the list entry nor a stored record has an address, so nothing can be opened.
  auto none = wait(vault_ui::utils::open_website_and_fill(view_, launcher_, login("nowhere")));
  ASSERT_TRUE(none && *none);
  EXPECT_FALSE(**none);
  EXPECT_EQ(messages(), std::vector<std::string>{"This item has no website to open"});

  // Urls from the full record when the list item has none.
  toasts_.shown.clear();
  vault_->details["i2"] = login("i2", "pw", {"https://a.example"});
  launcher_.answer = false;
  auto refused = wait(vault_ui::utils::open_website_and_fill(view_, launcher_, login("i2")));
  ASSERT_TRUE(refused && *refused);
  EXPECT_FALSE(**refused);
  // The browser was asked and said no. The address came from the full record, as the list entry
  // has none.
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://a.example"});
  EXPECT_EQ(messages(), std::vector<std::string>{"Could not open your default browser"});

  toasts_.shown.clear();
  launcher_.opened.clear();
  autofill_->fails = true;
  auto unqueued = wait(vault_ui::utils::open_website_and_fill(view_, launcher_, login("i3", "pw", {"a.example"})));
  ASSERT_TRUE(unqueued && *unqueued);
  EXPECT_FALSE(**unqueued);
  // Queuing comes before launching, and a failure there stops the action, so the browser is not
  // opened.
  EXPECT_TRUE(launcher_.opened.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{"保险库尚未解锁"});
}

}  // namespace item_actions_test

namespace item_actions_test {

// The copy toast on a real page: its text and its Clear now action.
TEST_F(ItemActions, TheCopyToastOnAPage) {
  QWidget page;
  page.resize(480, 320);
  design_system::install_theme(page, design_system::ZelviTheme::light());
  page.show();
  design_system::ToastManager manager(page, timers_);
  vault_ui::utils::ToastManagerPresenter presenter(manager);
  // Set after SetUp() has built view_, and in place of the recording fake. From here on toasts_
  // stays empty and the test looks at the manager instead.
  view_.toasts = &presenter;
  ASSERT_TRUE(wait(vault_ui::utils::copy_sensitive_with_toast(view_, "Password", base::SecretString("s3cret"))));
  ASSERT_NE(manager.current(), nullptr);
  EXPECT_EQ(manager.current()->message(), QString::fromUtf8("Copied password · clears\u00a0in\u00a030s"));
  EXPECT_TRUE(manager.current()->has_action());
  auto shot = design_system::testing::grab_to_png(page, "copy_toast_light");
  EXPECT_TRUE(shot.has_value());
}

// Ctrl+Alt+C and the other copies on an item without that value: a
// warning on the page, never the success tone of a copy.
TEST_F(ItemActions, NothingToCopyIsAWarningOnAPage) {
  QWidget page;
  page.resize(480, 320);
  design_system::install_theme(page, design_system::ZelviTheme::light());
  page.show();
  design_system::ToastManager manager(page, timers_);
  vault_ui::utils::ToastManagerPresenter presenter(manager);
  view_.toasts = &presenter;
  // No record is stored for "i1" and the entry has no code secret, so there is nothing to copy and
  // the task must end with false.
  auto copied = wait(vault_ui::utils::copy_item_field(view_, login("i1", "pw"), ItemCopyField::OneTimeCode));
  ASSERT_TRUE(copied && *copied);
  EXPECT_FALSE(**copied);
  ASSERT_NE(manager.current(), nullptr);
  EXPECT_EQ(manager.current()->message(), QStringLiteral("This item has no code (TOTP)"));
  EXPECT_EQ(manager.current()->tone(), design_system::ToastTone::warning);
  // The clipboard must stay untouched, so whatever the user had there is not replaced by an empty
  // value.
  EXPECT_FALSE(board_->content.has_value());
  EXPECT_TRUE(design_system::testing::grab_to_png(page, "copy_nothing_toast_light").has_value());
}

}  // namespace item_actions_test
