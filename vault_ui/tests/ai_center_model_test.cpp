// The AI centre's rules against a fake vault service: the shared items
// and counts, the "All" links, the grant rows, revoking all (and what it
// says when a change fails), and the temporary grants' actions.
#include <gtest/gtest.h>

#include <set>

#include <QObject>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/ai/ai_center_model.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace ai_center_model_test {

namespace core = app_core::services;
namespace ai = vault_ui::ai;
namespace models = app_core::models;
using app_core::testing::wait_for;

const app_core::l10n::AppLocalizations& en() { return vault_ui::l10n::localizations_for(core::AppLocale::En); }
const app_core::l10n::AppLocalizations& zh() { return vault_ui::l10n::localizations_for(core::AppLocale::Zh); }

// Fixed and in milliseconds, so ages are exact on every run: now - 5 * 60'000 reads as "5 min ago"
// whatever the real time is.
constexpr std::int64_t now = 1'700'000'000'000;

// The update time doubles as the deletion time of a trashed item. Such an item can still be marked
// readable, so a filter has to look at both fields.
models::VaultItemPtr item(std::string id, std::int64_t updated, bool readable = true, bool use_only = false,
                          bool trashed = false) {
  models::VaultItem v;
  v.id = id;
  v.title = "T-" + id;
  v.updated_at = updated;
  v.ai_readable = readable;
  v.ai_use_only = use_only;
  if (trashed) v.deleted_at = updated;
  return models::share(v);
}

models::AiAccessEntry read_of(std::string id, std::int64_t at, std::string client = "claude-code") {
  return {.at = at, .client = std::move(client), .item_id = std::move(id), .action = "get"};
}

// Keeps the toasts in one list, errors and warnings with a prefix, so comparing shown as a whole
// checks the text, the kind, the order and that nothing else came up. The callback of
// show_with_action is dropped.
class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  void show_warning(const std::string& message) override { shown.push_back("warning: " + message); }
  std::vector<std::string> shown;
};

// Stores AI access changes and temporary grant calls; ids in `refuse` fail.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // The id is noted before the refusal, so changed lists the attempts, not the successes. A
  // refused id keeps its old level because set_ai_access is not reached.
  core::Task<void> set_ai_access_and_wait(const std::string& id, models::AiAccess level) override {
    changed.push_back(id);
    if (refuse.contains(id)) return core::refused_task<void>("write failed");
    set_ai_access(id, level);
    return core::done_task();
  }
  core::Task<void> revoke_ai_temp_grant(const std::string& item_id, const std::string& client) override {
    taken.push_back(item_id + "/" + client);
    return fail_grants ? core::refused_task<void>("core refused") : core::done_task();
  }
  core::Task<void> revoke_all_ai_temp_grants() override {
    ++revoke_alls;
    return fail_grants ? core::refused_task<void>("core refused") : core::done_task();
  }
  void seed(std::vector<models::VaultItemPtr> items) { publish(models::make_item_list(std::move(items))); }

  std::vector<std::string> changed;
  std::set<std::string> refuse;
  std::vector<std::string> taken;
  int revoke_alls = 0;
  // Decides the outcome of both grant calls, which are recorded either way; changes of an item's
  // access level follow refuse instead.
  bool fail_grants = false;
};

// The ActionView from view() holds pointers to these members, so it is valid while the fixture
// lives. GoogleTest builds a new fixture for each test, so toasts and recorded calls start empty.
struct Fixture : ::testing::Test {
  Fixture() { design_system::testing::ensure_widget_application(); }
  base::testing::TestClock clock;
  FakeVault vault{clock};
  Toasts toasts;
  QObject view_object;
  vault_ui::utils::ActionView view() { return {&view_object, &en(), &toasts, nullptr}; }
};

// Item c is closed to AI and d is in the trash, so d stays out although it is the newest at 40.
// Use-only e counts as shared. What is left sorts 30, 25, 10: b, e, a.
TEST(AiCenterModel, SharedItemsNewestFirstWithoutTrashOrClosed) {
  const auto list = models::make_item_list({item("a", 10), item("b", 30), item("c", 20, false),
                                            item("d", 40, true, false, true), item("e", 25, true, true)});
  const auto shared = ai::shared_ai_items(list);
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[0]->id, "b");
  EXPECT_EQ(shared[1]->id, "e");
  EXPECT_EQ(shared[2]->id, "a");
}

