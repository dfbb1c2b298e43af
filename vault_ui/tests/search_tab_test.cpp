// The narrow search tab: the debounced deep search and its stale replies,
// browse groups with "#" last and pinyin initials, the chips, the row
// heights that make every letter jump land on its header at two zooms,
// and screenshots of browsing (letter bar and bubble) and of results.
#include <gtest/gtest.h>

#include <deque>

#include <QScrollBar>
#include <QTest>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "vault_ui/mobile/search_tab.hpp"
#include "vault_ui/mobile/search_tab_model.hpp"

namespace search_tab_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace mobile = vault_ui::mobile;
using models::ItemKind;

// Deep searches never finish by themselves here: each query is noted and its reply stays open
// until the test calls answer, so a test decides when a reply arrives and how late it is.
class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  // Replaces the published list in one step; the items are moved into shared pointers first.
  void seed(std::vector<models::VaultItem> items) {
    std::vector<models::VaultItemPtr> shared;
    for (auto& item : items) shared.push_back(models::share(std::move(item)));
    publish(models::make_item_list(std::move(shared)));
  }
  core::Task<std::set<std::string>> search_deep_ids(const std::string& query) override {
    // Both containers grow once per call, so asked[n] is the query that replies[n] belongs to.
    asked.push_back(query);
    replies.emplace_back();
    return replies.back().future();
  }
  // The index counts searches from 0 in the order they were asked; at throws if no such search was
  // made.
  void answer(std::size_t index, std::set<std::string> ids) { replies.at(index).complete(std::move(ids)); }
  std::vector<std::string> asked;
  // Adding at the end of a deque leaves the promises already in it where they are, while a growing
  // vector would have to move them.
  std::deque<app_core::async::Promise<std::set<std::string>, core::ServiceError>> replies;
};

models::VaultItem item(std::string id, std::string title, ItemKind kind = ItemKind::Login, std::int64_t updated = 0) {
  models::VaultItem i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.kind = kind;
  i.updated_at = updated;
  return i;
}

// A QWidget may only be built once the application exists. Base classes are constructed before
// members, so deriving Fixture from this puts the application ahead of its window member.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Fixture : WidgetApp {
  explicit Fixture(std::vector<models::VaultItem> items, ds::Brightness brightness = ds::Brightness::light) {
    ds::testing::ensure_widget_application();
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    // The vault is filled before the scope and the tab exist, so a tab starts with the whole list.
    vault->seed(std::move(items));
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
    });
    core::bind_item_list(*scope);
    scope->set(core::locale_provider, core::AppLocale::En);
  }
  // A destructor's body runs before the members are destroyed, so replies still open are dropped
  // while the timers, the query and the scope are alive.
  ~Fixture() { vault->replies.clear(); }

  // The parts point into the fixture and their callbacks capture it, so the fixture must outlive
  // the tab. The tests keep this by declaring the fixture first and the tab after it.
  mobile::SearchTabParts parts(double zoom = 1.0) {
    return {.scope = scope.get(),
            .timers = &timers,
            .scale = ds::Scale(zoom),
            .toasts = nullptr,
            .query = mobile::bind_text_controller(query),
            .kind = std::nullopt,
            .codes_only = false,
            .from_quick_action = false,
            .back = [this] { ++backs; },
            .open_item = [this](const std::string& id) { opened.push_back(id); }};
  }

  // Time moves only when a test advances the timers. The clock comes first because the timers and
  // the vault are built with it.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  ds::TextController query;
  QWidget window;
  std::unique_ptr<state::Scope> scope;
  int backs = 0;
  std::vector<std::string> opened;
};

// Eight items: five logins, two secure notes and one Wi-Fi router. By letter they give A twice, G,
// W and Z once each, and three for "#": a title starting with a digit, one starting with a symbol
// and an empty one. Other tests count on these numbers and on the GitHub item coming first.
std::vector<models::VaultItem> sample() {
  auto gh = item("gh", "GitHub", ItemKind::Login, 5);
  gh.username = "octo@example.org";
  auto wx = item("wx", "微信", ItemKind::Login, 4);
  auto digit = item("n1", "1Password import", ItemKind::SecureNote, 3);
  auto sym = item("s1", "@home router", ItemKind::Wifi, 2);
  auto empty = item("e1", "", ItemKind::SecureNote, 1);
  auto apple = item("ap", "apple id", ItemKind::Login, 6);
  auto amazon = item("am", "Amazon", ItemKind::Login, 7);
  auto zoom = item("zm", "Zoom", ItemKind::Login, 8);
  return {gh, wx, digit, sym, empty, apple, amazon, zoom};
}

