// The narrow home page and its home tab offscreen, on the in-memory vault
// service, a recording navigator, virtual timers and stand-in tab pages:
// quick actions, tabs built once, split to single, relayed request sheets
// and their banner, the new-item sheet's clipboard order, the home tab's
// lists and code card, and screenshots.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/frames/mobile_tab_bar.hpp"
#include "vault_ui/mobile/home_tab.hpp"
#include "vault_ui/mobile/narrow_home_page.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"

namespace narrow_home_page_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace mobile = vault_ui::mobile;
namespace home = vault_ui::vault::home;
using app_core::l10n::AppLocalizations;
using mobile::MobileTab;
using models::ItemKind;
using svc::Task;
using vault_ui::router::AppRoutes;
using namespace std::chrono_literals;

constexpr std::int64_t hour_ms = 3'600'000;

// 10:00 local time, whatever the zone the test runs in.
std::int64_t local_ten_o_clock() { return QDateTime(QDate(2026, 6, 15), QTime(10, 0)).toMSecsSinceEpoch(); }

// Builds a login that differs from the others only in id, title and time. Both timestamps get the
// same value; tests use it to fix the order of the recent list and then set favorite, totp,
// archived_at or deleted_at on the copy they need.
models::VaultItem item_of(std::string id, std::string title, std::int64_t updated) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = ItemKind::Login;
  item.username = "ann@example.org";
  item.host = "example.org";
  item.created_at = updated;
  item.updated_at = updated;
  return item;
}

// An in-memory vault whose whole list a test can replace in one call. Deep search answers at once
// with no ids, so nothing found that way can alter a test.
class FakeVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit FakeVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // Publishes a complete new list instead of adding to the old one; items left out of the argument
  // are gone.
  void set(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  svc::Task<std::set<std::string>> search_deep_ids(const std::string&) override {
    return svc::Task<std::set<std::string>>::ready(std::set<std::string>{});
  }
};

// Keeps two records: stack is what is open now and shrinks on pop or go, while pushed only grows
// and lets a test count pushes. A test may assign stack directly to pretend that other routes are
// open. It must never be empty, because top_location reads its last entry.
struct Navigator final : vault_ui::router::Navigator {
  std::vector<std::string> stack{"/"};
  std::vector<std::string> pushed;
  void go(std::string_view location) override { stack.assign(1, std::string(location)); }
  void push(std::string_view location, std::optional<std::string>) override {
    pushed.emplace_back(location);
    stack.emplace_back(location);
  }
  // The bottom entry is the home route and does not count as something to pop; callers need this
  // check before pop, which removes the last entry unconditionally.
  bool can_pop() const override { return stack.size() > 1; }
  void pop() override { stack.pop_back(); }
  std::optional<std::string> top_location() const override { return stack.back(); }
};

// All three kinds of toast land in one list in order of arrival. The action, its label and the
// duration are dropped, so tests compare message texts only.
struct Toasts final : vault_ui::utils::ToastPresenter {
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

// Holds the text in memory, so tests neither read nor overwrite the clipboard of the machine they
// run on.
struct Clipboard final : vault_ui::vault::PlainClipboard {
  void set_text(const QString& value) override { text_ = value; }
  QString text() const override { return text_; }
  QString text_;
};

// Codes by secret: "fail" is refused.
class Codes final : public svc::TotpService {
 public:
  std::string code = "012345";
  // Answers immediately with whatever code holds at that moment, whichever secret is asked for. A
  // test can therefore change code between two refreshes and see whether the card asked again. The
  // 12 is the number of seconds left that the card has to show.
  svc::Task<svc::TotpResult> generate(const base::SecretString& secret) override {
    ++calls;
    if (secret.view() == "fail") return svc::refused_task<svc::TotpResult>("no code");
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString(code), 12, 30});
  }
  int calls = 0;
};

