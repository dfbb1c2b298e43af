// The core-backed item store against a real core (the vault test core, on
// a temporary data folder): every kind saved and edited without losing a
// field, the detail batches, two vaults, a lock met while reading, and the
// history. The bridge calls go through the scripted fake forwarding to the
// real API, so that each call is recorded.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_autofill_bridge_service.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/item_derived.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/item_bodies_fixture.hpp"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "generated/apps/orbalen/bridge/api/vaults.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/records/vaults.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/tests/recording_toasts.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/batch_change_kind.hpp"
#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"
#include "vault_ui/vault/reminder_actions.hpp"

namespace item_store_core_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
using app_core::services::EditSaveResult;
using app_core::services::Task;
using apps::orbalen::services::FfiVaultCallbacks;
using apps::orbalen::services::FfiVaultService;
using base::SecretString;

constexpr const char* password = "correct horse battery staple";

using test_core_client::test_core;

template <class T>
typename Task<T>::Result result_of(Task<T> task) {
  auto slot = std::make_shared<std::optional<typename Task<T>::Result>>();
  task.then(nullptr, [slot](typename Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value()) return std::unexpected(app_core::services::ServiceError{"no result in time"});
  return std::move(**slot);
}

template <class T>
T value_of(bridge::Future<T> future) {
  auto slot = std::make_shared<std::optional<typename bridge::Future<T>::Result>>();
  future.then(nullptr, [slot](typename bridge::Future<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value() || !**slot) {
    ADD_FAILURE() << (slot->has_value() ? (**slot).error().message() : "no reply in time");
    if constexpr (std::is_void_v<T>)
      return;
    else
      return T{};
  }
  if constexpr (!std::is_void_v<T>) return std::move(***slot);
}

// Every call the store makes goes to the real API and is recorded.
void forward_to(bridge::FakeZelviBridgeApi& fake, bridge::ZelviBridgeApiImpl& api) {
#define ITEM_STORE_FORWARD(name) fake.script.name.answer([&api](const auto&... args) { return api.name(args...); })
  ITEM_STORE_FORWARD(current_vault_id);
  ITEM_STORE_FORWARD(list_items);
  ITEM_STORE_FORWARD(list_items_all);
  ITEM_STORE_FORWARD(get_items);
  ITEM_STORE_FORWARD(zero_secret_item_facts);
  ITEM_STORE_FORWARD(get_item);
  ITEM_STORE_FORWARD(search_items_deep);
  ITEM_STORE_FORWARD(create_item);
  ITEM_STORE_FORWARD(update_item);
  ITEM_STORE_FORWARD(add_attachment);
  ITEM_STORE_FORWARD(restore_item);
  ITEM_STORE_FORWARD(delete_item);
  ITEM_STORE_FORWARD(list_item_history);
  ITEM_STORE_FORWARD(get_item_history);
  ITEM_STORE_FORWARD(restore_item_version);
  ITEM_STORE_FORWARD(list_ai_temp_grants);
  ITEM_STORE_FORWARD(resolve_project_stage);
  ITEM_STORE_FORWARD(set_favorite);
  ITEM_STORE_FORWARD(set_reminder);
  ITEM_STORE_FORWARD(mark_reminder_done);
#undef ITEM_STORE_FORWARD
}

class ItemStoreCore : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::testing::ensure_application();
    ASSERT_NE(test_core(), nullptr) << dlerror();
    ASSERT_TRUE(data_.isValid());
    qputenv("ORBALEN_DATA_DIR", data_.path().toUtf8());
    auto ready = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
    ASSERT_TRUE(ready.has_value()) << ready.error().message();
    value_of(api_.lock_vault());
    using Seed = decltype(&orbalen_test_seed_account);
    auto seed = reinterpret_cast<Seed>(dlsym(test_core(), bridge::testing::hook_names::seed_account));
    ASSERT_EQ(seed(password), 0);
    value_of(api_.create_vault(SecretString(password)));
    forward_to(fake_, api_);
  }
  void TearDown() override {
    store_.reset();
    qunsetenv("ORBALEN_DATA_DIR");
  }

  FfiVaultService& start(bool all_vaults = false) {
    FfiVaultCallbacks callbacks{
        .on_changed = [] {}, .on_session_lost = [this] { ++sessions_lost_; }, .is_busy = [this] { return busy_; }};
    store_ = std::make_unique<FfiVaultService>(fake_, base::system_clock(), all_vaults, callbacks);
    // The first load's derived refresh, started by the constructor.
    EXPECT_TRUE(
        bridge::testing::process_events_until([this] { return store_->generation() >= 1; }, std::chrono::seconds(60)));
    return *store_;
  }

  std::vector<std::size_t> batch_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& call : fake_.script.zero_secret_item_facts.calls()) sizes.push_back(std::get<0>(call).size());
    return sizes;
  }

  QTemporaryDir data_;
  bridge::BridgeClient client_;
  bridge::ZelviBridgeApiImpl api_{client_};
  bridge::FakeZelviBridgeApi fake_;
  std::unique_ptr<FfiVaultService> store_;
  int sessions_lost_ = 0;
  bool busy_ = false;
};

models::VaultItem new_item(const bridge::ItemBodyDto& body) {
  bridge::ItemDetail detail;
  detail.summary.kind = std::string(models::item_kind_core_texts[static_cast<std::size_t>(body.tag())]);
  detail.summary.title = "Item " + detail.summary.kind;
  detail.summary.tags = {"t1"};
  detail.body = body;
  detail.custom_fields = {{"Note", SecretString("v"), "multiline", 4}};
  detail.security = {true, false, true, true};
  return apps::orbalen::services::detail_to_item(detail);
}

