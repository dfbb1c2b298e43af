// The quick-access card offscreen: real key and input-method events sent
// to its search field, the double-click rule on a test clock, the command
// list, and screenshots of the empty, suggested and command-mode states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/platform_stubs.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/quick_access_fill.hpp"

namespace quick_access_dialog_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace ds = design_system;
namespace qa = vault_ui::vault::quick_access;
using app_core::l10n::AppLocalizations;

// One fixed instant for both the test clocks and the items' update time, so runs do not depend on
// the real date.
constexpr std::int64_t now_ms = 1'718'452'800'000;

using ListedVault = app_core::testing::ListedVaultService;

models::VaultItem item_of(std::string id, std::string title, std::optional<std::string> user = {},
                          models::ItemKind kind = models::ItemKind::Login) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.username = std::move(user);
  item.kind = kind;
  item.updated_at = now_ms;
  return item;
}

// Five items of four kinds. Several tests count on all five being listed and on "gh" being the row
// highlighted at the start.
std::vector<models::VaultItem> sample_items() {
  return {item_of("gh", "GitHub", "octocat"), item_of("kp", "Keeper forum", "me@example.com"),
          item_of("wifi", "Home Wi-Fi", std::nullopt, models::ItemKind::Wifi),
          item_of("note", "Recovery codes", std::nullopt, models::ItemKind::SecureNote),
          item_of("bank", "Savings account", "4711", models::ItemKind::BankAccount)};
}

// A base class, so that the application exists before any widget member of the derived struct is
// built.
struct WidgetApplication {
  WidgetApplication() { ds::testing::ensure_widget_application(); }
};

// Holds all that one dialog needs, with each callback writing a line to `log` in place of acting.
// Members are built top down: the clock before the timers and vault, and the vault and icons
// before the scope that hands them out. The window comes after these and is destroyed before them.
struct Rig : WidgetApplication {
  explicit Rig(std::vector<models::VaultItem> items = sample_items())
      : vault(std::make_shared<ListedVault>(clock, std::move(items))) {}
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<ListedVault> vault;
  std::shared_ptr<app_core::testing::UnknownSiteIcons> icons = std::make_shared<app_core::testing::UnknownSiteIcons>();
  app_core::state::Scope scope{
      {app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault)),
       app_core::state::override_value(svc::favicon_service_provider, std::shared_ptr<svc::FaviconService>(icons))}};
  std::vector<std::string> log;
  QWidget window;
  qa::QuickAccessDialog* dialog = nullptr;

  // Kept apart from the constructor so a test can set scope values, such as the frontmost app,
  // before the dialog is built. It must be called before `key()`, `type()` or `field()`, which go
  // through `dialog`.
  void open(const AppLocalizations& texts = AppLocalizations::en(),
            const ds::ZelviTheme& theme = ds::ZelviTheme::light()) {
    svc::bind_item_list(scope);
    ds::install_theme(window, theme);
    // The window is the parent and deletes the dialog, so the raw pointer needs no owner here. The
    // callbacks capture `this`, and `log` is declared before the window, so it outlives the
    // dialog.
    dialog = new qa::QuickAccessDialog(
        scope, timers, texts,
        {.copy_main_and_close = [this](const auto& item) { log.push_back("copy " + item->id); },
         .fill = [this](const auto& item,
                        bool tab) { log.push_back(std::string(tab ? "fill tab " : "fill ") + item->id); },
         .open_and_fill = [this](const auto& item) { log.push_back("open " + item->id); },
         .open_in_main = [this](const auto& item) { log.push_back("main " + item->id); },
         .run_command =
             [this](qa::QaCmd cmd, const auto& item) {
               // Gives entries such as "favorite gh", or "none" in place of the id when a command
               // runs without an item.
               log.push_back(std::string(qa::info_of(cmd).slash_word) + " " + (item ? item->id : "none"));
             },
         .generate_and_copy = [this] { log.push_back("generate"); },
         .open_main_window = [this] { log.push_back("main window"); }},
        ds::Scale(), &window);
    // Leaves room for the whole card: placed at x 20 with a width of 780 it ends at 800 of 820,
    // and from y 40 a height of 520 ends at 560 of 600.
    window.resize(820, 600);
    dialog->move(20, 40);
    window.show();
    // Lets posted events and the first layout run, so checks right after `open()` see a settled
    // dialog.
    QApplication::processEvents();
  }

  QLineEdit& field() { return *dialog->search_field(); }
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    // The event carries no text, so it works as a bare key and inserts nothing; `type()` is there
    // for characters. `repeat` marks the press as coming from a held key.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
    // `sendEvent` delivers before it returns, so a test can check the result on its next line.
    QApplication::sendEvent(&field(), &press);
  }
  void type(const QString& text) { QTest::keyClicks(&field(), text); }
};