// As the base of Page it runs before any member is constructed, so the QApplication exists before
// the window member does.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Page : WidgetApp {
  explicit Page(QSize size = {390, 760}, ds::Brightness brightness = ds::Brightness::light,
                std::vector<models::VaultItem> items = default_items()) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    vault->set(std::move(items));
    svc::bind_item_list(*scope);
    mobile::NarrowHomeParts parts{*scope, timers, &toasts, &AppLocalizations::en()};
    // Each call notes how the search tab was started, so a rebuilt tab shows up as a new entry in
    // searches. The field follows the query one way only: text typed into the field would not
    // reach the query.
    parts.tabs.search_tab = [this](const mobile::SearchTabContext& context, QWidget* parent) -> QWidget* {
      searches.push_back(context.start);
      auto* field = new QLineEdit(context.query->text(), parent);
      field->setObjectName("search_stand_in");
      QObject::connect(context.query, &mobile::NarrowSearchQuery::text_changed, field, &QLineEdit::setText);
      return field;
    };
    parts.tabs.security_page = [](const mobile::SecurityPageContext&, QWidget* parent) -> QWidget* {
      auto* field = new QLineEdit(parent);
      field->setObjectName("security_stand_in");
      return field;
    };
    parts.generator_page = [](QWidget* parent) -> QWidget* {
      auto* field = new QLineEdit(parent);
      field->setObjectName("generator_stand_in");
      return field;
    };
    parts.settings_page = [](QWidget* parent) -> QWidget* {
      auto* field = new QLineEdit(parent);
      field->setObjectName("settings_stand_in");
      return field;
    };
    parts.detail = [this](models::VaultItemPtr item, home::OnEditItem, QWidget* parent) {
      details.push_back(item->id);
      auto* label = new QLabel(QString::fromStdString(item->title), parent);
      label->setAlignment(Qt::AlignCenter);
      label->setObjectName("detail_stand_in");
      return home::DetailPane{label, {}};
    };
    // menu_answer is read when the menu is asked for, not when the page is built, so a test can
    // change it between two taps. Left empty, it stands for a menu closed without a choice.
    parts.new_item_menu = [this](QWidget&, bool) {
      ++menus;
      return Task<std::optional<home::NewItemChoice>>::ready(menu_answer);
    };
    // Records only how many account groups were offered; review_answer plays the number that the
    // user saved.
    parts.review_groups = [this](home::AccountGroups groups) {
      reviewed.push_back(groups.size());
      return Task<std::optional<int>>::ready(review_answer);
    };
    parts.clipboard = clipboard;
    parts.show_request = [this](QWidget&, const svc::RemoteApprovalRequest& request) {
      shown_requests.push_back(request.id);
      // The sheet stays open until the test completes this promise. Completing one can open the
      // next sheet from inside that call, and adding to the end of a deque leaves references to
      // its elements valid; a vector could move the promise while it is being completed.
      sheets.emplace_back();
      return sheets.back().future();
    };
    parts.show_summary = [this](QWidget&, const svc::RemoteApprovalSummary& summary) {
      summaries.push_back(summary.client);
      // Unlike a request sheet, a summary counts as closed the moment it is shown.
      return mobile::RemoteSheetDone::ready({});
    };
    // The window is the parent and deletes the page, which is why page is a plain pointer.
    page = new mobile::NarrowHomePage(std::move(parts), &window);
    page->resize(window.size());
    window.show();
    settle();
  }
  // Newest first, the live items are b (1 hour old), c (2 hours) and a (3 hours); t is in the
  // trash. a is the only favourite and b the only one with a code. Static, because the constructor
  // uses it as a default argument before any Page exists.
  static std::vector<models::VaultItem> default_items() {
    const std::int64_t now = local_ten_o_clock();
    auto bank = item_of("a", "Alpha Bank", now - 3 * hour_ms);
    bank.favorite = true;
    auto mail = item_of("b", "Cloud Mail", now - hour_ms);
    mail.totp = base::SecretString("JBFHX9CSUMMI2IFV");
    auto shop = item_of("c", "Bookshop", now - 2 * hour_ms);
    auto gone = item_of("t", "Old Forum", now - 9 * hour_ms);
    gone.deleted_at = now - hour_ms;
    return {bank, mail, shop, gone};
  }
  // Several rounds, because handling one queued event can queue another. Virtual time does not
  // move here; tests that need a timer advance timers themselves.
  void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  // The page is a plain child without a layout, so resizing the window alone would leave it at its
  // old size.
  void resize(QSize size) {
    window.resize(size);
    page->resize(size);
    settle();
  }
  // Sets the provider that the page watches, as a quick action from outside would, then lets the
  // page react.
  void post(std::string action) {
    scope->set(svc::pending_quick_action_provider, std::optional<std::string>(std::move(action)));
    settle();
  }
  // An empty name means that the slot has not been built yet.
  QString slot_name(int slot) const {
    QWidget* shown = page->slot_page(slot);
    return shown ? shown->objectName() : QString();
  }
  // The expiry counts from the test clock at the time of the call. A negative value gives a
  // request that has already expired.
  svc::RemoteApprovalRequest request(std::string id, std::int64_t expires_in_ms) const {
    svc::RemoteApprovalRequest r;
    r.id = std::move(id);
    r.client = "Claude";
    r.verified = true;
    r.kind = "get";
    r.expires_at_ms = clock.unix_ms() + expires_in_ms;
    return r;
  }

  // Starting at ten in the morning local time keeps the greeting at "Good morning" unless a test
  // moves the clock.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(local_ten_o_clock()))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>(clock);
  std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  std::shared_ptr<Codes> codes = std::make_shared<Codes>();
  // Declared after the fakes because its overrides take them, and before window so that the page
  // is destroyed while the scope still exists. The casts give each override the interface type
  // that its provider holds; the members keep the concrete type so tests can inspect the fakes.
  std::unique_ptr<app_core::state::Scope> scope =
      std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
          app_core::state::override_value(app_core::services::favicon_service_provider,
                                          app_core::testing::unknown_site_icons()),
          app_core::state::override_value(svc::vault_service_provider,
                                          std::static_pointer_cast<svc::VaultService>(vault)),
          app_core::state::override_value(svc::totp_service_provider,
                                          std::static_pointer_cast<svc::TotpService>(codes)),
          app_core::state::override_value(vault_ui::router::navigator_provider,
                                          std::static_pointer_cast<vault_ui::router::Navigator>(navigator))});
  QWidget window;
  Toasts toasts;
  mobile::NarrowHomePage* page = nullptr;
  std::vector<mobile::SearchTabStart> searches;
  std::vector<std::string> details;
  std::optional<home::NewItemChoice> menu_answer;
  std::optional<int> review_answer;
  std::vector<std::size_t> reviewed;
  int menus = 0;
  std::vector<std::string> shown_requests;
  std::vector<std::string> summaries;
  // Kept while later sheets open from an earlier one's completion.
  std::deque<app_core::async::Promise<void, std::monostate>> sheets;
};