TEST_F(ItemStoreCore, EveryKindIsCreatedReadEditedAndReadAgainWithoutLosingAField) {
  auto& store = start();
  for (const auto& body : item_bodies_fixture::full_bodies()) {
    const auto item = new_item(body);
    const auto kind = std::string(models::item_kind_core_texts[static_cast<std::size_t>(body.tag())]);
    const auto id = result_of(store.create_and_wait(models::share(item)));
    ASSERT_TRUE(id.has_value()) << kind << ": " << id.error().message;
    EXPECT_NE(*id, item.id);
    const auto read = result_of(store.fetch_detail(*id));
    ASSERT_TRUE(read.has_value() && *read) << kind;
    const auto sent = apps::orbalen::services::item_to_input(**read);
    // The core derives an SSH key's public parts from its private key and
    // drops a project's references to items it does not hold.
    if (kind != "ssh_key" && kind != "project") {
      EXPECT_EQ(sent.body, body) << kind << ": " << bridge::to_string(sent.body);
    }
    EXPECT_EQ((*read)->policy, item.policy) << kind;

    const auto listed = store.get(*id);
    ASSERT_NE(listed, nullptr) << kind;
    auto edited = (*read)->copy_with({.title = std::string("Edited " + kind)});
    const auto saved = result_of(store.update_and_wait(edited, **read));
    ASSERT_TRUE(saved.has_value()) << kind << ": " << saved.error().message;
    EXPECT_EQ(*saved, EditSaveResult::Saved) << kind;

    const auto again = result_of(store.fetch_detail(*id));
    ASSERT_TRUE(again.has_value() && *again) << kind;
    EXPECT_EQ((*again)->title, "Edited " + kind);
    const auto resent = apps::orbalen::services::item_to_input(**again);
    EXPECT_EQ(resent.body, sent.body) << kind << ": " << bridge::to_string(resent.body);
    EXPECT_EQ(resent.custom_fields, sent.custom_fields) << kind;
    EXPECT_EQ((*again)->policy, item.policy) << kind;
    EXPECT_EQ((*again)->url_modes, (*read)->url_modes) << kind;
    EXPECT_EQ((*again)->tags, item.tags) << kind;
  }
}

// A reload keeps the objects of the items it finds unchanged: what was made
// of the list before (the search's texts, the rows shown) stays valid for
// them, and an older list still held elsewhere shares them. The one item
// changed in the core is a new object.
TEST_F(ItemStoreCore, AReloadKeepsTheObjectsOfTheItemsItFindsUnchanged) {
  bridge::ItemInput input;
  input.body = bridge::ItemBodyDto_Password{SecretString("pw1"), {}};
  std::vector<std::string> ids;
  std::uint32_t beta_version = 0;
  for (const char* title : {"alpha", "beta", "gamma"}) {
    input.title = title;
    const auto made = value_of(api_.create_item(input, std::nullopt));
    ids.push_back(made.id);
    if (ids.size() == 2) beta_version = made.version;
  }
  auto& store = start();
  ASSERT_EQ(store.items()->size(), 3u);
  const auto before = store.items();
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  ASSERT_NE(store.items(), before);
  for (const auto& item : *before) EXPECT_EQ(store.get(item->id), item) << item->title;

  value_of(api_.set_favorite(ids[1], true, beta_version, std::nullopt));
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_TRUE(store.get(ids[1])->favorite);
  for (const auto& item : *before) {
    if (item->id == ids[1])
      EXPECT_NE(store.get(item->id), item);
    else
      EXPECT_EQ(store.get(item->id), item) << item->title;
  }
}

// The core's first screen, shown after an unlock until the whole list has
// come, is the window's first rows of that list: Chinese titles under their
// pinyin's letter (traditional ones read as simplified), titles behind
// white space beyond ASCII's, archived and trashed items left out. A first
// screen that differed would move rows as the whole came.
TEST_F(ItemStoreCore, TheCoresFirstScreenIsTheWindowsFirstRowsOfTheWholeList) {
  bridge::ItemInput input;
  input.body = bridge::ItemBodyDto_Password{SecretString("pw1"), {}};
  const std::vector<std::string> titles = {"中国银行", "zebra",  "Zed",         "\u3000北京", "北京",     "綠色",
                                           "lv",       "微信",   "\u00a0Apple", "apple",      "7-Eleven", "\u2003邮箱",
                                           "邮局",     "Éclair", "한글",        "支付宝",     "银",       "Bank",
                                           "\u4e00一", "重庆",   "长城",        "阿里云",     "😀"};
  for (const auto& title : titles) {
    input.title = title;
    value_of(api_.create_item(input, std::nullopt));
  }
  for (const char* title : {"Archived 北", "Trashed 北"}) {
    input.title = title;
    const auto made = value_of(api_.create_item(input, std::nullopt));
    if (std::string_view(title).starts_with("Archived"))
      value_of(api_.set_archived(made.id, true, made.version, std::nullopt));
    else
      value_of(api_.delete_item(made.id, std::nullopt));
  }
  auto& store = start();
  const vault_ui::vault::list::ListQuery query;
  ASSERT_TRUE(vault_ui::vault::list::first_screen_query(query));
  const auto listed = vault_ui::vault::list::apply_list(store, query, nullptr, 0);
  std::vector<std::string> window;
  for (const auto& item : *listed) window.push_back(item->title);
  ASSERT_EQ(window.size(), titles.size());

  for (const std::uint32_t count : {5u, 64u}) {
    std::vector<std::string> core;
    for (const auto& summary : value_of(api_.top_items_by_title(count))) core.push_back(summary.title);
    const std::vector<std::string> want(window.begin(), window.begin() + std::min<std::size_t>(count, window.size()));
    EXPECT_EQ(core, want);
  }
}

// Toasts that keep each action for the test to press.
class HeldToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string&) override {}
  void show_with_action(const std::string&, std::chrono::milliseconds, const std::string&,
                        std::function<void()> on_action) override {
    actions.push_back(std::move(on_action));
  }
  void show_error(const std::string&) override {}
  std::vector<std::function<void()>> actions;
};