TEST(QuickAccessDialogView, AHeldDownArrowStopsAtTheLastRow) {
  Rig rig;
  rig.open();
  ASSERT_EQ(rig.dialog->list().rows.size(), 5u);
  rig.key(Qt::Key_Down);
  // One press and eight repeats would reach index 9; the highlight must stop at 4, the last of
  // five rows, and not wrap to the top.
  for (int i = 0; i < 8; ++i) rig.key(Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(rig.dialog->active_index(), 4u);
  rig.key(Qt::Key_Up, Qt::NoModifier, true);
  EXPECT_EQ(rig.dialog->active_index(), 3u);
  // Qt reports the keypad's Enter as Key_Enter with the keypad modifier, so a test for Key_Return
  // without modifiers would miss it.
  rig.key(Qt::Key_Enter, Qt::KeypadModifier);
  // The id is read from the list, so the check holds whatever order the rows are ranked in.
  EXPECT_EQ(rig.log, (std::vector<std::string>{"copy " + rig.dialog->list().rows[3]->id}));
}

TEST(QuickAccessDialogView, KeysDuringACompositionBelongToTheInputMethod) {
  Rig rig;
  rig.open();
  // Text being composed without a commit string: the field is now in a composition. Return and
  // Escape then belong to picking or cancelling a candidate and must neither copy nor close.
  QInputMethodEvent composing(QStringLiteral("ni"), {});
  QApplication::sendEvent(&rig.field(), &composing);
  rig.key(Qt::Key_Return);
  rig.key(Qt::Key_Escape);
  EXPECT_TRUE(rig.log.empty());
  EXPECT_FALSE(rig.dialog->ended());
  // An event without composing text ends the composition, and its commit string goes into the
  // field.
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("你"));
  QApplication::sendEvent(&rig.field(), &committed);
  EXPECT_EQ(rig.field().text(), QStringLiteral("你"));
  // Once the composition is over Escape works on the dialog again, and with text in the field it
  // clears that first.
  rig.key(Qt::Key_Escape);
  EXPECT_TRUE(rig.field().text().isEmpty());
}

TEST(QuickAccessDialogView, RightArrowEntersCommandsOnlyAtTheEndAndEscapeWalksBack) {
  Rig rig;
  rig.open();
  rig.type(QStringLiteral("git"));
  // With the cursor at 1 of 3 the arrow is ordinary text movement and lands on 2.
  rig.field().setCursorPosition(1);
  rig.key(Qt::Key_Right);
  EXPECT_FALSE(rig.dialog->command_mode());
  EXPECT_EQ(rig.field().cursorPosition(), 2);
  // At the end of "git" the arrow has nowhere to go, so it opens the commands. The field now reads
  // "/", and the item highlighted before is kept as the target.
  rig.field().setCursorPosition(3);
  rig.key(Qt::Key_Right);
  ASSERT_TRUE(rig.dialog->command_mode());
  EXPECT_EQ(rig.field().text(), QStringLiteral("/"));
  EXPECT_EQ(rig.dialog->command_target()->id, "gh");
  EXPECT_EQ(rig.dialog->commands().size(), 8u);
  // Escape undoes one step at a time: first back to the query with its cursor, then to an empty
  // field, and only then does the dialog end.
  rig.key(Qt::Key_Escape);
  EXPECT_EQ(rig.field().text(), QStringLiteral("git"));
  EXPECT_EQ(rig.field().cursorPosition(), 3);
  rig.key(Qt::Key_Escape);
  EXPECT_TRUE(rig.field().text().isEmpty());
  EXPECT_FALSE(rig.dialog->ended());
  rig.key(Qt::Key_Escape);
  EXPECT_TRUE(rig.dialog->ended());
}