TEST(NarrowHomePage, QuickActionsAreConsumedOnceAndItemOpensEvenFromTheTrash) {
  Page p;
  // A settings route lies on top at first. Opening an item must close it before pushing, so the
  // item ends up directly above "/".
  p.navigator->stack = {"/", "/settings"};
  p.post("item:t");
  EXPECT_EQ(p.scope->read(svc::pending_quick_action_provider), std::nullopt);
  EXPECT_EQ(p.navigator->pushed, (std::vector<std::string>{AppRoutes::item_path("t")}));
  EXPECT_EQ(p.navigator->stack, (std::vector<std::string>{"/", AppRoutes::item_path("t")})) << "routes above closed";
  EXPECT_EQ(p.scope->read(svc::selected_item_id_provider), "t");
  // An unknown id must neither push nor stay pending; an action left in the provider could run
  // again later.
  p.post("item:nobody");
  EXPECT_EQ(p.navigator->pushed.size(), 1u);
  EXPECT_EQ(p.scope->read(svc::pending_quick_action_provider), std::nullopt) << "consumed all the same";
  p.post("no such action");
  EXPECT_EQ(p.scope->read(svc::pending_quick_action_provider), std::nullopt);
  EXPECT_EQ(p.page->state().current, MobileTab::home);
  p.post("tab-security");
  EXPECT_EQ(p.page->state().current, MobileTab::security);
  EXPECT_EQ(p.page->tab_bar()->current(), MobileTab::security);
  p.post("ai-center");
  EXPECT_EQ(p.navigator->pushed.back(), "/settings/ai-readable");
}