TEST_F(ItemStoreCore, AnExpiryReminderMarkedDoneAndUndoneAtOnceReadsBackAsItWas) {
  auto& store = start();
  const auto id = result_of(store.create_and_wait(models::share(new_item(item_bodies_fixture::full_bodies()[0]))));
  ASSERT_TRUE(id.has_value()) << id.error().message;
  const models::ItemReminder expiry{.kind = models::ReminderKind::Expiry,
                                    .due_at = base::system_clock().unix_ms() + 10 * models::day_ms,
                                    .lead_days = 30,
                                    .note = std::string("renew")};
  store.set_reminder(*id, expiry);
  std::optional<models::ItemReminder> original;
  auto reminder_now = [&]() -> std::optional<models::ItemReminder> {
    const auto read = result_of(store.fetch_detail(*id));
    if (!read || !*read) return std::nullopt;
    return (*read)->reminder.as_optional();
  };
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return (original = reminder_now()).has_value(); },
                                                    std::chrono::seconds(60)));
  EXPECT_EQ(original->due_at, expiry.due_at);
  EXPECT_EQ(original->last_done_at, std::nullopt);

  auto service = std::shared_ptr<app_core::services::VaultService>(&store, [](auto*) {});
  QObject view;
  HeldToasts toasts;
  const vault_ui::utils::ActionView action_view{&view, &app_core::l10n::AppLocalizations::en(), &toasts, nullptr};
  const auto listed = store.get(*id);
  ASSERT_NE(listed, nullptr);
  vault_ui::vault::stop_expiry_reminder(action_view, service, *listed, *original);
  ASSERT_EQ(toasts.actions.size(), 1u);
  toasts.actions[0]();  // "Undo" at once, while the mark-done is still on its way
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return fake_.script.set_reminder.calls().size() == 2; },
                                                    std::chrono::seconds(60)));
  ASSERT_EQ(fake_.script.mark_reminder_done.calls().size(), 1u);
  EXPECT_TRUE(bridge::testing::process_events_until(
      [&] {
        const auto back = reminder_now();
        return back == original && store.get(*id)->version > listed->version + 1;
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(reminder_now(), original);
}

// Creating 1,201 items in the core takes minutes under the sanitizers: a
// sweep run on demand; the fake's case of the same batches runs by default.
class ItemStoreCoreLong : public ItemStoreCore {};

TEST_F(ItemStoreCoreLong, ElevenHundredItemsAreReadInBatchesOfFiveHundred) {
  // Many calls in flight at once: the core's workers write them side by side.
  std::vector<bridge::Future<bridge::ItemSummary>> creating;
  for (int i = 0; i < 1201; ++i) {
    bridge::ItemInput input;
    input.title = "note " + std::to_string(i);
    input.body = bridge::ItemBodyDto_Password{SecretString(i % 2 ? "shared password" : "pw" + std::to_string(i)), {}};
    creating.push_back(api_.create_item(input, std::nullopt));
  }
  for (auto& created : creating) value_of(created);
  auto& store = start();
  EXPECT_EQ(store.items()->size(), 1201u);
  EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{500, 500, 201}));
  EXPECT_EQ(store.derived().size(), 1201u);
  EXPECT_EQ(store.reused_count(), 600);
}

// The facts the core keeps of each item are what the window made of its
// whole detail, for every kind and the edge cases of its rules (a blank
// one-time code, a secret outside the basic plane, an expiry that does not
// parse); and an item changed after the unlock shows its new facts in a
// window started afresh, whose facts come from what the lock kept.
TEST_F(ItemStoreCore, TheCoresFactsAreWhatTheWindowMadeOfEachDetailAndFollowAChange) {
  std::vector<bridge::ItemBodyDto> bodies = item_bodies_fixture::full_bodies();
  bodies.push_back(bridge::ItemBodyDto_Login{{}, SecretString("p\xF0\x9F\x94\x91ss"), {}, SecretString(" \t "), {}});
  bodies.push_back(bridge::ItemBodyDto_Login{{}, SecretString("same"), {}, {}, {}});
  bodies.push_back(bridge::ItemBodyDto_Login{{}, SecretString("same"), {}, SecretString("JBSWY3DP"), {}});
  bodies.push_back(bridge::ItemBodyDto_Passport{{}, {}, "P1", {}, {}, std::string("someday"), {}, {}});
  std::vector<std::string> ids;
  std::vector<std::uint32_t> versions;
  for (const auto& body : bodies) {
    bridge::ItemInput input;
    input.title = "Item " + std::to_string(ids.size());
    input.body = body;
    const auto made = value_of(api_.create_item(input, std::nullopt));
    ids.push_back(made.id);
    versions.push_back(made.version);
  }
  const auto details = value_of(api_.get_items(ids, std::nullopt));
  const auto facts = value_of(api_.zero_secret_item_facts(ids, std::nullopt));
  ASSERT_EQ(details.size(), ids.size());
  ASSERT_EQ(facts.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(facts[i], apps::orbalen::services::facts_of_detail(details[i])) << bridge::to_string(bodies[i]);
    EXPECT_EQ(apps::orbalen::services::derived_from_facts(facts[i]),
              apps::orbalen::services::derived_from_detail(details[i]))
        << bridge::to_string(bodies[i]);
  }

  auto& store = start();
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  const auto before = store.derived();
  ASSERT_EQ(before.size(), ids.size());
  value_of(api_.lock_vault());
  store.clear_on_lock();
  store_.reset();
  value_of(api_.unlock(SecretString(password)));
  bridge::ItemInput changed;
  changed.title = "Item 0";
  changed.body = bridge::ItemBodyDto_Password{SecretString("a much longer secret"), {}};
  value_of(api_.update_item(ids[0], versions[0], changed, std::nullopt));

  auto& again = start();
  ASSERT_TRUE(result_of(again.derived_settled()).has_value());
  ASSERT_EQ(again.derived().size(), ids.size());
  EXPECT_EQ(again.derived().at(ids[0]).password_length, 20u);
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(again.derived().at(ids[i]), before.at(ids[i])) << i;
}