TEST(QuickAccessDialogView, CommandFilteringAndRunning) {
  Rig rig;
  rig.open();
  // Typing the slash enters command mode too. No row was chosen, so the command runs on "gh", the
  // row highlighted from the start.
  rig.type(QStringLiteral("/fav"));
  ASSERT_EQ(rig.dialog->commands().size(), 1u);
  rig.key(Qt::Key_Return);
  EXPECT_EQ(rig.log, (std::vector<std::string>{"favorite gh"}));
  rig.field().setText(QStringLiteral("/xyz"));
  EXPECT_TRUE(rig.dialog->commands().empty());
  // With no match the stack shows a label in place of the command list. The cast gives null for
  // another kind of page, which the assertion below turns into a clear failure.
  auto* left = rig.dialog->findChild<QStackedWidget*>();
  ASSERT_NE(left, nullptr);
  auto* shown = qobject_cast<QLabel*>(left->currentWidget());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), QStringLiteral("No matching command"));
  // Return on an empty command list must run nothing, so the log keeps its single entry.
  rig.key(Qt::Key_Return);
  EXPECT_EQ(rig.log.size(), 1u);
  rig.field().setText(QStringLiteral("/"));
  // Ten repeats over eight commands stop at index 7, the same limit at the end as in the item
  // list.
  for (int i = 0; i < 10; ++i) rig.key(Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(rig.dialog->command_index(), 7u);
  rig.field().setText(QStringLiteral("/copy"));
  EXPECT_EQ(rig.dialog->command_index(), 0u);  // a text change starts at the top
}

TEST(QuickAccessDialogView, ChordsOnTheActiveItem) {
  Rig rig;
  rig.open();
  // Ctrl+C copies the user name, and adding Shift and Alt copies the password. Shift+Alt+Return
  // fills with the tab flag set, and Ctrl+Shift+O opens the main window. Five presses give four
  // entries because the held one is dropped.
  rig.key(Qt::Key_C, Qt::ControlModifier);
  rig.key(Qt::Key_C, Qt::ControlModifier, true);  // held: once
  rig.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  rig.key(Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
  rig.key(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rig.log, (std::vector<std::string>{"copy-user gh", "copy-pass gh", "fill tab gh", "main gh"}));
  rig.type(QStringLiteral("hub"));
  // With text selected, Ctrl+C must keep its usual meaning in a text field, so the dialog lets it
  // pass and logs nothing.
  rig.field().selectAll();
  rig.log.clear();
  rig.key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(rig.log.empty());  // the field copies its selection
}

TEST(QuickAccessDialogView, DoubleClickIsTwoClicksOnOneRowWithin300Ms) {
  Rig rig;
  rig.open();
  rig.dialog->click_item(1);
  // 250 ms is inside the limit of 300, so the next click fails to make a pair only because it
  // lands on another row. It moves the highlight and starts a pair of its own.
  rig.clock.advance_boot(std::chrono::milliseconds(250));
  rig.dialog->click_item(2);
  EXPECT_TRUE(rig.log.empty());
  EXPECT_EQ(rig.dialog->active_index(), 2u);
  // The time is measured from the last click on this row: 250 ms counts, though 500 ms have passed
  // since the very first click.
  rig.clock.advance_boot(std::chrono::milliseconds(250));
  rig.dialog->click_item(2);
  EXPECT_EQ(rig.log, (std::vector<std::string>{"copy " + rig.dialog->list().rows[2]->id}));
  rig.clock.advance_boot(std::chrono::milliseconds(100));
  rig.dialog->click_item(2);  // a third quick click starts a new pair
  EXPECT_EQ(rig.log.size(), 1u);
}

TEST(QuickAccessDialogView, EmptyTextsNameTheQuery) {
  Rig rig;
  rig.open(AppLocalizations::zh());
  rig.type(QStringLiteral("zzz"));
  EXPECT_EQ(rig.dialog->empty_text(), QStringLiteral("未找到匹配 \"zzz\" 的条目"));
}

// Also checks the card's size in each state: the width is fixed at 780, while the height may vary
// up to 520.
void screenshot(Rig& rig, const std::string& name) {
  // Pending layout and paint work must run first, or the size and the picture could be those of
  // the state before.
  QApplication::processEvents();
  EXPECT_EQ(rig.dialog->width(), 780);
  EXPECT_LE(rig.dialog->height(), 520);
  auto shot = ds::testing::grab_to_png(*rig.dialog, name);
  // The error text is read only when the grab failed, since `error()` may not be called on a
  // result that holds a value.
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
}

TEST(QuickAccessDialogView, Screenshots) {
  for (const auto& [theme, theme_name] :
       {std::pair{ds::ZelviTheme::light(), "light"}, std::pair{ds::ZelviTheme::dark(), "dark"}}) {
    {
      // Each state gets its own block, so its window and dialog are destroyed before the next one
      // is built.
      Rig rig(std::vector<models::VaultItem>{});
      rig.open(AppLocalizations::en(), theme);
      EXPECT_EQ(rig.dialog->empty_text(), QStringLiteral("Type to search"));
      screenshot(rig, std::string("quick_access_empty_") + theme_name);
    }
    {
      Rig rig;
      // Set before `open()`, so the dialog finds the frontmost app when it builds its first list
      // and header.
      rig.scope.set(qa::qa_frontmost_app_provider,
                    std::optional<models::ForegroundApp>(models::ForegroundApp{"keeper-desktop", "Keeper", {}}));
      rig.open(AppLocalizations::en(), theme);
      EXPECT_EQ(rig.dialog->list().suggestion_count, 1u);
      EXPECT_EQ(rig.dialog->header_text(), QStringLiteral("Suggestions – Keeper"));
      screenshot(rig, std::string("quick_access_suggested_") + theme_name);
    }
    {
      Rig rig;
      rig.open(AppLocalizations::en(), theme);
      rig.type(QStringLiteral("/"));
      // Moves the highlight off the first command, so the picture shows a selection made by key.
      rig.key(Qt::Key_Down);
      screenshot(rig, std::string("quick_access_commands_") + theme_name);
    }
  }
}

}  // namespace quick_access_dialog_test