TEST(SearchQueryController, OneDeepSearchAfterThePauseAndStaleRepliesDropped) {
  Fixture f(sample());
  std::string text;
  int changes = 0;
  // The controller gets the search and the field's current text as callbacks. The second one lets
  // it see, when a reply comes in, whether the text has moved on since the search was sent.
  mobile::SearchQueryController controller(
      f.timers, [&](const std::string& q) { return f.vault->search_deep_ids(q); }, [&] { return text; });
  controller.on_changed = [&] { ++changes; };
  text = "g";
  controller.query_changed(text);
  f.timers.advance(std::chrono::milliseconds(100));
  text = "gi";
  controller.query_changed(text);
  // The second key came at 100 ms and started the pause again. At 319 ms after the first key, 219
  // after the second, nothing may have been asked; the next millisecond completes the 220.
  f.timers.advance(std::chrono::milliseconds(219));
  EXPECT_TRUE(f.vault->asked.empty());
  f.timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(f.vault->asked, std::vector<std::string>{"gi"});
  // A third key while the reply is out: the reply is for an older query.
  text = "git";
  controller.query_changed(text);
  f.vault->answer(0, {"gh"});
  // The reply was for "gi" while the field already says "git", so its hits must not show.
  EXPECT_TRUE(controller.deep_hits().empty());
  // The pause after "git" runs out here and sends the second search, which gets index 1.
  f.timers.advance(std::chrono::milliseconds(220));
  f.vault->answer(1, {"gh"});
  EXPECT_EQ(controller.deep_hits(), std::set<std::string>{"gh"});
  // Spaces only and an emptied field: hits gone, no timer.
  for (const std::string blank : {"   ", ""}) {
    text = blank;
    controller.query_changed(text);
    EXPECT_TRUE(controller.deep_hits().empty());
    EXPECT_FALSE(controller.pending());
  }
  // One second is well past the 220 ms pause, so a timer left over from the blank texts would have
  // shown up as a third query.
  f.timers.advance(std::chrono::seconds(1));
  EXPECT_EQ(f.vault->asked.size(), 2u);
  EXPECT_GE(changes, 5);
}

TEST(SearchQueryController, AReplyAfterTheControllerIsGoneIsDropped) {
  Fixture f(sample());
  auto controller = std::make_unique<mobile::SearchQueryController>(
      f.timers, [&](const std::string& q) { return f.vault->search_deep_ids(q); }, [] { return std::string("gi"); });
  // Calling the search directly skips the pause, so a reply is outstanding at once when the
  // controller is destroyed.
  controller->run_deep_search("gi");
  controller.reset();
  f.vault->answer(0, {"gh"});  // must not touch the gone controller
  EXPECT_EQ(f.vault->asked.size(), 1u);
}

TEST(SearchBrowseGroups, HashAfterZAndChineseTitlesUnderTheirPinyinInitial) {
  Fixture f(sample());
  mobile::TitleLetters letters;
  const auto groups = mobile::browse_groups(f.vault->items(), letters);
  std::vector<std::string> order;
  for (const auto& g : groups) order.push_back(g.letter);
  // A plain string sort would put "#" in front, as its character code is lower than that of "A";
  // the groups must place it last on purpose.
  EXPECT_EQ(order, (std::vector<std::string>{"A", "G", "W", "Z", "#"}));
  std::vector<std::string> a;
  for (const auto& i : groups[0].items) a.push_back(i->title);
  EXPECT_EQ(a, (std::vector<std::string>{"Amazon", "apple id"}));  // lower-cased titles compared
  // 微信 is read "wei xin", which puts it under W, the third group.
  EXPECT_EQ(groups[2].items.front()->id, "wx");
  // Collected into a set because the order inside the "#" group is not what this test checks.
  std::set<std::string> hash;
  for (const auto& i : groups.back().items) hash.insert(i->id);
  EXPECT_EQ(hash, (std::set<std::string>{"n1", "s1", "e1"}));
}