// An entry counts while its age is below seven days: the one a second old and the one a
// millisecond short of the limit do, the one at the limit and the one past it do not.
TEST(AiCenterModel, SevenDayCountLeavesOutAnEntryExactlySevenDaysOld) {
  const std::vector<models::AiAccessEntry> log{read_of("a", now - 1000), read_of("a", now - ai::seven_days_ms + 1),
                                               read_of("b", now - ai::seven_days_ms),
                                               read_of("b", now - ai::seven_days_ms - 1)};
  EXPECT_EQ(ai::seven_day_count(log, now), 2u);
  const auto data = ai::ai_center_data(models::make_item_list({item("a", 1)}), log, std::nullopt, now);
  EXPECT_EQ(data.week_count, 2u);
  EXPECT_EQ(data.log.size(), 4u);  // every entry is still listed
  EXPECT_EQ(data.last_access.at("a").at, now - 1000);
  // Reads shows the week's 2, not the 4 listed entries; Granted counts the one shared item; Remote
  // is "0" when nullopt is given for its records.
  EXPECT_EQ(ai::ai_stat_value(data, ai::AiTab::Reads), "2");
  EXPECT_EQ(ai::ai_stat_value(data, ai::AiTab::Granted), "1");
  EXPECT_EQ(ai::ai_stat_value(data, ai::AiTab::Remote), "0");
}

// The limit itself gets no link: 20 gives an empty optional, 21 a label with the full count.
TEST(AiCenterModel, AllLinkOnlyPastTwentyEntries) {
  EXPECT_FALSE(ai::more_link_label(en(), 20));
  EXPECT_EQ(ai::more_link_label(en(), 21), "All 21");
  EXPECT_EQ(ai::more_link_label(zh(), 21), "全部 21 条");
}

// Muted follows from the missing log entry, not from the access level. The age is now minus the
// entry's time, so 300'000 ms gives 5 min and 0 ms gives the "just now" wording. The client name
// is printed as given.
TEST(AiCenterModel, GrantRowSubtitles) {
  const auto never = ai::grant_row_subtitle(en(), *item("a", 1), std::nullopt, now);
  EXPECT_TRUE(never.muted);
  EXPECT_EQ(never.text, std::string(en().ai_access_read()) + " · Not read by AI yet");
  const auto zh_never = ai::grant_row_subtitle(zh(), *item("a", 1, true, true), std::nullopt, now);
  EXPECT_EQ(zh_never.text, std::string(zh().ai_access_use()) + " · 还没被 AI 读过");
  const auto read = ai::grant_row_subtitle(en(), *item("a", 1), read_of("a", now - 5 * 60'000, "my-tool"), now);
  EXPECT_FALSE(read.muted);
  EXPECT_EQ(read.text, std::string(en().ai_access_read()) + " · Last: my-tool · 5 min ago");
  const auto zh_read = ai::grant_row_subtitle(zh(), *item("a", 1), read_of("a", now, "my-tool"), now);
  EXPECT_EQ(zh_read.text, std::string(zh().ai_access_read()) + " · 最近：my-tool · 刚刚");
}

TEST(AiCenterModel, TabAndStatLabels) {
  EXPECT_EQ(ai::ai_tab_label(en(), ai::AiTab::Granted), "Shared items");
  EXPECT_EQ(ai::ai_tab_label(zh(), ai::AiTab::Remote), "远程确认");
  EXPECT_EQ(ai::ai_stat_labels(zh()), (std::vector<std::string>{"开放给 AI", "7 天读取", "远程确认"}));
  EXPECT_EQ(ai::shared_header_title(en(), 3), "3 open to AI");
  EXPECT_EQ(ai::shared_header_title(zh(), 3), "3 条开放给 AI");
}

using RevokeAll = Fixture;

// Plays the confirmation with three outcomes: true, false, and a refused task when answer is
// empty. The returned function writes through messages, so that vector must outlive it. Title,
// message and button label are joined with "|" so that one comparison covers them.
ai::RevokeConfirm answering(std::optional<bool> answer, std::vector<std::string>* messages) {
  return [answer, messages](const std::string& title, const std::string& message, const std::string& label) {
    messages->push_back(title + "|" + message + "|" + label);
    if (!answer) return core::refused_task<bool>("dismissed");
    return app_core::async::ready_future<bool, core::ServiceError>(*answer);
  };
}

TEST_F(RevokeAll, OneItemSaysOneItemInMessageAndToast) {
  vault.seed({item("a", 1)});
  std::vector<std::string> asked;
  ASSERT_TRUE(wait_for(ai::revoke_all_ai_access(view(), vault, {vault.get("a")}, answering(true, &asked))));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Revoke AI access to all items?|1 item will no longer be visible to AI. Anything already read can't be "
            "taken back — change those passwords if needed.|Revoke all");
  EXPECT_EQ(vault.changed, std::vector<std::string>{"a"});
  // The item is fetched again because the change is made in the vault by id.
  EXPECT_FALSE(vault.get("a")->ai_readable);
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"Revoked AI access to 1 item"});
}