// Where the query came from decides its fate: one set by a quick action is emptied when the user
// picks a tab, one typed by the user survives the same change.
TEST(NarrowHomePage, SearchQueryKeepsHomeLitAndIsEmptiedOnlyByAPickedTab) {
  Page p;
  p.post("search:bank");
  EXPECT_EQ(p.page->state().current, MobileTab::search);
  EXPECT_EQ(p.page->tab_bar()->current(), MobileTab::home) << "the search tab keeps Home selected";
  ASSERT_NE(p.page->search_tab(), nullptr);
  EXPECT_EQ(static_cast<QLineEdit*>(p.page->search_tab())->text(), "bank");
  ASSERT_FALSE(p.searches.empty());
  EXPECT_TRUE(p.searches.back().from_quick_action);
  p.post("generator");
  EXPECT_EQ(p.page->query().text(), "bank") << "a later quick action keeps the query";
  // The generator action moved away from search, so the query is posted again to have the search
  // tab open before a tab is picked.
  p.post("search:bank");
  p.page->on_tab_changed(MobileTab::home);
  EXPECT_EQ(p.page->query().text(), "") << "a picked tab empties it";
  EXPECT_NE(p.page->home_tab(), nullptr) << "home is made afresh";
  p.page->query().set_text("typed");
  p.page->on_tab_changed(MobileTab::search);
  p.page->on_tab_changed(MobileTab::home);
  EXPECT_EQ(p.page->query().text(), "typed") << "a typed query outlives the search tab";
  // browse_codes starts the search tab limited to items with codes. The following browse action
  // has to start it anew with that limit off, which is visible only as a new last entry in
  // searches.
  p.page->browse_codes();
  ASSERT_FALSE(p.searches.empty());
  EXPECT_TRUE(p.searches.back().codes_only);
  p.post("browse");
  EXPECT_FALSE(p.searches.back().codes_only) << "browse starts the full list again";
}

// Add acts as a button rather than a tab: the current tab and its very widget stay, and only the
// menu count rises. The "new" quick action takes the same course. menu_answer is empty, so no
// editor follows.
TEST(NarrowHomePage, AddOpensTheSheetAndKeepsTheTab) {
  Page p;
  p.page->on_tab_changed(MobileTab::security);
  QWidget* security = p.page->slot_page(2);
  p.page->on_tab_changed(MobileTab::add);
  p.settle();
  EXPECT_EQ(p.menus, 1);
  EXPECT_EQ(p.page->state().current, MobileTab::security);
  EXPECT_EQ(p.page->slot_page(2), security);
  p.post("new");
  EXPECT_EQ(p.menus, 2);
  EXPECT_EQ(p.page->state().current, MobileTab::security);
}

TEST(NarrowHomePage, GeneratorSecurityAndSettingsAreBuiltAtTheirFirstVisitAndKeepState) {
  Page p;
  // Slots 1 to 3 must stay empty until they are visited; building them with the page would do work
  // for tabs that may never be opened.
  for (int slot = 1; slot < 4; ++slot) {
    EXPECT_EQ(p.page->builds(slot), 0) << slot;
    EXPECT_EQ(p.page->slot_page(slot), nullptr) << slot;
  }
  const std::vector<std::pair<MobileTab, int>> tabs{
      {MobileTab::generator, 1}, {MobileTab::security, 2}, {MobileTab::settings, 3}};
  for (const auto& [tab, slot] : tabs) {
    p.page->on_tab_changed(tab);
    auto* field = qobject_cast<QLineEdit*>(p.page->slot_page(slot));
    ASSERT_NE(field, nullptr) << slot;
    field->setText("kept");
    p.page->on_tab_changed(MobileTab::home);
    // Leaving and returning must give the same pointer, the same text and still one build. A
    // rebuilt page would lose what the user had entered.
    p.page->on_tab_changed(tab);
    EXPECT_EQ(p.page->slot_page(slot), field) << slot;
    EXPECT_EQ(field->text(), "kept") << slot;
    EXPECT_EQ(p.page->builds(slot), 1) << slot;
  }
  EXPECT_EQ(p.slot_name(1), "generator_stand_in");
  EXPECT_EQ(p.slot_name(2), "security_stand_in");
  EXPECT_EQ(p.slot_name(3), "settings_stand_in");
}

