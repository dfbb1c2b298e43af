#include "vault_ui/vault/reminder_actions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/vault/editor_focus_requests.hpp"

namespace reminder_actions_test {

namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using app_core::models::ItemReminder;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderKind;
using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;

struct Written {
  std::string id;
  std::optional<ItemReminder> reminder;
  std::int64_t version = 0;  // the listed item's version at the write
};

// A vault whose mark-done write ends when the test says so (its reload
// then moves the item's version on), and which records reminder writes.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  void add(VaultItem item) { create(app_core::models::share(std::move(item))); }
  svc::Task<VaultItemPtr> fetch_detail(const std::string& id) override {
    fetched.push_back(id);
    return svc::Task<VaultItemPtr>::ready(detail);
  }
  svc::Task<void> mark_reminder_done(const std::string& id) override {
    marked.push_back(id);
    pending.emplace_back();
    return pending.back().future();
  }
  // The core's answer and the reload after it.
  void finish_mark_done(bool succeeded) {
    auto promise = pending.front();
    pending.erase(pending.begin());
    if (succeeded)
      change_item("i", [](const VaultItem& item) { return item.copy_with({.version = item.version + 1}); });
    promise.complete(succeeded ? svc::Task<void>::Result() : std::unexpected(svc::ServiceError{"VersionConflict"}));
  }
  void set_reminder(const std::string& id, const std::optional<ItemReminder>& reminder) override {
    const auto item = get(id);
    written.push_back({id, reminder, item ? item->version : -1});
  }

  std::vector<std::string> marked;
  std::vector<std::string> fetched;
  std::vector<app_core::async::Promise<void, svc::ServiceError>> pending;
  std::vector<Written> written;
  VaultItemPtr detail;
};

struct Toast {
  std::string message;
  std::chrono::milliseconds duration{0};
  std::string action;
  std::function<void()> on_action;
};

class FakeToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back({message, {}, "", nullptr}); }
  void show_with_action(const std::string& message, std::chrono::milliseconds duration, const std::string& label,
                        std::function<void()> on_action) override {
    shown.push_back({message, duration, label, std::move(on_action)});
  }
  void show_error(const std::string& message) override { shown.push_back({message, {}, "", nullptr}); }
  std::vector<Toast> shown;
};

class FakeNavigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view location) override { log.push_back("go " + std::string(location)); }
  void push(std::string_view location, std::optional<std::string>) override {
    log.push_back("push " + std::string(location));
  }
  bool can_pop() const override { return false; }
  void pop() override {}
  std::optional<std::string> top_location() const override { return std::nullopt; }
  std::vector<std::string> log;
};

const ItemReminder recurring{
    .kind = ReminderKind::Recurring,
    .anchor =
        ReminderAnchor{.unit = app_core::models::ReminderAnchorUnit::Month, .day = 3, .next_at = 1'800'000'000'000},
    .interval_days = 30,
    .lead_days = 7,
    .last_done_at = 1'790'000'000'000};
const ItemReminder expiry{.kind = ReminderKind::Expiry, .due_at = 1'800'000'000'000, .lead_days = 30};

class ReminderActions : public ::testing::Test {
 protected:
  void SetUp() override {
    design_system::testing::ensure_widget_application();
    VaultItem item;
    item.id = "i";
    item.title = "Card";
    item.version = 4;
    item.reminder_due_at = 1'700'000'000'000;
    vault_->add(item);
    scope_ = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault_))});
    view_ = vault_ui::utils::ActionView{view_object_.get(), &AppLocalizations::en(), &toasts_, scope_.get()};
  }
  VaultItemPtr listed() const { return vault_->get("i"); }
  std::shared_ptr<svc::VaultService> service() const { return vault_; }

  base::testing::TestClock clock_;
  std::shared_ptr<FakeVault> vault_ = std::make_shared<FakeVault>(clock_);
  std::unique_ptr<app_core::state::Scope> scope_;
  std::unique_ptr<QObject> view_object_ = std::make_unique<QObject>();
  FakeToasts toasts_;
  vault_ui::utils::ActionView view_;
};

TEST_F(ReminderActions, DoneShowsTheToastAndUndoWritesThePreviousReminderBack) {
  const auto text = vault_ui::vault::reminder_done_text(AppLocalizations::en(), listed()->title);
  vault_ui::vault::mark_reminder_done_with_undo(view_, service(), *listed(), recurring, text);
  EXPECT_EQ(vault_->marked, std::vector<std::string>{"i"});
  ASSERT_EQ(toasts_.shown.size(), 1u);
  EXPECT_EQ(toasts_.shown[0].message, "“Card” done — next one scheduled");
  EXPECT_EQ(toasts_.shown[0].duration, std::chrono::milliseconds(4000));
  EXPECT_EQ(toasts_.shown[0].action, "Undo");
  vault_->finish_mark_done(true);
  toasts_.shown[0].on_action();
  ASSERT_EQ(vault_->written.size(), 1u);
  EXPECT_EQ(vault_->written[0].reminder, recurring);
  EXPECT_EQ(vault_->written[0].version, 5);
  toasts_.shown[0].on_action();
  EXPECT_EQ(vault_->written.size(), 1u);
}