TEST_F(ItemStoreCore, TheAllVaultsScopeReadsEachVaultsDetailsFromThatVault) {
  namespace vaults = bridge::api::vaults;
  const std::string work = value_of(vaults::new_vault_id(client_));
  value_of(vaults::create_named_vault(client_, work, "Work"));
  bridge::ItemInput input;
  input.title = "home";
  input.body = bridge::ItemBodyDto_Password{SecretString("pw1"), {}};
  value_of(api_.create_item(input, std::string("default")));
  input.title = "work";
  value_of(api_.create_item(input, work));
  auto& store = start(true);
  ASSERT_EQ(store.items()->size(), 2u);
  const auto& calls = fake_.script.zero_secret_item_facts.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(std::get<1>(calls[0]), std::get<1>(calls[1]));
  EXPECT_EQ(store.derived().size(), 2u);
  for (const auto& item : *store.items()) EXPECT_TRUE(item->vault_id.has_value());
}

// An item keeps going to its own vault after the list shown became the
// other vault's: it is created in the vault shown although the core's
// active vault already changed, then fetched, given a file and saved while
// the first vault's list is shown.
TEST_F(ItemStoreCore, AnItemsCallsReachItsVaultWhileAnotherVaultsListIsShown) {
  namespace vaults = bridge::api::vaults;
  const std::string first = value_of(api_.current_vault_id());
  const std::string travel = value_of(vaults::new_vault_id(client_));
  value_of(vaults::create_named_vault(client_, travel, "Travel"));
  auto& store = start();
  ASSERT_TRUE(store.items()->empty());
  // The core switched back before the list shows it.
  value_of(api_.set_active_vault(first));
  const auto id = result_of(store.create_and_wait(models::share(new_item(bridge::ItemBodyDto_Login{}))));
  ASSERT_TRUE(id.has_value()) << id.error().message;
  ASSERT_TRUE(store.items()->empty()) << "the first vault's list is shown";
  EXPECT_EQ(std::get<1>(fake_.script.create_item.calls().at(0)), std::optional(travel));

  const auto fetched = result_of(store.fetch_detail(*id));
  ASSERT_TRUE(fetched.has_value() && *fetched);
  EXPECT_EQ((*fetched)->vault_id, std::optional(travel));
  const auto added =
      result_of(store.add_attachment(*id, base::SecretBytes{'s', 'e', 'a', 't'}, "itinerary.txt", "text/plain"));
  ASSERT_TRUE(added.has_value()) << added.error().message;
  const auto edited = (*fetched)->copy_with({.title = std::string("Bravo Bank")});
  const auto saved = result_of(store.update_and_wait(edited, **fetched));
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(*saved, EditSaveResult::Saved);

  const auto stored = value_of(api_.get_item(*id, travel));
  EXPECT_EQ(stored.summary.title, "Bravo Bank");
  ASSERT_EQ(stored.attachments.size(), 1u);
  EXPECT_EQ(stored.attachments[0].filename, "itinerary.txt");
  for (const auto& call : fake_.script.get_item.calls()) EXPECT_EQ(std::get<1>(call), std::optional(travel));
  EXPECT_EQ(std::get<4>(fake_.script.add_attachment.calls().at(0)), std::optional(travel));
  EXPECT_EQ(std::get<3>(fake_.script.update_item.calls().at(0)), std::optional(travel));
  EXPECT_TRUE(store.items()->empty());
}

TEST_F(ItemStoreCore, AReadAfterALockEmptiesTheStoreOnceAndNotWhileBusy) {
  bridge::ItemInput input;
  input.title = "one";
  input.body = bridge::ItemBodyDto_Password{SecretString("pw"), {}};
  value_of(api_.create_item(input, std::nullopt));
  auto& store = start();
  ASSERT_EQ(store.items()->size(), 1u);
  value_of(api_.lock_vault());
  busy_ = true;
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_EQ(store.items()->size(), 1u);
  EXPECT_EQ(sessions_lost_, 0);
  busy_ = false;
  ASSERT_TRUE(result_of(store.refresh()).has_value());
  EXPECT_TRUE(store.items()->empty());
  EXPECT_EQ(store.derived().size(), 1u);  // kept for the next unlock: flags and counts only
  EXPECT_EQ(sessions_lost_, 1);
}

// One call's reply held back: the real core is asked again when the test
// says (while locked, so it refuses), and that refusal is handed over later.
struct HeldCall {
  bool taken = false;
  std::function<void()> ask_core{};
  std::function<bool()> answered{};
  std::function<void()> deliver{};
};

template <class T, class Real>
auto holding(HeldCall& held, Real real) {
  return [&held, real](const auto&... args) -> bridge::Future<T> {
    if (held.taken) return real(args...);
    held.taken = true;
    bridge::Promise<T> promise;
    auto answer = std::make_shared<std::optional<typename bridge::Future<T>::Result>>();
    held.ask_core = [real, answer, ... args = args] {
      real(args...).then(nullptr, [answer](typename bridge::Future<T>::Result r) { answer->emplace(std::move(r)); });
    };
    held.answered = [answer] { return answer->has_value(); };
    held.deliver = [promise, answer]() mutable { promise.complete(std::move(**answer)); };
    return promise.future();
  };
}

template <class T>
std::shared_ptr<bool> ended_flag(Task<T> task) {
  auto ended = std::make_shared<bool>(false);
  task.then(nullptr, [ended](typename Task<T>::Result) { *ended = true; });
  return ended;
}

// Replies that outlive the unlock they were asked in. A suite of its own: a
// second named vault in one process is refused by the test core.
class ItemStoreLockCore : public ItemStoreCore {};