// A refused confirmation must end like a plain no: the flow still completes and shows no error.
// The question is put once per round, which makes 2.
TEST_F(RevokeAll, ACancelledOrDismissedConfirmationChangesNothing) {
  vault.seed({item("a", 1), item("b", 2)});
  std::vector<std::string> asked;
  for (auto answer : {std::optional<bool>(false), std::optional<bool>()}) {
    ASSERT_TRUE(
        wait_for(ai::revoke_all_ai_access(view(), vault, {vault.get("a"), vault.get("b")}, answering(answer, &asked))));
  }
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(vault.changed.empty());
  EXPECT_TRUE(toasts.shown.empty());
  EXPECT_TRUE(vault.get("a")->ai_readable);
}

// The confirmation would answer yes, so an empty asked shows that the flow ended before the
// question.
TEST_F(RevokeAll, AnEmptyListAsksNothing) {
  std::vector<std::string> asked;
  ASSERT_TRUE(wait_for(ai::revoke_all_ai_access(view(), vault, {}, answering(true, &asked))));
  EXPECT_TRUE(asked.empty());
}

// The refusal of "b" does not stop the run: "c" is still tried. The single toast counts the 1 that
// failed and does not mention the 2 that went through.
TEST_F(RevokeAll, AFailedChangeIsReportedAndNeverCalledRevoked) {
  vault.seed({item("a", 1), item("b", 2), item("c", 3)});
  vault.refuse = {"b"};
  std::vector<std::string> asked;
  ASSERT_TRUE(wait_for(ai::revoke_all_ai_access(view(), vault, {vault.get("a"), vault.get("b"), vault.get("c")},
                                                answering(true, &asked))));
  EXPECT_EQ(vault.changed, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(toasts.shown, std::vector<std::string>{"warning: AI access to 1 item couldn't be revoked"});
  EXPECT_EQ(ai::revoke_all_failed_toast(zh(), 2), "有 2 个条目没能收回");
  EXPECT_EQ(ai::revoke_all_done_toast(zh(), 2), "已收回 2 个条目");
}

using TempGrants = Fixture;

// "gone" is not in by_id, so its row falls back to a fixed title instead of being dropped. An
// empty client stays an empty first part, which leaves the subtitle starting with the separator.
// The third field picks "Use & view" or "Use, hidden".
TEST_F(TempGrants, RowsNameItemsClientsAndVisibility) {
  const auto by_id = ai::items_by_id(models::make_item_list({item("a", 1)}));
  const std::vector<models::AiTempGrant> grants{{"a", "my-tool", true}, {"gone", "", false}};
  const auto rows = ai::temp_grant_rows(en(), grants, by_id);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "T-a");
  EXPECT_EQ(rows[0].subtitle, "my-tool · until locked · Use & view");
  EXPECT_EQ(rows[1].title, "Deleted item");
  EXPECT_EQ(rows[1].subtitle, " · until locked · Use, hidden");
  EXPECT_EQ(ai::temp_grant_rows(zh(), grants, by_id)[1].title, "已删除的条目");
  EXPECT_EQ(ai::temp_grants_header(en(), 2), "Allowed until locked · 2");
}

// Both calls run the callback once after success, giving 2. Revoking all is one service call, not
// one per grant.
TEST_F(TempGrants, TakeBackAndRevokeAllReadTheGrantsAgain) {
  int rereads = 0;
  ASSERT_TRUE(wait_for(ai::take_back_temp_grant(view(), vault, {"a", "my-tool", true}, [&] { ++rereads; })));
  ASSERT_TRUE(wait_for(ai::revoke_all_temp_grants(view(), vault, [&] { ++rereads; })));
  EXPECT_EQ(vault.taken, std::vector<std::string>{"a/my-tool"});
  EXPECT_EQ(vault.revoke_alls, 1);
  EXPECT_EQ(rereads, 2);
  EXPECT_EQ(toasts.shown, (std::vector<std::string>{"Taken back", "Taken back"}));
}

TEST_F(TempGrants, AFailingCallChangesNothing) {
  vault.fail_grants = true;
  int rereads = 0;
  const auto one = wait_for(ai::take_back_temp_grant(view(), vault, {"a", "my-tool", true}, [&] { ++rereads; }));
  const auto all = wait_for(ai::revoke_all_temp_grants(view(), vault, [&] { ++rereads; }));
  // Completion is checked first, then the answer: a refused service call ends the flow normally
  // with false. The caller learns of the failure from that value, with neither a reread nor a
  // toast.
  ASSERT_TRUE(one && all);
  EXPECT_FALSE(*one);
  EXPECT_FALSE(*all);
  EXPECT_EQ(rereads, 0);
  EXPECT_TRUE(toasts.shown.empty());
}

}  // namespace ai_center_model_test