TEST_F(ReminderActions, AnUndoPressedAtOnceWaitsForTheSlowMarkDone) {
  vault_ui::vault::stop_expiry_reminder(view_, service(), *listed(), expiry);
  ASSERT_EQ(toasts_.shown.size(), 1u);
  EXPECT_EQ(toasts_.shown[0].message, "No more reminders for “Card”");
  toasts_.shown[0].on_action();
  EXPECT_TRUE(vault_->written.empty());
  vault_->finish_mark_done(true);
  ASSERT_EQ(vault_->written.size(), 1u);
  EXPECT_EQ(vault_->written[0].reminder, expiry);
  EXPECT_EQ(vault_->written[0].version, 5);
}

TEST_F(ReminderActions, AFailedMarkDoneUndoesAgainstTheOldVersion) {
  view_.table = &AppLocalizations::zh();
  vault_ui::vault::stop_expiry_reminder(view_, service(), *listed(), expiry);
  EXPECT_EQ(toasts_.shown[0].message, "「Card」不再提醒");
  EXPECT_EQ(toasts_.shown[0].action, "撤销");
  toasts_.shown[0].on_action();
  vault_->finish_mark_done(false);
  ASSERT_EQ(vault_->written.size(), 1u);
  EXPECT_EQ(vault_->written[0].version, 4);
}

TEST_F(ReminderActions, AnItemNoLongerListedWritesNothing) {
  VaultItem gone;
  gone.id = "gone";
  vault_ui::vault::mark_reminder_done_with_undo(view_, service(), gone, recurring, "x");
  EXPECT_TRUE(vault_->marked.empty());
  EXPECT_TRUE(toasts_.shown.empty());
}

TEST_F(ReminderActions, NoUndoAfterTheToastIsGone) {
  design_system::testing::ensure_widget_application();
  QWidget page;
  page.resize(400, 300);
  app_core::time::testing::VirtualTimers timers(clock_);
  design_system::ToastManager toasts(page, timers);
  vault_ui::utils::ToastManagerPresenter presenter(toasts);
  view_.toasts = &presenter;
  vault_ui::vault::stop_expiry_reminder(view_, service(), *listed(), expiry);
  ASSERT_NE(toasts.current(), nullptr);
  EXPECT_TRUE(toasts.current()->has_action());
  vault_->finish_mark_done(true);
  timers.advance(std::chrono::milliseconds(4100));
  app_core::testing::process_events_until([&] { return toasts.current() == nullptr; }, std::chrono::seconds(2));
  EXPECT_EQ(toasts.current(), nullptr);
  EXPECT_TRUE(vault_->written.empty());
}

TEST_F(ReminderActions, TheLoadedReminderOfAListedItemAndTheStopGesture) {
  EXPECT_FALSE(vault_ui::vault::offers_stop_gesture(std::nullopt));
  EXPECT_FALSE(vault_ui::vault::offers_stop_gesture(recurring));
  EXPECT_TRUE(vault_ui::vault::offers_stop_gesture(expiry));
  VaultItem detail = *listed();
  detail.reminder = expiry;
  vault_->detail = app_core::models::share(detail);
  EXPECT_EQ(vault_ui::vault::known_reminder(*scope_, *listed()), expiry);
  EXPECT_EQ(vault_->fetched, std::vector<std::string>{"i"});
  // The item's own reminder needs no fetch.
  EXPECT_EQ(vault_ui::vault::known_reminder(*scope_, detail), expiry);
  EXPECT_EQ(vault_->fetched.size(), 1u);
  EXPECT_EQ(vault_ui::vault::family_key(vault_ui::vault::ReminderOfKey{"i", 4}), "i@4");
}

TEST_F(ReminderActions, UpdateOpensTheEditorAtTheExpiryField) {
  FakeNavigator navigator;
  scope_->set(vault_ui::shell::sidebar_selection_provider,
              vault_ui::shell::SidebarSelection{vault_ui::shell::SidebarSection::trash});
  vault_ui::vault::go_update_reminder(*scope_, navigator, vault_ui::shell::LayoutMode::desktop, "i");
  EXPECT_EQ(scope_->read(vault_ui::vault::expiry_focus_item_provider), std::optional<std::string>("i"));
  EXPECT_EQ(scope_->read(svc::selected_item_id_provider), std::optional<std::string>("i"));
  EXPECT_EQ(scope_->read(svc::editing_item_id_provider), std::optional<std::string>("i"));
  EXPECT_EQ(scope_->read(vault_ui::shell::sidebar_selection_provider), vault_ui::shell::SidebarSelection{});
  vault_ui::vault::go_update_reminder(*scope_, navigator, vault_ui::shell::LayoutMode::mobile, "j");
  vault_ui::vault::open_reminder_item(*scope_, navigator, vault_ui::shell::LayoutMode::mobile, "j");
  vault_ui::vault::open_reminder_item(*scope_, navigator, vault_ui::shell::LayoutMode::tablet, "k");
  EXPECT_EQ(navigator.log, (std::vector<std::string>{"go /", "push /item/j/edit", "push /item/j", "go /"}));
  EXPECT_EQ(scope_->read(svc::selected_item_id_provider), std::optional<std::string>("k"));
}

}  // namespace reminder_actions_test