namespace quick_access_dialog_test {

TEST(QuickAccessDialogView, FooterHintFollowsTheMode) {
  Rig rig;
  rig.open();
  EXPECT_EQ(rig.dialog->footer_hint(), QStringLiteral("↑↓ navigate · ⏎ copy password · / commands · Esc close"));
  rig.type(QStringLiteral("/"));
  EXPECT_EQ(rig.dialog->footer_hint(), QStringLiteral("↑↓ pick command · ⏎ run · Esc close"));
  // Leaves command mode, since its footer would hide the fill hint checked next.
  rig.key(Qt::Key_Escape);
  rig.scope.set(qa::qa_fill_origin_provider, std::optional<std::string>("https://login.example.com"));
  rig.scope.set(qa::qa_browser_origin_provider, std::optional<std::string>());
  EXPECT_EQ(rig.dialog->footer_hint(),
            QStringLiteral("Click to select · double-click or ⏎ to fill into login.example.com · Esc close"));
  // Both origins are set now and the browser's wins, so the hint changes to its host. The dialog
  // stays open throughout, so the hint must follow the scope.
  rig.scope.set(qa::qa_browser_origin_provider, std::optional<std::string>("tab.example.com"));
  EXPECT_EQ(rig.dialog->footer_hint(),
            QStringLiteral("Click to select · double-click or ⏎ to fill into tab.example.com · Esc close"));
}

TEST(QuickAccessDialogView, TheExtensionBannerFollowsTheBrowserDetection) {
  // Must come first: the windows made in the loop need the application.
  WidgetApplication app;
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  // The override below reads this by reference, so each case fills it before its scope is made. A
  // fresh scope per case keeps one case's statuses from lingering in the next.
  std::vector<svc::BrowserStatus> detected;
  auto make_scope = [&] {
    return std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(
            svc::vault_service_provider,
            std::shared_ptr<svc::VaultService>(std::make_shared<ListedVault>(clock, sample_items()))),
        app_core::state::override_value(
            svc::favicon_service_provider,
            std::shared_ptr<svc::FaviconService>(std::make_shared<app_core::testing::UnknownSiteIcons>())),
        app_core::state::override_build(svc::browser_statuses_provider, [&detected](app_core::state::Watch&) {
          return svc::Task<std::vector<svc::BrowserStatus>>::ready(detected);
        })});
  };
  struct Case {
    std::vector<svc::BrowserStatus> statuses;
    std::optional<models::ForegroundApp> frontmost;
    std::vector<std::string> named;
  };
  // In the second case "edge" is left out because its first flag is false. In the third, a true
  // last flag on "chrome" leaves nobody to name and so no banner. In the last, two browsers
  // qualify but Firefox is in front, so it alone is named.
  const std::vector<Case> cases = {
      {{}, std::nullopt, {}},  // this system's detection: no banner
      {{{true, "chrome", false}, {true, "firefox", false}, {false, "edge", false}},
       std::nullopt,
       {"Chrome", "Firefox"}},
      {{{true, "chrome", true}}, std::nullopt, {}},
      {{{true, "chrome", false}, {true, "firefox", false}},
       models::ForegroundApp{"firefox.exe", "Firefox", {}},
       {"Firefox"}},
  };
  for (const auto& c : cases) {
    detected = c.statuses;
    auto scope = make_scope();
    svc::bind_item_list(*scope);
    scope->set(qa::qa_frontmost_app_provider, c.frontmost);
    QWidget window;
    // Both live on the stack, and the dialog is declared after its parent. It is destroyed first
    // and leaves the window's child list, so the window does not delete it again.
    qa::QuickAccessDialog dialog(*scope, timers, AppLocalizations::en(), {}, ds::Scale(), &window);
    QApplication::processEvents();
    EXPECT_EQ(dialog.extension_browsers(), c.named);
    auto* banner = dialog.findChild<QWidget*>(QStringLiteral("qa_extension_banner"));
    ASSERT_NE(banner, nullptr);
    // The window is not shown here, so `isVisible()` would be false in every case. `isVisibleTo`
    // tells whether the banner would show if the dialog did.
    EXPECT_EQ(banner->isVisibleTo(&dialog), !c.named.empty());
  }
  EXPECT_EQ(qa::extension_banner_text({"Chrome", "Firefox"}, false),
            "Install the Orbalen extension to autofill passwords in Chrome / Firefox");
  EXPECT_EQ(qa::extension_banner_text({"Chrome"}, true), "安装奥柏伦扩展以在 Chrome 中自动填充密码");
  EXPECT_EQ(qa::install_guide_title({"Chrome"}, false), "Install the Orbalen extension in Chrome");
  const auto guide = qa::install_guide_message(false);
  // `rfind` with position 0 can match only at the very start, so a result of 0 means the message
  // begins with this text.
  EXPECT_EQ(guide.rfind("Two steps:\n\n1. In Orbalen open", 0), 0u);
  EXPECT_NE(guide.find("click \"Set up\" to configure"), std::string::npos);
  EXPECT_NE(guide.find("in Safari Settings → Extensions.\n\nThe extension is still under review"), std::string::npos);
}