TEST(NarrowHomePage, SplitShowsTheSelectionAndNarrowingPushesItOnceOnTheCurrentRoute) {
  // 700 is wide enough for two panes. 0.42 of it is 294, below the minimum of 300; at 800 the
  // share gives 336 and the minimum no longer matters.
  Page p({700, 600});
  EXPECT_TRUE(p.page->split());
  EXPECT_EQ(p.page->content()->width(), 300) << "0.42 × 700 held to 300";
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("b"));
  p.settle();
  EXPECT_EQ(p.details, (std::vector<std::string>{"b"}));
  ASSERT_NE(p.page->home_tab(), nullptr);
  ASSERT_FALSE(p.page->home_tab()->recent_rows().empty());
  // The last recent row is the oldest live item, a, so this tap moves the selection away from b.
  // The id is read back from the scope and used for the push expected later.
  p.page->home_tab()->recent_rows().back()->tap();
  EXPECT_TRUE(p.navigator->pushed.empty()) << "a tap in the split layout selects without pushing";
  const std::string selected = *p.scope->read(svc::selected_item_id_provider);
  p.resize({800, 600});
  EXPECT_EQ(p.page->content()->width(), 336);
  p.page->on_tab_changed(MobileTab::generator);
  EXPECT_FALSE(p.page->split()) << "the pane sits only beside home and search";
  p.page->on_tab_changed(MobileTab::home);
  // Home has to be current again before narrowing, since the split was already off on the
  // generator tab. Going from split to single moves the selected item from the side pane to a
  // route of its own; otherwise it would vanish from view.
  p.resize({420, 600});
  EXPECT_FALSE(p.page->split());
  EXPECT_EQ(p.navigator->pushed, (std::vector<std::string>{AppRoutes::item_path(selected)}));
  p.resize({430, 600});
  EXPECT_EQ(p.navigator->pushed.size(), 1u) << "once";
  // Not on the current route: nothing is pushed.
  p.resize({700, 600});
  p.navigator->stack = {"/", "/settings"};
  p.resize({400, 600});
  EXPECT_EQ(p.navigator->pushed.size(), 1u);
  // A single-layout tap pushes.
  p.navigator->stack = {"/"};
  p.page->home_tab()->recent_rows().front()->tap();
  EXPECT_EQ(p.navigator->pushed.size(), 2u);
}