// A call asked before a lock (or after the core locked, before the window
// heard of it) whose refusal arrives after the next unlock ends only
// itself: the unlocked store stays unlocked.
TEST_F(ItemStoreLockCore, ALockedRefusalArrivingAfterTheNextUnlockLeavesTheStoreUnlocked) {
  bridge::ItemInput input;
  input.body = bridge::ItemBodyDto_Password{SecretString("pw"), {}};
  input.title = "one";
  value_of(api_.create_item(input, std::nullopt));
  input.title = "two";
  value_of(api_.create_item(input, std::nullopt));
  struct Case {
    const char* call;
    std::function<void(HeldCall&)> hold;
    std::function<std::shared_ptr<bool>(FfiVaultService&)> ask;
  };
  const std::vector<Case> cases{
      {"paced detail batches",
       [this](HeldCall& held) {
         fake_.script.get_items.answer(holding<std::vector<bridge::ItemDetail>>(
             held, [this](const auto&... args) { return api_.get_items(args...); }));
       },
       [](FfiVaultService& store) {
         return ended_flag(store.fetch_details_paced(*store.items(),
                                                     [](models::ItemList) { return app_core::services::done_task(); }));
       }},
      {"one detail",
       [this](HeldCall& held) {
         fake_.script.get_item.answer(
             holding<bridge::ItemDetail>(held, [this](const auto&... args) { return api_.get_item(args...); }));
       },
       [](FfiVaultService& store) { return ended_flag(store.fetch_detail(store.items()->front()->id)); }},
      {"deep search",
       [this](HeldCall& held) {
         fake_.script.search_items_deep.answer(holding<std::vector<bridge::ItemSummary>>(
             held, [this](const auto&... args) { return api_.search_items_deep(args...); }));
       },
       [](FfiVaultService& store) { return ended_flag(store.search_deep_ids("one")); }},
  };
  for (const auto& c : cases)
    for (const bool asked_while_locked : {false, true}) {
      SCOPED_TRACE(std::string(c.call) + (asked_while_locked ? ", asked once locked" : ", asked before the lock"));
      forward_to(fake_, api_);
      sessions_lost_ = 0;
      auto& store = start();
      ASSERT_TRUE(result_of(store.derived_settled()).has_value());
      HeldCall held;
      c.hold(held);
      std::shared_ptr<bool> ended;
      if (!asked_while_locked) ended = c.ask(store);
      value_of(api_.lock_vault());
      if (asked_while_locked) ended = c.ask(store);
      store.clear_on_lock();
      ASSERT_TRUE(held.taken);
      held.ask_core();
      ASSERT_TRUE(bridge::testing::process_events_until(held.answered, std::chrono::seconds(60)));
      value_of(api_.unlock(SecretString(password)));
      ASSERT_TRUE(result_of(store.refresh()).has_value());
      ASSERT_EQ(store.items()->size(), 2u);

      held.deliver();
      ASSERT_TRUE(bridge::testing::process_events_until([&] { return *ended; }, std::chrono::seconds(60)));
      ASSERT_TRUE(result_of(store.derived_settled()).has_value());
      EXPECT_EQ(sessions_lost_, 0);
      EXPECT_EQ(store.items()->size(), 2u);
      EXPECT_FALSE(store.still_loading());
      EXPECT_EQ(store.derived().size(), 2u);
    }
}

// Paced detail batches end at a lock: the slice after it is never asked
// for, neither locked nor in the unlock that follows.
TEST_F(ItemStoreLockCore, PacedDetailBatchesStopAtALockAndAskNothingAfterTheNextUnlock) {
  namespace vaults = bridge::api::vaults;
  const std::string work = value_of(vaults::new_vault_id(client_));
  value_of(vaults::create_named_vault(client_, work, "Work"));
  bridge::ItemInput input;
  input.body = bridge::ItemBodyDto_Password{SecretString("pw"), {}};
  input.title = "home";
  value_of(api_.create_item(input, std::string("default")));
  input.title = "work";
  value_of(api_.create_item(input, work));
  auto& store = start(true);
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  ASSERT_EQ(store.items()->size(), 2u);
  const auto before = fake_.script.get_items.calls().size();

  int batches = 0;
  std::optional<app_core::async::Promise<void, app_core::services::ServiceError>> taken;
  auto ended = ended_flag(store.fetch_details_paced(*store.items(), [&](models::ItemList) {
    if (++batches > 1) return app_core::services::done_task();
    taken.emplace();
    return taken->future();
  }));
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return taken.has_value(); }, std::chrono::seconds(60)));
  value_of(api_.lock_vault());
  store.clear_on_lock();
  value_of(api_.unlock(SecretString(password)));
  ASSERT_TRUE(result_of(store.refresh()).has_value());

  taken->complete({});
  ASSERT_TRUE(bridge::testing::process_events_until([&] { return *ended; }, std::chrono::seconds(60)));
  ASSERT_TRUE(result_of(store.derived_settled()).has_value());
  EXPECT_EQ(batches, 1);
  // The paced run's first slice only: the unlock's own pass reads nothing,
  // as no item changed since the lock.
  EXPECT_EQ(fake_.script.get_items.calls().size(), before + 1);
  EXPECT_EQ(store.derived().size(), 2u);
  EXPECT_EQ(sessions_lost_, 0);
  EXPECT_EQ(store.items()->size(), 2u);
}

TEST_F(ItemStoreCore, HistoryVersionDetailAndRestoreOfAVersion) {
  auto& store = start();
  const auto id = result_of(
      store.create_and_wait(models::share(new_item(bridge::ItemBodyDto_Password{SecretString("first"), {}}))));
  ASSERT_TRUE(id.has_value());
  const auto first = result_of(store.fetch_detail(*id));
  const auto first_version = (*first)->version;
  auto edited = (*first)->copy_with({.title = std::string("Second"), .password = SecretString("second")});
  ASSERT_TRUE(result_of(store.update_and_wait(edited, **first)).has_value());

  const auto history = result_of(store.list_history(*id));
  ASSERT_TRUE(history.has_value());
  ASSERT_FALSE(history->empty());
  const auto old = std::find_if(history->begin(), history->end(),
                                [&](const models::ItemHistoryEntry& e) { return e.version == first_version; });
  ASSERT_NE(old, history->end());
  const auto version = result_of(store.get_history_detail(*id, old->version, old->alt));
  ASSERT_TRUE(version.has_value() && *version);
  EXPECT_EQ((*version)->password->view(), "first");

  const auto restored = result_of(store.restore_version(*id, old->version, old->alt));
  ASSERT_TRUE(restored.has_value() && *restored) << (restored ? "" : restored.error().message);
  EXPECT_EQ((*restored)->id, *id);
  EXPECT_EQ((*restored)->title, (*first)->title);
  EXPECT_EQ(store.get(*id)->title, (*first)->title);
  EXPECT_EQ(*result_of(store.get_history_detail(*id, 999, std::nullopt)), nullptr);
}