// Enter, a double click and the footer follow the highlighted item's kind:
// a card's number, a project opened in the main window, a login's password.
TEST(QuickAccessDialogView, EnterAndTheFooterFollowTheHighlightedKind) {
  Rig rig(std::vector<models::VaultItem>{item_of("card", "Visa", std::nullopt, models::ItemKind::CreditCard),
                                         item_of("proj", "Website repo", std::nullopt, models::ItemKind::Project),
                                         item_of("gh", "GitHub", "octocat")});
  rig.open();
  std::vector<std::string> order;
  // The order is taken from the dialog, and the maps below are keyed by id, so the test does not
  // depend on how the three kinds are ranked.
  for (const auto& row : rig.dialog->list().rows) order.push_back(row->id);
  // Reads the label on screen and not `footer_hint()`, so it also catches a label that was not
  // updated when the highlight moved.
  const auto footer_of = [&rig] {
    return rig.dialog->findChild<QLabel*>(QStringLiteral("qa_footer_hint"))->text().toStdString();
  };
  const std::map<std::string, std::string> footers{
      {"card", "↑↓ navigate · ⏎ copy card number · / commands · Esc close"},
      {"proj", "↑↓ navigate · ⏎ open in main window · / commands · Esc close"},
      {"gh", "↑↓ navigate · ⏎ copy password · / commands · Esc close"}};
  const std::map<std::string, std::string> entered{{"card", "copy card"}, {"proj", "main proj"}, {"gh", "copy gh"}};
  std::vector<std::string> expected;
  for (std::size_t at = 0; at < order.size(); ++at) {
    // The first row is highlighted on opening, so Down is pressed only from the second round on.
    if (at > 0) rig.key(Qt::Key_Down);
    EXPECT_EQ(footer_of(), footers.at(order[at]));
    expected.push_back(entered.at(order[at]));
  }
  // The loop ends on the last row, so Return acts on that one. The two clicks then come with no
  // time between them, which makes a double click on the first row.
  rig.key(Qt::Key_Return);
  rig.dialog->click_item(0);
  rig.dialog->click_item(0);
  expected = {entered.at(order.back()), entered.at(order.front())};
  EXPECT_EQ(rig.log, expected);
  // A kind other than a login has no site, so it gives no key and no icon is asked for.
  EXPECT_EQ(qa::site_icon_key(item_of("x", "X", std::nullopt, models::ItemKind::CreditCard)), std::nullopt);
}