TEST(SearchChips, KindChipStaysAtZeroFavoritesAndCodesVanish) {
  auto items = sample();
  // Item 0 is GitHub; it is now the one favourite and the one item with a code, so deleting it
  // later empties both chips.
  items[0].favorite = true;
  items[0].totp = base::SecretString("JBFHX9CSUMMI2IFV");
  Fixture f(items);
  const auto& en = app_core::l10n::AppLocalizations::en();
  auto labels = [](const std::vector<mobile::SearchChip>& chips) {
    std::vector<std::string> out;
    // A star marks a selected chip, so one string comparison covers the name, the count, the order
    // and the selection.
    for (const auto& c : chips) out.push_back(c.accessible_name() + (c.selected ? "*" : ""));
    return out;
  };
  // With no filter picked, All is the selected chip. The kinds add up to the total: 5 + 2 + 1 = 8.
  EXPECT_EQ(
      labels(mobile::search_chips(en, *f.vault, {})),
      (std::vector<std::string>{"All 8*", "Favorites 1", "Codes 1", "Login 5", "Secure note 2", "Wi-Fi router 1"}));
  // The only Wi-Fi item goes while its chip is picked; favourite and code go too.
  f.vault->permanently_delete("s1");
  f.vault->toggle_favorite("gh");
  f.vault->permanently_delete("gh");
  const mobile::SearchFilters wifi{.kind = ItemKind::Wifi, .codes_only = false, .favorites_only = false};
  // Two of the eight items are gone: All drops to 6 and Login from 5 to 4. Wi-Fi stays at 0
  // because it is the picked kind, while the unpicked Favorites and Codes chips disappear.
  EXPECT_EQ(labels(mobile::search_chips(en, *f.vault, wifi)),
            (std::vector<std::string>{"All 6", "Login 4", "Secure note 2", "Wi-Fi router 0*"}));
  // A picked Codes chip stays at 0 too; a tap on All clears every switch.
  const mobile::SearchFilters codes{.kind = std::nullopt, .codes_only = true, .favorites_only = false};
  const auto chips = mobile::search_chips(en, *f.vault, codes);
  // With no favourites left, Codes moves up to stand right after All.
  EXPECT_EQ(labels(chips)[1], "Codes 0*");
  EXPECT_EQ(mobile::filters_for_chip(chips[0]), mobile::SearchFilters{});
  EXPECT_EQ(mobile::search_hint(en, 1), "Search 1 item…");
  EXPECT_EQ(mobile::search_hint(en, 6), "Search 6 items…");
}

TEST(SearchTabView, TwoQuickKeysFilterAtOnceAndSearchDeepOnce) {
  auto items = sample();
  auto deep = item("dp", "Bank notes", ItemKind::SecureNote, 9);
  items.push_back(deep);
  Fixture f(items);
  f.window.resize(360, 640);
  mobile::SearchTab tab(f.parts(), &f.window);
  tab.resize(360, 640);
  tab.show();
  EXPECT_TRUE(tab.browsing());
  // Both changes fall on the same virtual instant, so they share one pause and lead to one deep
  // search, for "gi".
  f.query.set_text("g");
  f.query.set_text("gi");
  EXPECT_FALSE(tab.browsing());
  // The filter on the visible fields needs no timer: "gi" is found in "GitHub" and not in "Bank
  // notes".
  ASSERT_EQ(tab.results()->rows().size(), 1u);
  EXPECT_EQ(tab.results()->rows()[0].item->id, "gh");
  f.timers.advance(std::chrono::milliseconds(220));
  ASSERT_EQ(f.vault->asked, std::vector<std::string>{"gi"});
  // Only its decrypted contents match: it shows once the reply is in.
  f.vault->answer(0, {"dp"});
  // The list now joins the local match with the item named by the reply.
  ASSERT_EQ(tab.results()->rows().size(), 2u);
  f.query.set_text("gi ");  // the next key: gone until its own reply
  EXPECT_EQ(tab.results()->rows().size(), 1u);
  f.query.set_text("zzzz");
  EXPECT_EQ(tab.results()->rows().size(), 0u);
  EXPECT_TRUE(tab.shows_empty_state());
  f.query.set_text("   ");
  EXPECT_TRUE(tab.browsing());
  // The window is never shown in this test, so isVisible would be false whatever the tab does.
  // isHidden looks at the bar's own state instead.
  EXPECT_FALSE(tab.letter_bar()->isHidden());
}