TEST_F(ItemStoreCore, AiViewsOnALockedVaultKeepOrEmptyTheStore) {
  bridge::ItemInput input;
  input.title = "one";
  input.body = bridge::ItemBodyDto_Password{SecretString("pw"), {}};
  const auto created = value_of(api_.create_item(input, std::nullopt));
  auto& store = start();
  value_of(api_.lock_vault());
  EXPECT_TRUE(result_of(store.ai_temp_grants())->empty());
  EXPECT_EQ(store.items()->size(), 1u);
  EXPECT_FALSE(result_of(store.resolve_project_stage(created.id, "dev"))->has_value());
  EXPECT_TRUE(store.items()->empty());
  EXPECT_EQ(sessions_lost_, 1);
}

}  // namespace item_store_core_test

namespace item_store_core_test {

// The browser's item lookup against the real core: a page of a saved
// site finds its login; another site and a text without a host give an
// empty set (an answer); a locked core's refusal gives no answer.
TEST_F(ItemStoreCore, TheAutofillBridgeFindsTheLoginsOfAPage) {
  auto& store = start();
  const auto id = result_of(store.create_and_wait(models::share(new_item(item_bodies_fixture::full_bodies().at(0)))));
  ASSERT_TRUE(id.has_value()) << id.error().message;
  apps::orbalen::services::FfiAutofillBridgeService autofill(api_);

  // The saved address matches pages exactly.
  const auto found = result_of(autofill.site_match_ids("https://a.example"));
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ(**found, std::set<std::string>{*id});
  const auto other = result_of(autofill.site_match_ids("https://b.example/"));
  ASSERT_TRUE(other.has_value() && other->has_value());
  EXPECT_TRUE((*other)->empty());

  for (const char* hostless : {"mailto:", "://", ""}) {
    const auto none = result_of(autofill.site_match_ids(hostless));
    ASSERT_TRUE(none.has_value() && none->has_value()) << hostless;
    EXPECT_TRUE((*none)->empty()) << hostless;
  }
  value_of(api_.lock_vault());
  const auto locked = result_of(autofill.site_match_ids("https://a.example"));
  ASSERT_TRUE(locked.has_value());
  EXPECT_FALSE(locked->has_value());
}

// The bulk kind change against the real core: items of every kind but
// project become secure notes and go back to their kinds; each one's kind
// fields, account fields, addresses and notes return where their labels
// lead them back, and what has no way back stays a custom field.
class BatchKindCore : public ItemStoreCore {
 protected:
  void round_trip(int count) {
    auto bodies = item_bodies_fixture::full_bodies();
    bodies.pop_back();  // a project never changes kind
    std::vector<bridge::Future<bridge::ItemSummary>> creating;
    for (int i = 0; i < count; ++i) {
      auto item = new_item(bodies[static_cast<std::size_t>(i) % bodies.size()]);
      item.title = "item " + std::to_string(i);
      creating.push_back(api_.create_item(apps::orbalen::services::item_to_input(item), std::nullopt));
    }
    for (auto& created : creating) value_of(created);
    auto& store = start();
    ASSERT_EQ(store.items()->size(), static_cast<std::size_t>(count));
    const std::vector<models::VaultItemPtr> listed(store.items()->begin(), store.items()->end());
    const auto before = details_by_title(store, listed);

    const auto& en = app_core::l10n::AppLocalizations::en();
    std::vector<std::pair<int, int>> progress;
    const auto to_notes = result_of(
        vault_ui::vault::change_kind_in_batch(store, listed, models::ItemKind::SecureNote, en,
                                              [&](int done, int total) { progress.emplace_back(done, total); }));
    ASSERT_TRUE(to_notes.has_value()) << to_notes.error().message;
    const int notes = static_cast<int>(to_notes->already_ids.size());
    EXPECT_EQ(to_notes->changed, count - notes);
    EXPECT_TRUE(to_notes->failed_ids.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(0, count - notes));
    EXPECT_EQ(progress.back(), std::make_pair(count - notes, count - notes));
    for (const auto& item : *store.items()) EXPECT_EQ(item->kind, models::ItemKind::SecureNote) << item->title;

    // Back, one run per original kind.
    std::map<models::ItemKind, std::vector<models::VaultItemPtr>> by_kind;
    for (const auto& item : *store.items()) by_kind[before.at(item->title)->kind].push_back(item);
    for (const auto& [kind, items] : by_kind) {
      const auto back = result_of(vault_ui::vault::change_kind_in_batch(store, items, kind, en, {}));
      ASSERT_TRUE(back.has_value()) << back.error().message;
      EXPECT_TRUE(back->failed_ids.empty()) << models::item_kind_core_text(kind);
    }
    const std::vector<models::VaultItemPtr> now(store.items()->begin(), store.items()->end());
    const auto after = details_by_title(store, now);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [title, was] : before) expect_returned(*was, *after.at(title));
  }

  std::map<std::string, models::VaultItemPtr> details_by_title(FfiVaultService& store,
                                                               const std::vector<models::VaultItemPtr>& items) {
    std::map<std::string, models::VaultItemPtr> out;
    const auto done = result_of(store.fetch_details_in_batches(items, [&](models::ItemList batch) {
      for (const auto& item : *batch) out[item->title] = item;
    }));
    EXPECT_TRUE(done.has_value());
    return out;
  }