// A favicon service that starts out empty: `peek` finds nothing, so an icon can arrive only
// through the promise that `fetch` leaves for the test.
class RedIcons final : public svc::FaviconService {
 public:
  std::vector<std::string> asked;
  std::optional<app_core::async::Promise<std::optional<svc::Bytes>, svc::ServiceError>> pending;
  svc::IconTask fetch(std::string_view key) override {
    asked.emplace_back(key);
    // Only the latest promise is kept; a second fetch would replace the first, which could then no
    // longer be answered. That suits a test expecting a single request.
    pending.emplace();
    return pending->future();
  }
  std::optional<svc::Bytes> peek(std::string_view) const override { return std::nullopt; }
  // Encodes a plain red square in memory, so the bytes are a real PNG to decode and the colour is
  // easy to find in a grab.
  static svc::Bytes red_png() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // `QBuffer` writes into `bytes`, which must outlive it, and has to be open for writing before
    // the image is saved.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return svc::Bytes(bytes.begin(), bytes.end());
  }
};

// A login's row and the detail header show its site icon once the favicon
// service has it, asked once per site; other kinds keep their kind icon.
TEST(QuickAccessDialogView, ALoginRowShowsItsSiteIcon) {
  WidgetApplication app;
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  auto icons = std::make_shared<RedIcons>();
  auto login = item_of("gh", "GitHub", "octocat");
  // The host is what the icon is asked by, as the check on `asked` further down shows.
  login.host = "github.com";
  app_core::state::Scope scope{std::vector<app_core::state::Override>{
      app_core::state::override_value(
          svc::vault_service_provider,
          std::shared_ptr<svc::VaultService>(std::make_shared<ListedVault>(
              clock, std::vector<models::VaultItem>{login, item_of("card", "Visa", std::nullopt,
                                                                   models::ItemKind::CreditCard)}))),
      app_core::state::override_value(svc::favicon_service_provider, std::shared_ptr<svc::FaviconService>(icons))}};
  svc::bind_item_list(scope);
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::light());
  auto* dialog = new qa::QuickAccessDialog(scope, timers, AppLocalizations::en(), {}, ds::Scale(), &window);
  window.resize(820, 600);
  window.show();
  QApplication::processEvents();
  ASSERT_EQ(dialog->list().rows.front()->id, "gh");
  auto* list = dialog->list_view();
  // A point 28 pixels in from the row's left edge at half its height. `visualRect` uses viewport
  // coordinates, and the grab is of the viewport too, so the two agree.
  const auto icon_centre = [list] {
    const QRect row = list->visualRect(list->model()->index(0, 0));
    return QPoint(row.left() + 14 + 14, row.center().y());
  };
  // Limits instead of an exact match, since scaling and smoothing can shift a pixel slightly away
  // from 255, 0, 0.
  const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
  // Taken before the answer, this shows the spot is not red by itself, so red later on must come
  // from the icon.
  EXPECT_FALSE(red(list->viewport()->grab().toImage().pixelColor(icon_centre())));
  ASSERT_EQ(icons->asked, (std::vector<std::string>{"github.com"}));
  // Completes the one open request; the events processed next let the row repaint before it is
  // grabbed again.
  icons->pending->complete(std::optional<svc::Bytes>(RedIcons::red_png()));
  QApplication::processEvents();
  EXPECT_TRUE(red(list->viewport()->grab().toImage().pixelColor(icon_centre())));
  // Time stands still unless moved, so anything the detail side holds back on a timer would not
  // have run yet.
  timers.advance(std::chrono::milliseconds(200));
  QApplication::processEvents();
  auto* header = dialog->findChild<QWidget*>(QStringLiteral("qa_detail_icon"));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(red(header->grab().toImage().pixelColor(18, 18)));
  // The row and the header both show the icon, yet the service was asked once, so they share the
  // answer.
  EXPECT_EQ(icons->asked.size(), 1u);
  auto shot = ds::testing::grab_to_png(*dialog, "quick_access_site_icon");
  EXPECT_TRUE(shot.has_value());
}

}  // namespace quick_access_dialog_test