TEST(SearchTabView, ComingBackWithAQuerySearchesAtOnceAndCodesStartSelected) {
  auto items = sample();
  items[1].totp = base::SecretString("JBFHX9CSUMMI2IFV");
  Fixture f(items);
  f.query.set_text("wei");
  auto parts = f.parts();
  parts.codes_only = true;
  mobile::SearchTab tab(parts, &f.window);
  // No time has been advanced, so the search for a query that was already there goes out while the
  // tab is being built, without the pause.
  EXPECT_EQ(f.vault->asked, std::vector<std::string>{"wei"});
  ASSERT_GE(tab.chips().size(), 2u);
  // No item is a favourite, so index 1 is the Codes chip.
  EXPECT_TRUE(tab.chips()[1].selected);
  EXPECT_EQ(tab.chips()[1].which, mobile::SearchChipKind::codes);
  // Two filters work together: the title must match "wei" and the item must have a code.
  ASSERT_EQ(tab.results()->rows().size(), 1u);  // pinyin of 微信, the only code item
  EXPECT_EQ(tab.results()->rows()[0].item->id, "wx");
}

// 17 stems with three titles each make 51 items, more than the window can show. 北京 joins Bravo
// under B, 上海 gives S and "7-Eleven" gives "#", so the jumps cover mixed and special groups too.
std::vector<models::VaultItem> many() {
  std::vector<models::VaultItem> items;
  const std::vector<std::string> stems{"Alpha", "Bravo", "Charlie", "Delta",  "Echo",    "Foxtrot",
                                       "Golf",  "北京",  "上海",    "Kilo",   "Lima",    "Mike",
                                       "Nov",   "Oscar", "Papa",    "Quebec", "7-Eleven"};
  int n = 0;
  for (const auto& stem : stems)
    for (int i = 0; i < 3; ++i) {
      // Every third title is long enough to need two lines in a narrow card.
      std::string title = stem + " " + std::to_string(i);
      if (i == 1) title += " account with a rather long descriptive title that wraps";
      items.push_back(item("i" + std::to_string(n++), title, i == 2 ? ItemKind::SecureNote : ItemKind::Login));
    }
  return items;
}

TEST(SearchTabView, EveryLetterJumpLandsOnItsHeaderAtTwoZooms) {
  for (double zoom : {1.0, 1.5}) {
    Fixture f(many());
    // The window grows with the zoom, so the layout has the same room in scaled units: 360 x 640
    // at 1.0 and 540 x 960 at 1.5.
    f.window.resize(static_cast<int>(360 * zoom), static_cast<int>(640 * zoom));
    mobile::SearchTab tab(f.parts(zoom), &f.window);
    tab.resize(f.window.size());
    f.window.show();
    tab.show();
    // Delivers the waiting resize and layout events first, so that the rebuild measures titles at
    // the final width.
    QCoreApplication::sendPostedEvents();
    tab.rebuild();
    const auto& rows = tab.results()->rows();
    int two_line = 0;
    for (const auto& row : rows) two_line += row.title_lines == 2 ? 1 : 0;
    // Without a two-line title all cards could share one height, and a wrong height estimate would
    // go unnoticed.
    EXPECT_GT(two_line, 0) << zoom;
    // If nothing could scroll, each jump would end at 0 and the checks below would prove nothing.
    ASSERT_GT(tab.results()->max_scroll(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].is_header()) continue;
      tab.jump_to_letter(rows[i].header);
      // A header near the end cannot reach the top, as the scroll range stops first. With a row
      // top of 3000.4 and a range of 2800 the expected offset is 2800; inside the range it is the
      // rounded row top.
      const int expected =
          std::min(static_cast<int>(std::lround(tab.results()->row_top(i))), tab.results()->max_scroll());
      EXPECT_EQ(tab.scroll_offset(), expected) << rows[i].header << " at " << zoom;
      EXPECT_EQ(tab.bubble_letter(), rows[i].header);
    }
    // The cache keys on width and zoom: a second pass measures nothing new.
    const auto cached = tab.metrics().cached();
    tab.rebuild();
    EXPECT_EQ(tab.metrics().cached(), cached);
  }
}