  static void expect_returned(const models::VaultItem& was, const models::VaultItem& now) {
    SCOPED_TRACE(was.title + " " + std::string(models::item_kind_core_text(was.kind)));
    EXPECT_EQ(now.kind, was.kind);
    EXPECT_EQ(now.id, was.id);
    for (const auto& field : vault_ui::vault::item_field_specs(was.kind)) {
      if (field.input == vault_ui::vault::ItemFieldInput::month_year) continue;
      const auto* value = models::find_extra(was.extra, field.key);
      if (value == nullptr || models::trim_text(value->view()).empty()) continue;
      const auto* returned = models::find_extra(now.extra, field.key);
      ASSERT_NE(returned, nullptr) << field.key;
      EXPECT_EQ(returned->view(), value->view()) << field.key;
    }
    if (vault_ui::vault::item_shows_username(was.kind)) {
      EXPECT_EQ(now.username, was.username);
    }
    if (vault_ui::vault::item_shows_password(was.kind)) {
      EXPECT_EQ(now.password, was.password);
    }
    if (was.kind == models::ItemKind::Login) {
      EXPECT_EQ(now.urls, was.urls);
      EXPECT_EQ(now.totp, was.totp);
    }
    if (was.kind != models::ItemKind::Identity) {
      EXPECT_EQ(now.notes, was.notes);
    }
    // The card's expiry has no way back from a custom field: it stays one.
    if (models::find_extra(was.extra, "expiry_month")) {
      const auto kept = std::find_if(now.custom_fields.begin(), now.custom_fields.end(),
                                     [](const auto& custom) { return custom.label == "Expires"; });
      ASSERT_NE(kept, now.custom_fields.end());
      EXPECT_EQ(kept->value.view(), "12/2031");
    }
    // The item's own custom field is kept throughout.
    EXPECT_TRUE(std::any_of(now.custom_fields.begin(), now.custom_fields.end(),
                            [](const auto& custom) { return custom.label == "Note" && custom.value.view() == "v"; }));
  }
};

// About 13 s under the sanitizers.
TEST_F(BatchKindCore, ThreeHundredMixedItemsBecomeNotesAndReturnToTheirKinds) { round_trip(300); }

// What an import stores beyond the edit forms (an identity's gender, birth
// date and address; a licence's version and purchase date; a database's
// type; a network's security) reaches the item page with a label of its own.
TEST_F(ItemStoreCore, FieldsAnImportStoredAreShownWithTheirLabels) {
  QTemporaryDir zip_dir;
  ASSERT_TRUE(zip_dir.isValid());
  const std::string archive = zip_dir.filePath("export.1pux").toStdString();
  const std::string command =
      "cd '" + std::string(ORBALEN_TESTDATA_DIR) + "/import/1pux' && zip -q -X '" + archive + "' export.data";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(archive, std::ios::binary);
  const base::SecretBytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto imported = value_of(api_.import_1pux_bundle(bytes));
  EXPECT_GT(imported.imported, 0u);

  auto& store = start();
  struct Shown {
    std::string_view title;
    std::vector<std::string_view> keys;
  };
  const Shown cases[] = {
      {"Alice", {"gender", "date_of_birth", "address"}},
      {"Editor licence", {"version", "purchased_at"}},
      {"Orders DB", {"db_type"}},
      {"Home Wi-Fi", {"security"}},
  };
  const auto listed = store.list({});
  for (const Shown& c : cases) {
    SCOPED_TRACE(std::string(c.title));
    const auto found =
        std::find_if(listed->begin(), listed->end(), [&](const auto& item) { return item->title == c.title; });
    ASSERT_NE(found, listed->end());
    const auto detail = result_of(store.fetch_detail((*found)->id));
    ASSERT_TRUE(detail.has_value() && *detail);
    const auto shown = vault_ui::vault::logic::display_extra_entries(**detail);
    for (const std::string_view key : c.keys) {
      const auto entry = std::find_if(shown.begin(), shown.end(), [&](const auto& e) { return e.first == key; });
      ASSERT_NE(entry, shown.end()) << key;
      EXPECT_FALSE(entry->second.view().empty()) << key;
      EXPECT_NE(
          vault_ui::vault::logic::humanize_field_key(app_core::l10n::AppLocalizations::en(), (*detail)->kind, key),
          key);
    }
  }
}

}  // namespace item_store_core_test