// The provider holds a single request, so a newer one overwrites the one before. While r1 is open,
// r2 and then r3 arrive; when r1 closes only r3 is left to show, and r2 never gets a sheet.
TEST(NarrowHomePage, OneRequestSheetAtATimeAndTheNewestDifferentOneAfterIt) {
  Page p;
  // Nothing settles between these three calls, so r1 has to open within its own set call, before
  // r2 replaces it.
  p.scope->set(svc::incoming_remote_request_provider, std::optional(p.request("r1", 60'000)));
  p.scope->set(svc::incoming_remote_request_provider, std::optional(p.request("r2", 60'000)));
  p.scope->set(svc::incoming_remote_request_provider, std::optional(p.request("r3", 60'000)));
  EXPECT_EQ(p.shown_requests, (std::vector<std::string>{"r1"}));
  p.sheets.at(0).complete({});
  p.settle();
  EXPECT_EQ(p.shown_requests, (std::vector<std::string>{"r1", "r3"}));
  p.sheets.at(1).complete({});
  p.settle();
  EXPECT_EQ(p.shown_requests.size(), 2u) << "the one just closed is not shown again";
  // This request ran out 1 ms before the current clock time, so no sheet may open although none is
  // showing.
  p.scope->set(svc::incoming_remote_request_provider, std::optional(p.request("old", -1)));
  EXPECT_EQ(p.shown_requests.size(), 2u) << "expired ones never";
  svc::RemoteApprovalSummary summary;
  summary.client = "done";
  p.scope->set(svc::incoming_remote_summary_provider, std::optional(summary));
  p.settle();
  EXPECT_EQ(p.summaries, (std::vector<std::string>{"done"}));
  // A shown summary is cleared from the provider, so it cannot be shown a second time.
  EXPECT_EQ(p.scope->read(svc::incoming_remote_summary_provider), std::nullopt);
}

TEST(NarrowHomePage, PendingBannerCountsLiveRequestsAndPrunesEveryFifteenSeconds) {
  Page p;
  EXPECT_EQ(p.page->pending_banner(), nullptr);
  // b has expired before it is even listed, so the banner speaks of one request although the list
  // holds two.
  p.scope->set(svc::pending_remote_requests_provider,
               std::vector<svc::RemoteApprovalRequest>{p.request("a", 20'000), p.request("b", -1)});
  p.settle();
  auto* banner = static_cast<mobile::RemotePendingBanner*>(p.page->pending_banner());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->text(), "Claude is waiting for your approval");
  // At 15 s the first pruning drops b, while a still has 5 s to live. At 30 s a is 10 s past its
  // end, so the second pruning empties the list and the banner goes with it.
  p.timers.advance(15s);
  p.settle();
  EXPECT_EQ(p.scope->read(svc::pending_remote_requests_provider).size(), 1u) << "the expired one is dropped";
  p.timers.advance(15s);
  p.settle();
  EXPECT_TRUE(p.scope->read(svc::pending_remote_requests_provider).empty());
  EXPECT_EQ(p.page->pending_banner(), nullptr);
}

// Several texts would fit more than one reading: the first also holds a USER and PASSWORD pair,
// and the server and network texts each hold a password line. The order in which the readings are
// tried decides which editor opens.
TEST(NarrowHomeNewItem, TheClipboardOrderDecidesWhatOpens) {
  struct Case {
    const char* name;
    std::string text;
    // Empty means that no editor may open. An empty toasts list below likewise demands silence,
    // not just the absence of one message.
    std::optional<ItemKind> opens;
    std::vector<std::string> toasts;
  };
  const std::vector<Case> cases{
      {".env before accounts", "USER=a\nPASSWORD=p1\nAPI_TOKEN=abc", ItemKind::Project, {}},
      {"a typed item", "$ ssh admin@10.0.0.9\npassword: pw", ItemKind::Server, {}},
      {"one account with a network name", "SSID: Cafe\n密码: 12345678", ItemKind::Wifi, {}},
      {"one account", "Email: a@example.com\nPassword: x1y2z3", ItemKind::Login, {}},
      {"labelled lines",
       "型号：AX3000\n序列号：SN-12",
       ItemKind::CustomItem,
       {"Filled in what was recognised — check it before saving"}},
      {"free text", "Remember the meeting\nBring the slides", ItemKind::SecureNote, {}},
      {"nothing", "", std::nullopt, {"There's no text on the clipboard"}},
  };
  for (const auto& c : cases) {
    // A fresh page for each case, because pushes and toasts pile up in the fakes and would leak
    // into the next comparison.
    Page p;
    p.menu_answer = home::SmartPasteChoice{};
    p.clipboard->text_ = QString::fromStdString(c.text);
    p.page->on_tab_changed(MobileTab::add);
    p.settle();
    if (c.opens)
      EXPECT_EQ(p.navigator->pushed, (std::vector<std::string>{AppRoutes::new_item_path(*c.opens)})) << c.name;
    else
      EXPECT_TRUE(p.navigator->pushed.empty()) << c.name;
    EXPECT_EQ(p.toasts.shown, c.toasts) << c.name;
    // The review is for several accounts only; a single one goes straight to its editor.
    EXPECT_TRUE(p.reviewed.empty()) << c.name;
  }
}

TEST(NarrowHomeNewItem, SeveralAccountsAreReviewedThenTheFullListShows) {
  Page p;
  p.menu_answer = home::SmartPasteChoice{};
  // The blank line separates the two accounts, so the review receives 2 groups. An answer of 2
  // saved leads to the toast and to the unfiltered search list.
  p.clipboard->text_ = "user: a\npassword: p1\n\nuser: b\npassword: p2";
  p.review_answer = 2;
  p.page->on_tab_changed(MobileTab::add);
  p.settle();
  EXPECT_EQ(p.reviewed, (std::vector<std::size_t>{2}));
  EXPECT_TRUE(p.navigator->pushed.empty()) << "no editor";
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Saved 2 accounts"}));
  EXPECT_EQ(p.page->state().current, MobileTab::search);
  EXPECT_FALSE(p.page->state().codes_only);
  // A review that saves nothing leaves the tab.
  Page q;
  q.menu_answer = home::SmartPasteChoice{};
  q.clipboard->text_ = p.clipboard->text_;
  q.review_answer = 0;
  q.page->on_tab_changed(MobileTab::add);
  q.settle();
  EXPECT_TRUE(q.toasts.shown.empty());
  EXPECT_EQ(q.page->state().current, MobileTab::home);
  // A picked kind opens its editor; a dismissed sheet changes nothing.
  Page r;
  r.menu_answer = ItemKind::SecureNote;
  r.page->on_tab_changed(MobileTab::add);
  // No settle comes before this line, so the first tap must have fetched its answer inside
  // on_tab_changed. The second tap then meets an empty answer and adds no push.
  r.menu_answer.reset();
  r.page->on_tab_changed(MobileTab::add);
  r.settle();
  EXPECT_EQ(r.navigator->pushed, (std::vector<std::string>{AppRoutes::new_item_path(ItemKind::SecureNote)}));
}

TEST(NarrowHomeTab, RecentFavouritesAndTheCodeCard) {
  const std::int64_t now = local_ten_o_clock();
  std::vector<models::VaultItem> items;
  // Each item is 1 ms older than the one before, so i0 is the newest. With six items the recent
  // list shows its limit of 5, and i5 drops out.
  for (int i = 0; i < 6; ++i) items.push_back(item_of("i" + std::to_string(i), "Item " + std::to_string(i), now - i));
  items[2].favorite = true;
  items[3].totp = base::SecretString("JBFHX9CSUMMI2IFV");
  Page p({390, 760}, ds::Brightness::light, items);
  auto* tab = p.page->home_tab();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->recent_rows().size(), 5u);
  int dividers = 0;
  // Counts the rows with a separating line: 5 rows have 4, so one row goes without.
  for (auto* row : tab->recent_rows()) dividers += row->divider() ? 1 : 0;
  EXPECT_EQ(dividers, 4);
  EXPECT_EQ(tab->recent_rows().front()->item()->id, "i0");
  EXPECT_EQ(tab->favorite_rows().size(), 1u);
  EXPECT_EQ(tab->greeting_text(), "Good morning");
  EXPECT_EQ(tab->search_hint(), "Search 6 items…");
  EXPECT_FALSE(tab->vault_label().isEmpty());
  EXPECT_EQ(tab->empty_card(), nullptr);
  ASSERT_NE(tab->code_card(), nullptr);
  EXPECT_EQ(tab->code_card()->code_text(), "012 345");
  EXPECT_EQ(tab->code_card()->seconds_left(), 12);
  // The code is split into two groups, the first taking the extra digit when the count is odd: 6
  // digits give 3 + 3, 7 give 4 + 3 and 8 give 4 + 4.
  p.codes->code = "1234567";
  p.timers.advance(1s);
  p.settle();
  EXPECT_EQ(tab->code_card()->code_text(), "1234 567") << "refreshed every second";
  p.codes->code = "12345678";
  p.timers.advance(1s);
  p.settle();
  EXPECT_EQ(tab->code_card()->code_text(), "1234 5678");
  auto shot = ds::testing::grab_to_png(p.window, "narrow_home_tab_items_light");
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
  EXPECT_TRUE(shot.has_value()) << shot.error();
}

// An archived item counts neither as recent nor in the search hint, so the vault looks empty and
// shows its card. The favourites and the code card still include it. The secret "fail" makes the
// code service refuse, which must leave the card in place with dots.
TEST(NarrowHomeTab, AnEmptyVaultStillListsArchivedFavouritesAndCodes) {
  const std::int64_t now = local_ten_o_clock();
  auto archived = item_of("x", "Archived Bank", now);
  archived.archived_at = now;
  archived.favorite = true;
  archived.totp = base::SecretString("fail");
  Page p({390, 760}, ds::Brightness::light, {archived});
  auto* tab = p.page->home_tab();
  ASSERT_NE(tab, nullptr);
  EXPECT_NE(tab->empty_card(), nullptr);
  EXPECT_TRUE(tab->recent_rows().empty());
  EXPECT_EQ(tab->favorite_rows().size(), 1u);
  ASSERT_NE(tab->code_card(), nullptr);
  EXPECT_EQ(tab->code_card()->code_text(), "••• •••") << "a failed code shows the placeholder";
  EXPECT_EQ(tab->search_hint(), "Search 0 items…");
}

TEST(NarrowHomeTab, TheGreetingFollowsTheLocalHour) {
  struct Case {
    int hour, minute;
    const char* greeting;
  };
  // The pairs sit on both sides of the two borders: afternoon begins at 12:00 sharp and evening at
  // 18:00 sharp.
  for (const auto& c : std::vector<Case>{
           {11, 59, "Good morning"}, {12, 0, "Good afternoon"}, {17, 59, "Good afternoon"}, {18, 0, "Good evening"}}) {
    Page p;
    // The page starts at 10:00, so the clock moves by the difference; 11:59 means 119 minutes.
    // Only the clock moves and no timers run, so the tab is switched to search and back to have
    // home built again with the new hour.
    p.clock.advance(std::chrono::milliseconds(
        QDateTime(QDate(2026, 6, 15), QTime(c.hour, c.minute)).toMSecsSinceEpoch() - local_ten_o_clock()));
    p.page->on_tab_changed(MobileTab::search);
    p.page->on_tab_changed(MobileTab::home);
    ASSERT_NE(p.page->home_tab(), nullptr);
    EXPECT_EQ(p.page->home_tab()->greeting_text(), c.greeting) << c.hour << ":" << c.minute;
  }
}

// Each block closes its Page before the next one opens, so only one window exists at a time. The
// empty page passes an explicit empty list, as leaving the argument out would bring in the default
// items.
TEST(NarrowHomeScreens, HomeTabEmptyAndSplitInBothThemes) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const std::string tone = brightness == ds::Brightness::light ? "light" : "dark";
    {
      Page p({390, 760}, brightness);
      auto shot = ds::testing::grab_to_png(p.window, "narrow_home_tab_items_" + tone);
      EXPECT_TRUE(shot.has_value()) << shot.error();
    }
    {
      Page p({390, 760}, brightness, {});
      ASSERT_NE(p.page->home_tab(), nullptr);
      EXPECT_NE(p.page->home_tab()->empty_card(), nullptr);
      auto shot = ds::testing::grab_to_png(p.window, "narrow_home_tab_empty_" + tone);
      EXPECT_TRUE(shot.has_value()) << shot.error();
    }
    {
      Page p({800, 600}, brightness);
      // Without a selection the picture would not show an item in the right-hand pane.
      p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("a"));
      p.settle();
      EXPECT_EQ(p.page->content()->width(), 336);
      auto shot = ds::testing::grab_to_png(p.window, "narrow_home_split_" + tone);
      EXPECT_TRUE(shot.has_value()) << shot.error();
    }
  }
}

}  // namespace narrow_home_page_test