TEST(SearchTabView, TheLetterBarTakesPressesAndDragsAndTheBubbleClearsOnRelease) {
  Fixture f(many());
  f.window.resize(360, 640);
  mobile::SearchTab tab(f.parts(), &f.window);
  tab.resize(360, 640);
  f.window.show();
  QCoreApplication::sendPostedEvents();
  tab.rebuild();
  auto* bar = tab.letter_bar();
  ASSERT_FALSE(bar->letters().empty());
  // Five pixels from the top falls on the first letter, whose group is at the start of the list,
  // hence offset 0.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
  EXPECT_EQ(tab.bubble_letter(), bar->letters().front());
  EXPECT_EQ(tab.scroll_offset(), 0);
  // A move event names no button of its own; the left button in the held-buttons argument is what
  // makes it a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(bar->width() / 2.0, bar->height() - 3.0), QPointF(), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &move);
  // Three pixels above the bottom edge must pick the last letter.
  EXPECT_EQ(tab.bubble_letter(), bar->letters().back());
  EXPECT_GT(tab.scroll_offset(), 0);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
  EXPECT_FALSE(tab.bubble_letter().has_value());
}

TEST(SearchTabView, ChipTapsAndTheHeadingGoBack) {
  Fixture f(sample());
  mobile::SearchTab tab(f.parts(), &f.window);
  std::size_t notes = 0;
  // Finds the chip by its kind, not by a fixed place. If none matched, index 0 would tap All and
  // the next check would fail.
  for (std::size_t i = 0; i < tab.chips().size(); ++i)
    if (tab.chips()[i].kind == ItemKind::SecureNote) notes = i;
  tab.tap_chip(notes);
  EXPECT_EQ(tab.filters().kind, ItemKind::SecureNote);
  std::size_t listed = 0;
  for (const auto& row : tab.results()->rows()) listed += row.is_header() ? 0 : 1;
  // Browse rows include letter headers, so only the others are counted; the sample has two secure
  // notes.
  EXPECT_EQ(listed, 2u);
  tab.resize(360, 640);
  f.window.show();
  QCoreApplication::sendPostedEvents();
  int shown = 0;
  // A chip can count as visible and still have no area, so its size is checked as well.
  for (auto* chip : tab.findChildren<QWidget*>("search_chip"))
    if (chip->isVisibleTo(&tab) && chip->width() > 0 && chip->height() > 0) {
      ++shown;
    }
  EXPECT_EQ(shown, static_cast<int>(tab.chips().size()));
  auto* heading = tab.findChild<QWidget*>("search_heading");
  ASSERT_NE(heading, nullptr);
  tab.resize(360, 640);
  tab.show();
  QTest::mouseClick(heading, Qt::LeftButton);
  EXPECT_EQ(f.backs, 1);
}

TEST(SearchTabScreens, BrowseWithBarAndBubbleAndResults) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    // The theme goes into the file name, so the second round does not overwrite the first round's
    // pictures.
    const std::string suffix = brightness == ds::Brightness::light ? "light" : "dark";
    auto items = many();
    items[0].ai_readable = true;
    Fixture f(items, brightness);
    f.window.resize(390, 720);
    mobile::SearchTab tab(f.parts(), &f.window);
    tab.resize(390, 720);
    f.window.show();
    QCoreApplication::sendPostedEvents();
    tab.rebuild();
    // The jump leaves the letter bubble up, so the first picture includes it.
    tab.jump_to_letter("K");
    ASSERT_TRUE(ds::testing::grab_to_png(f.window, "narrow_search_browse_" + suffix).has_value());
    tab.letter_bar()->update();
    // Letting go of the bar clears the bubble before the results are pictured.
    QTest::mouseRelease(tab.letter_bar(), Qt::LeftButton);
    f.query.set_text("a");
    ASSERT_TRUE(ds::testing::grab_to_png(f.window, "narrow_search_results_" + suffix).has_value());
  }
}

}  // namespace search_tab_test