// The item editor's page over the real core: each kind typed in, created,
// read back, edited through a page opened on the stored item and read back
// again; the first custom field stays first.
namespace item_store_core_test {

using NoteToasts = vault_ui::testing::RecordingToasts;

// A value each kind field takes that the field's own rules accept.
std::string typed_value(std::string_view key, int round) {
  if (key == "port" || key == "imap_port" || key == "smtp_port") return round == 0 ? "2222" : "2223";
  if (key == "points") return round == 0 ? "1200" : "1300";
  if (key == "expiry_month") return round == 0 ? "3" : "4";
  if (key == "expiry_year") return round == 0 ? "2031" : "2032";
  for (std::size_t k = 0; k < models::item_kind_count; ++k)
    for (const auto& spec : vault_ui::vault::item_field_specs(static_cast<models::ItemKind>(k)))
      if (spec.key == key && spec.input == vault_ui::vault::ItemFieldInput::date)
        return round == 0 ? "2030-01-02" : "2030-02-03";
  return std::string(key) + (round == 0 ? " one" : " two");
}

// The editor is a widget: the application is made with widgets first.
class EditorCore : public ItemStoreCore {
 protected:
  void SetUp() override {
    bridge::testing::ensure_widget_application();
    ItemStoreCore::SetUp();
  }
};

TEST_F(EditorCore, EveryKindIsCreatedAndEditedThroughTheEditorPage) {
  auto& store = start();
  std::shared_ptr<app_core::services::VaultService> shared(std::shared_ptr<void>(), &store);
  auto totp = std::make_shared<apps::orbalen::services::FfiTotpService>(api_);
  app_core::state::Scope scope({
      app_core::state::override_value(app_core::services::vault_service_provider, shared),
      app_core::state::override_value(app_core::services::favicon_service_provider,
                                      app_core::testing::unknown_site_icons()),
      app_core::state::override_value(app_core::services::totp_service_provider,
                                      std::static_pointer_cast<app_core::services::TotpService>(totp)),
  });
  app_core::services::bind_item_list(scope);
  auto timers = app_core::time::make_system_timers();
  NoteToasts toasts;
  int pops = 0;
  auto open = [&](vault_ui::vault::ItemEditTarget target) {
    vault_ui::vault::ItemEditPageParts parts;
    parts.scope = &scope;
    parts.timers = timers.get();
    parts.toasts = &toasts;
    parts.table = &app_core::l10n::AppLocalizations::en();
    parts.pop_route = [&pops] { ++pops; };
    auto page = std::make_unique<vault_ui::vault::ItemEditPage>(std::move(target), std::move(parts));
    page->show();
    return page;
  };
  auto fill = [](vault_ui::vault::ItemEditPage& page, int round) {
    const auto kind = page.model().kind();
    const std::string suffix = round == 0 ? "" : " edited";
    page.title_ctrl().set_text(QString::fromStdString("Title" + suffix));
    if (vault_ui::vault::item_shows_username(kind))
      page.username_ctrl().set_text("user" + QString::fromStdString(suffix));
    if (vault_ui::vault::item_shows_password(kind)) page.password_ctrl().set_text(round == 0 ? " pw one " : "pw two");
    if (vault_ui::vault::item_shows_website_and_totp(kind)) {
      page.website_ctrl().set_text(round == 0 ? "https://one.example" : "https://two.example");
      page.totp_ctrl().set_text("JBSWY3DPEHPK3PXP");
    }
    if (page.model().shows_notes()) page.notes_ctrl().set_text(round == 0 ? "notes one" : "notes two");
    for (const auto key : vault_ui::vault::item_field_storage_keys(kind))
      page.extra_ctrl(std::string(key))->set_text(QString::fromStdString(typed_value(key, round)));
  };
  auto saved = [](vault_ui::vault::ItemEditPage& page) {
    const auto result = result_of(page.save());
    return result.has_value() && *result;
  };
  for (std::size_t k = 0; k < models::item_kind_count; ++k) {
    const auto kind = static_cast<models::ItemKind>(k);
    const auto name = std::string(models::item_kind_core_texts[static_cast<std::size_t>(kind)]);
    auto page = open({std::nullopt, kind, false});
    fill(*page, 0);
    page->model().add_custom_field();
    page->model().add_custom_field();
    page->model().form().custom_fields[0].label = "First";
    page->model().form().custom_fields[0].value = SecretString("1");
    page->model().form().custom_fields[1].label = "Second";
    page->model().form().custom_fields[1].value = SecretString("2");
    page->model().add_tag("t-" + name);
    ASSERT_TRUE(saved(*page)) << name << ": " << (toasts.shown.empty() ? "" : toasts.shown.back());
    const auto id = scope.read(app_core::services::selected_item_id_provider);
    ASSERT_TRUE(id) << name;
    const auto meant = page->model().item_for_create(*id, 0);
    page.reset();

    auto read = result_of(store.fetch_detail(*id));
    ASSERT_TRUE(read.has_value() && *read) << name;
    const auto& item = **read;
    EXPECT_EQ(item.kind, kind) << name;
    EXPECT_EQ(item.title, "Title") << name;
    EXPECT_EQ(item.username, meant.username) << name;
    EXPECT_TRUE(item.password == meant.password) << name;
    EXPECT_EQ(item.urls, meant.urls) << name;
    EXPECT_EQ(item.notes, meant.notes) << name;
    EXPECT_EQ(item.tags, meant.tags) << name;
    for (const auto key : vault_ui::vault::item_field_storage_keys(kind)) {
      const auto* value = models::find_extra(item.extra, key);
      EXPECT_TRUE(value && value->view() == typed_value(key, 0)) << name << " " << key;
    }
    ASSERT_EQ(item.custom_fields.size(), 2u) << name;
    EXPECT_EQ(item.custom_fields[0].label, "First") << name;
    EXPECT_EQ(item.custom_fields[1].label, "Second") << name;

    // Edited through a page on the stored item, after its fetch.
    auto edit = open({*id, models::ItemKind::Login, false});
    ASSERT_TRUE(
        bridge::testing::process_events_until([&] { return edit->model().detail_loaded(); }, std::chrono::seconds(60)))
        << name;
    EXPECT_FALSE(edit->dirty()) << name;
    fill(*edit, 1);
    edit->model().form().custom_fields[0].value = SecretString("1b");
    ASSERT_TRUE(saved(*edit)) << name << ": " << (toasts.shown.empty() ? "" : toasts.shown.back());
    EXPECT_EQ(toasts.shown.back(), "Changes saved") << name;
    const auto meant_edit = edit->model().item_for_update();
    edit.reset();
    auto again = result_of(store.fetch_detail(*id));
    ASSERT_TRUE(again.has_value() && *again) << name;
    EXPECT_EQ((*again)->title, "Title edited") << name;
    EXPECT_EQ((*again)->username, meant_edit.username) << name;
    EXPECT_TRUE((*again)->password == meant_edit.password) << name;
    EXPECT_EQ((*again)->urls, meant_edit.urls) << name;
    EXPECT_EQ((*again)->notes, meant_edit.notes) << name;
    for (const auto key : vault_ui::vault::item_field_storage_keys(kind)) {
      const auto* value = models::find_extra((*again)->extra, key);
      EXPECT_TRUE(value && value->view() == typed_value(key, 1)) << name << " " << key;
    }
    ASSERT_EQ((*again)->custom_fields.size(), 2u) << name;
    EXPECT_EQ((*again)->custom_fields[0].label, "First") << name;
    EXPECT_EQ((*again)->custom_fields[0].value.view(), "1b") << name;
  }
}

}  // namespace item_store_core_test
