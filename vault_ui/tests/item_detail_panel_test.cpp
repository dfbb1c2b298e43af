// The item detail pane and its route page: which record they show, where
// the security assessment and the notes go, the top bar in both forms, the
// route's "Item not found" and narrow form, and screenshots of the top bar
// and body in both themes.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/detail/item_detail_page.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/detail/item_detail_rules.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"

namespace item_detail_panel_test {

namespace svc = app_core::services;
namespace models = app_core::models;
namespace detail = vault_ui::vault::detail;
using models::ItemKind;
using models::VaultItem;

// Fills in the fields the tests share and leaves the rest at their defaults, so each test sets
// just what it is about. Both timestamps get the same fixed value, so a record reads as unchanged
// since its creation and does not vary between runs.
VaultItem item_of(ItemKind kind, std::string id, std::string title) {
  VaultItem item;
  item.id = std::move(id);
  item.kind = kind;
  item.title = std::move(title);
  item.created_at = item.updated_at = 1'766'000'000'000;
  return item;
}

// The rule takes the wanted id, the list's copy and the fetched record. The fetched record is
// shown if its id is the wanted one, but its flags are replaced by those of the list's copy.
TEST(ItemDetailRules, TheFetchedRecordWinsWithTheListsFlags) {
  VaultItem listed = item_of(ItemKind::Login, "a", "Listed");
  listed.flags.pwned = true;
  VaultItem fetched = item_of(ItemKind::Login, "a", "Fetched");
  fetched.password = base::SecretString("pw");
  const auto shown = detail::shown_item("a", models::share(listed), models::share(fetched));
  EXPECT_EQ(shown->title, "Fetched");
  // The fetched record never had this flag set, so true can only have come from the list's copy.
  EXPECT_TRUE(shown->flags.pwned);
  // A fetched record with another id, such as one left from an earlier selection, must not be
  // shown. For "a" the rule falls back to the list's copy, and with no such copy it gives null
  // rather than the wrong item.
  const auto other = models::share(item_of(ItemKind::Login, "b", "Other"));
  EXPECT_EQ(detail::shown_item("a", models::share(listed), other)->title, "Listed");
  EXPECT_EQ(detail::shown_item("a", nullptr, other), nullptr);
  // The list's copy is not needed: a fetched record with the right id is enough by itself.
  EXPECT_EQ(detail::shown_item("a", nullptr, models::share(fetched))->title, "Fetched");
}

TEST(ItemDetailRules, PlacementsAndTheFaviconKey) {
  using design_system::HintTone;
  // Only the tone varies between the assessments built here, so the placements below depend on the
  // tone and not on the texts.
  const auto placed = [](HintTone tone) {
    return detail::assessment_placement(vault_ui::vault::logic::SecurityAssessment{tone, {}, "h", "d"});
  };
  EXPECT_EQ(placed(HintTone::danger), detail::AssessmentPlacement::compact_under_header);
  EXPECT_EQ(placed(HintTone::warning), detail::AssessmentPlacement::compact_under_header);
  EXPECT_EQ(placed(HintTone::success), detail::AssessmentPlacement::full_after_fields);
  EXPECT_EQ(placed(HintTone::neutral), detail::AssessmentPlacement::full_after_fields);
  // No assessment is a case of its own and gives none, unlike a neutral one, which still takes its
  // full place after the fields.
  EXPECT_EQ(detail::assessment_placement(std::nullopt), detail::AssessmentPlacement::none);
  VaultItem note = item_of(ItemKind::SecureNote, "n", "Note");
  EXPECT_EQ(detail::notes_placement(note), detail::NotesPlacement::none);
  // Notes made of spaces and line breaks count as empty, so a secure note does not get a blank
  // section above its fields.
  note.notes = "  \n ";
  EXPECT_EQ(detail::notes_placement(note), detail::NotesPlacement::none);
  note.notes = "hello";
  EXPECT_EQ(detail::notes_placement(note), detail::NotesPlacement::above_fields);
  // The text stays "hello" and only the kind changes, which shows that the kind decides between
  // above and below.
  note.kind = ItemKind::Login;
  EXPECT_EQ(detail::notes_placement(note), detail::NotesPlacement::below_fields);
  VaultItem login = item_of(ItemKind::Login, "l", "Site");
  // With neither host nor URL there is no key at all. The host alone serves as one, and once a URL
  // is there it wins and is passed whole, with scheme and path, instead of "acme.example".
  EXPECT_EQ(detail::favicon_key(login), std::nullopt);
  login.host = "acme.example";
  EXPECT_EQ(detail::favicon_key(login), std::optional<std::string>("acme.example"));
  login.urls = {"https://mail.acme.example/x"};
  EXPECT_EQ(detail::favicon_key(login), std::optional<std::string>("https://mail.acme.example/x"));
}

// A window with its scope, fake vault and services, made anew for each test or theme. The item
// list is bound to the scope here, before a panel can read from it. Tests reach the vault, the
// toasts and the edited ids through this object.
struct Pane : project_fakes::ProjectWindow {
  explicit Pane(design_system::Brightness brightness = design_system::Brightness::light) : ProjectWindow(brightness) {
    svc::bind_item_list(*scope);
    window.resize(900, 720);
    window.show();
  }
  // The pointers lead into this Pane, so a panel built from them must not outlive it. Each call
  // returns a fresh value, which a test may change (scope, scale, on_back) before building its
  // panel. on_back is left unset here, which gives the top bar its form with the kind label.
  detail::ItemDetailPanelServices panel_services() {
    detail::ItemDetailPanelServices s;
    s.page.scope = scope.get();
    s.page.table = services.table;
    s.page.toasts = &toasts;
    s.page.launcher = &launcher;
    s.page.timers = &timers;
    s.clipboard = &plain;
    s.on_edit = [this](const std::string& id) { edited.push_back(id); };
    return s;
  }
  // The item goes into the vault before the panel is made, because the panel gets only the id and
  // has to find the record itself. The window is the Qt parent and deletes the panel, so callers
  // keep a plain pointer. On return the pending events have run and the sections can be read.
  detail::ItemDetailPanel* panel_for(const VaultItem& item) {
    vault->create(models::share(item));
    auto* panel = new detail::ItemDetailPanel(item.id, panel_services(), &window);
    panel->resize(window.size());
    panel->show();
    settle();
    return panel;
  }
  // Panels build and redraw through the event loop, so a test calls this after a change and before
  // it looks at widgets. A failed ASSERT returns from this function only: the test is marked as
  // failed but goes on.
  void settle() { ASSERT_TRUE(app_core::testing::process_pending_events()); }
  // The ids that on_edit was called with, in order of the clicks.
  std::vector<std::string> edited;
};

// Lets an expected list of sections be written as plain literals and compared with section_names()
// in one step, order included.
std::vector<QString> names(std::initializer_list<const char*> list) {
  std::vector<QString> out;
  for (const char* name : list) out.push_back(QString::fromLatin1(name));
  return out;
}

// Three logins and identities go through one window in turn, and the whole list of sections is
// compared, so a section that moves, vanishes or appears twice fails the test.
TEST(ItemDetailPanelView, AlarmingAssessmentsSitUnderTheHeaderOthersAfterTheFields) {
  Pane p;
  VaultItem breached = item_of(ItemKind::Login, "b1", "Breached");
  breached.password = base::SecretString("hunter2");
  breached.flags.pwned = true;
  breached.notes = "door code";
  auto* panel = p.panel_for(breached);
  EXPECT_EQ(panel->section_names(), names({"header", "security_compact", "fields", "notes", "attachments", "meta"}));
  // The password is the same as above, but the item is marked as ignored. Its assessment therefore
  // loses the compact place under the header and comes in full, with a header of its own, after
  // the notes.
  VaultItem ignored = item_of(ItemKind::Login, "i1", "Ignored");
  ignored.password = base::SecretString("hunter2");
  ignored.watchtower_ignored = true;
  ignored.notes = "kept";
  panel = p.panel_for(ignored);
  EXPECT_EQ(panel->section_names(),
            names({"header", "fields", "notes", "security_header", "security_full", "attachments", "meta"}));
  // An identity gets no assessment, so no section name may start with "security", which covers the
  // compact form, the full form and its header.
  panel = p.panel_for(item_of(ItemKind::Identity, "n1", "Plain"));
  for (const auto& name : panel->section_names()) EXPECT_FALSE(name.startsWith("security")) << name.toStdString();
}

// A favourite's star in the top bar has the colour its row's star has in
// the list, in both themes.
TEST(ItemDetailPanelView, TheFavouriteStarHasTheListsColour) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    Pane p(brightness);
    VaultItem liked = item_of(ItemKind::Login, "f1", "Liked");
    liked.favorite = true;
    auto* panel = p.panel_for(liked);
    auto* star = panel->findChild<design_system::ZelviIconButton*>("detail_favorite");
    ASSERT_NE(star, nullptr);
    // The expected colour is read from the panel's own theme rather than written out, so the same
    // line holds for light and dark.
    EXPECT_EQ(star->look().glyph, design_system::zelvi(panel).warning);
    ASSERT_TRUE(design_system::testing::grab_to_png(*panel, brightness == design_system::Brightness::light
                                                                ? "detail_favourite_star_light"
                                                                : "detail_favourite_star_dark"));
  }
}

TEST(ItemDetailPanelView, SecureNotesShowTheirNotesAboveTheFields) {
  Pane p;
  VaultItem note = item_of(ItemKind::SecureNote, "s1", "Wi-Fi at home");
  note.notes = "# Router\nThe password is on the sticker.";
  auto* panel = p.panel_for(note);
  const auto sections = panel->section_names();
  // Stops the test before the indexing below if fewer than three sections were built.
  ASSERT_GE(sections.size(), 3u);
  EXPECT_EQ(sections[1], "notes");
  EXPECT_EQ(sections[2], "fields");
}

// Covers both forms of the top bar: first the pane beside the list, with the kind label and Edit,
// then the route page's form, where a back button takes the label's place.
TEST(ItemDetailPanelView, TopBarShowsTheKindOrBackAndRunsEdit) {
  Pane p;
  VaultItem login = item_of(ItemKind::Login, "l1", "Acme mail");
  login.urls = {"https://mail.acme.example"};
  login.tags = {"work", "project:web"};
  login.subtitle = "ann@acme.example";
  login.ai_readable = true;
  auto* panel = p.panel_for(login);
  EXPECT_EQ(panel->top_bar()->height(), 50);
  EXPECT_LE(panel->body()->width(), detail::detail_body_max_width);
  auto* kind = panel->top_bar()->findChild<QLabel*>(QStringLiteral("detail_kind"));
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->text(), "Login");
  ASSERT_FALSE(panel->badge_texts().empty());
  // The subtitle comes first among the badges, and the mark for an item that AI may read follows
  // it.
  EXPECT_EQ(panel->badge_texts()[0], "ann@acme.example");
  EXPECT_EQ(panel->badge_texts()[1], "AI");
  std::vector<QString> tooltips;
  for (auto* button : panel->top_bar()->findChildren<design_system::ZelviIconButton*>())
    tooltips.push_back(button->options().tooltip);
  // The comparison includes the order, and later lines rely on it: the favourite button is taken
  // as the first icon button of the bar. "Open website" is expected here because the login has a
  // URL.
  EXPECT_EQ(tooltips, (std::vector<QString>{"Favorite", "Open website", "More"}));
  // Edit is looked up by type alone. The other buttons of the bar are of the icon button type, so
  // they are not picked up by this search.
  auto* edit = panel->top_bar()->findChild<design_system::ZelviButton*>();
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(p.edited, (std::vector<std::string>{"l1"}));
  // A favourite shows the filled star; the favourite button flips it.
  p.vault->toggle_favorite("l1");
  p.settle();
  // The button is looked up again instead of being kept from before, since a change of the item
  // draws the pane anew and may delete the old widgets.
  auto* star = panel->top_bar()->findChildren<design_system::ZelviIconButton*>().front();
  EXPECT_EQ(star->options().tooltip, "Favorited");
  EXPECT_TRUE(star->options().active);

  auto services = p.panel_services();
  bool back = false;
  // Setting this callback is what turns the bar into the page's form. The panel made earlier keeps
  // its own copy of the services without it.
  services.on_back = [&] { back = true; };
  VaultItem trashed = item_of(ItemKind::Password, "t1", "Old");
  trashed.deleted_at = 5;
  p.vault->create(models::share(trashed));
  // This panel lives on the stack although it has a parent. It is declared after the Pane and so
  // is destroyed first, and Qt then takes it off the window's list of children.
  detail::ItemDetailPanel page_panel("t1", services, &p.window);
  p.settle();
  EXPECT_EQ(page_panel.top_bar()->findChild<QLabel*>(QStringLiteral("detail_kind")), nullptr);
  auto* back_button = page_panel.top_bar()->findChildren<design_system::ZelviIconButton*>().front();
  EXPECT_EQ(back_button->options().tooltip, "Back");
  QTest::mouseClick(back_button, Qt::LeftButton);
  EXPECT_TRUE(back);
  std::vector<std::string> values;
  for (const auto& entry : page_panel.more_menu()) values.push_back(entry.value);
  // For an item in the trash the menu offers to restore it or delete it for good, and has no entry
  // for moving it to the trash again.
  EXPECT_EQ(values, (std::vector<std::string>{"duplicate", "restore", "permanent_delete"}));
}

// An item in the trash offers neither Edit nor "Add file": it is restored
// before it is changed.
TEST(ItemDetailPanelView, AnItemInTheTrashOffersNeitherEditNorAddFile) {
  Pane p;
  VaultItem trashed = item_of(ItemKind::Login, "t1", "Old mail");
  trashed.deleted_at = 5;
  auto* panel = p.panel_for(trashed);
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("detail_edit")), nullptr);
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("attachments_add")), nullptr);
  ASSERT_TRUE(design_system::testing::grab_to_png(p.window, "item_detail_in_trash"));
  // The counterpart for a live item shows that both object names do exist in the pane. Without it
  // the null checks above would also pass if a button had merely been renamed.
  auto* live = p.panel_for(item_of(ItemKind::Login, "l1", "Live mail"));
  EXPECT_NE(live->findChild<QWidget*>(QStringLiteral("detail_edit")), nullptr);
  EXPECT_NE(live->findChild<QWidget*>(QStringLiteral("attachments_add")), nullptr);
}

// Writes each navigation down as "go", "push" or "pop" with its location, so that a test can
// compare the calls in order. It moves nowhere.
class RecordingNavigator final : public vault_ui::router::Navigator {
 public:
  void go(std::string_view location) override { log.push_back("go " + std::string(location)); }
  // The second argument is dropped, so the log tells nothing about it.
  void push(std::string_view location, std::optional<std::string>) override {
    log.push_back("push " + std::string(location));
  }
  // Says that there is a page to return to, so the button of the "Item not found" page is expected
  // to pop.
  bool can_pop() const override { return true; }
  void pop() override { log.push_back("pop"); }
  std::optional<std::string> top_location() const override { return std::nullopt; }
  std::vector<std::string> log;
};

TEST(ItemDetailPageView, UnknownIdsShowItemNotFoundAndNarrowWindowsTheNarrowView) {
  Pane p;
  RecordingNavigator navigator;
  // The parts are the panel's services, the navigator and a factory for the narrow view. The
  // factory here makes a label with the item's title, so the test can tell that the narrow form
  // was built, and for which item.
  detail::ItemDetailPageParts parts{p.panel_services(), &navigator, [](models::VaultItemPtr item, QWidget* parent) {
                                      auto* label = new QLabel(QString::fromStdString("narrow " + item->title), parent);
                                      label->setObjectName(QStringLiteral("narrow_view"));
                                      return static_cast<QWidget*>(label);
                                    }};
  detail::ItemDetailPage missing("nope", parts, &p.window);
  missing.resize(900, 700);
  missing.show();
  p.settle();
  EXPECT_EQ(missing.shown(), detail::ItemDetailPage::Shown::not_found);
  // Gathers the text of every label below the page at the time of the call, so it has to be called
  // again after each change.
  const auto texts = [&](QWidget& page) {
    QStringList all;
    for (auto* label : page.findChildren<QLabel*>()) all << label->text();
    return all;
  };
  auto* title = missing.findChild<design_system::ZelviBalancedText*>(QStringLiteral("empty_title"));
  auto* message = missing.findChild<design_system::ZelviBalancedText*>(QStringLiteral("empty_message"));
  ASSERT_TRUE(title != nullptr && message != nullptr);
  EXPECT_EQ(title->text(), "Item not found");
  EXPECT_EQ(message->text(), "It may have been deleted or moved to the Trash.");
  // The page's only button leads back: one click must leave exactly one "pop" in the log.
  QTest::mouseClick(missing.findChild<design_system::ZelviButton*>(), Qt::LeftButton);
  EXPECT_EQ(navigator.log, (std::vector<std::string>{"pop"}));

  p.vault->create(models::share(item_of(ItemKind::Login, "k1", "Known")));
  detail::ItemDetailPage known("k1", parts, &p.window);
  known.resize(900, 700);
  known.show();
  p.settle();
  ASSERT_EQ(known.shown(), detail::ItemDetailPage::Shown::panel);
  QTest::mouseClick(known.panel()->top_bar()->findChild<design_system::ZelviButton*>(), Qt::LeftButton);
  // On the route page Edit is passed to the navigator as a push of the item's edit path, so going
  // back returns to the detail.
  EXPECT_EQ(navigator.log.back(), "push " + vault_ui::router::AppRoutes::edit_item_path("k1"));
  // Window and page are narrowed together, so they agree on the width. At 900 the page showed the
  // panel and at 600 it must change to the narrow view while it stays open.
  p.window.resize(600, 700);
  known.resize(600, 700);
  p.settle();
  EXPECT_EQ(known.shown(), detail::ItemDetailPage::Shown::narrow);
  EXPECT_TRUE(texts(known).contains("narrow Known"));
  // The item leaving the list turns the page into "Item not found".
  p.vault->permanently_delete("k1");
  p.settle();
  // The page is in its narrow form at this point, so the change to "Item not found" is checked
  // from there and without the page being made again.
  EXPECT_EQ(known.shown(), detail::ItemDetailPage::Shown::not_found);
}

// Answers every request at once with no icon and keeps the keys it was asked for, so a test can
// see which lookups the pane makes.
class CountingIcons final : public svc::FaviconService {
 public:
  svc::IconTask fetch(std::string_view key) override {
    // The key is a view into the caller's text and is copied into a string here, so the log stays
    // valid after the call.
    fetched.emplace_back(key);
    return svc::IconTask::ready(std::nullopt);
  }
  std::optional<svc::Bytes> peek(std::string_view key) const override {
    peeked.emplace_back(key);
    return std::nullopt;
  }
  std::vector<std::string> fetched;
  // Mutable because peek() is const but still has to record its key.
  mutable std::vector<std::string> peeked;
};

// Gives a code for one secret and refuses every other, so a test can have a working and a broken
// secret without real code generation.
class OneValidSecret final : public svc::TotpService {
 public:
  svc::Task<svc::TotpResult> generate(const base::SecretString& secret) override {
    if (secret.view() != "JBFHX9CSUMMI2IFV") return svc::refused_task<svc::TotpResult>("bad secret");
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), 20, 30});
  }
};

TEST(ItemDetailPanelView, BadgesAndSiteIconsAskOnlyWhatTheyNeed) {
  Pane p;
  auto icons = std::make_shared<CountingIcons>();
  // The child scope replaces just these two services and takes everything else from the Pane's
  // scope. It is declared before the panels that point to it, so it outlives them.
  app_core::state::Scope child(
      {app_core::state::override_value(svc::favicon_service_provider,
                                       std::static_pointer_cast<svc::FaviconService>(icons)),
       app_core::state::override_value(svc::totp_service_provider,
                                       std::static_pointer_cast<svc::TotpService>(std::make_shared<OneValidSecret>()))},
      p.scope.get());
  auto services = p.panel_services();
  services.page.scope = &child;
  // The caller owns the returned panel. It stays alive to the end of the test, after its pending
  // events have run once.
  const auto shown = [&](const VaultItem& item) {
    p.vault->create(models::share(item));
    auto panel = std::make_unique<detail::ItemDetailPanel>(item.id, services, &p.window);
    p.settle();
    return panel;
  };
  VaultItem bare = item_of(ItemKind::Login, "bare", "No site");
  // This item has no host and no URL, so there is no key and the icon service must not be asked,
  // not even through peek(). Its secret is present but refused, so the badge for two-factor codes
  // must stay away: having a secret is not enough.
  bare.totp = base::SecretString("not a secret");
  auto first = shown(bare);
  EXPECT_TRUE(icons->fetched.empty());
  EXPECT_TRUE(icons->peeked.empty());
  EXPECT_TRUE(first->badge_texts().empty());
  VaultItem site = item_of(ItemKind::Login, "site", "Site");
  site.host = "acme.example";
  site.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  auto second = shown(site);
  // One fetch, with the host as its key. The exact comparison also catches a second fetch for the
  // same site, and the one badge shows that the valid secret was accepted.
  EXPECT_EQ(icons->fetched, (std::vector<std::string>{"acme.example"}));
  EXPECT_EQ(second->badge_texts(), (std::vector<QString>{"2FA enabled"}));
}

// The pane remembers which one-time-code secrets it checked; it keeps them
// only in wiping storage, never in a plain string that outlives the item.
TEST(ItemDetailPanelView, TheOneTimeCodeSecretsItCheckedAreHeldInWipingStorage) {
  using Checks = std::remove_cvref_t<decltype(std::declval<detail::ItemDetailPanel&>().one_time_secret_checks())>;
  // These two checks fail the build rather than the run. The first fixes the type of the map's
  // keys, the second the allocator behind that type; both are needed to know how a remembered
  // secret is stored.
  static_assert(std::is_same_v<Checks::key_type, base::SecretString>);
  static_assert(std::is_same_v<base::SecretString::Storage::allocator_type, base::WipingAllocator<char>>);
  Pane p;
  app_core::state::Scope child(
      {app_core::state::override_value(svc::totp_service_provider,
                                       std::static_pointer_cast<svc::TotpService>(std::make_shared<OneValidSecret>()))},
      p.scope.get());
  auto services = p.panel_services();
  services.page.scope = &child;
  VaultItem site = item_of(ItemKind::Login, "site", "Site");
  site.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  p.vault->create(models::share(site));
  detail::ItemDetailPanel panel(site.id, services, &p.window);
  p.settle();
  const auto& checks = panel.one_time_secret_checks();
  // One item with one secret leaves one entry: the secret is the key, and the value true records
  // that the service gave a code for it.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.begin()->first.view(), "JBFHX9CSUMMI2IFV");
  EXPECT_TRUE(checks.begin()->second);
}

TEST(ItemDetailPanelView, TrashFromThePanelClearsTheSelectionAndOffersUndo) {
  Pane p;
  auto* panel = p.panel_for(item_of(ItemKind::Login, "t1", "Old mail"));
  // The panel was made by id alone, so the selection is set by hand. Otherwise it would be empty
  // from the start and the check below would prove nothing.
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("t1"));
  // The action is run directly, with the More button as its anchor, and the test waits for it to
  // finish before it reads the vault.
  ASSERT_TRUE(app_core::testing::wait_for(panel->run_item_action(*panel->more_button(), "trash")));
  EXPECT_TRUE(p.vault->get("t1")->in_trash());
  EXPECT_EQ(p.scope->read(svc::selected_item_id_provider), std::nullopt);
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Moved to Trash"}));
  // The panel has to take in the changed record first; after that its menu is the one for an item
  // in the trash.
  p.settle();
  std::vector<std::string> values;
  for (const auto& entry : panel->more_menu()) values.push_back(entry.value);
  EXPECT_EQ(values, (std::vector<std::string>{"duplicate", "restore", "permanent_delete"}));
}

TEST(ItemDetailPanelView, TheMoreMenuRunsThePickedAction) {
  Pane p;
  auto* panel = p.panel_for(item_of(ItemKind::Login, "m1", "Mail"));
  panel->open_more_menu();
  auto* menu = p.window.findChild<QWidget*>(QStringLiteral("zelvi_menu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_GE(menu->width(), 200);
  // The click goes to a fixed point 17 px below the menu's top edge. A change to the menu's
  // padding, row height or order could make it hit another entry.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(30, 4 + 13));  // "Duplicate item"
  p.settle();
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Copied"}));
  // The original and its copy.
  EXPECT_EQ(p.vault->items()->size(), 2u);
}

// The list reloads while the menu is open and the pane is drawn again:
// the pick is still run, on the same item.
TEST(ItemDetailPanelView, APickAfterThePaneWasDrawnAgainStillRuns) {
  Pane p;
  auto* panel = p.panel_for(item_of(ItemKind::Login, "m1", "Mail"));
  // A QPointer becomes null when its widget is deleted, which makes it a witness that the pane was
  // drawn again.
  QPointer<QWidget> first_button(panel->more_button());
  panel->open_more_menu();
  auto* menu = p.window.findChild<QWidget*>(QStringLiteral("zelvi_menu"));
  ASSERT_NE(menu, nullptr);
  p.vault->create(models::share(item_of(ItemKind::Login, "other", "Other")));
  // Creating another item changes the list, and this changes the pane's own item, which is what
  // forces the new drawing while the menu is open.
  p.vault->toggle_favorite("m1");
  p.settle();
  // Without this the test could pass without ever reaching its case: the button the menu was
  // opened from must really be gone before the pick.
  ASSERT_TRUE(first_button.isNull()) << "the pane was drawn again";
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(30, 4 + 13));  // "Duplicate item"
  p.settle();
  EXPECT_EQ(p.toasts.shown, (std::vector<std::string>{"Copied"}));
  // The mail, the other item and the copy of the mail. With the single toast this shows that the
  // pick ran once.
  EXPECT_EQ(p.vault->items()->size(), 3u);
}

// Lists published again while the pane is open (another item written, the
// facts of a later pass, scan results for other items) leave the pane's
// widgets, and whatever is under way in them, as they are; a change of its
// own item draws it again.
TEST(ItemDetailPanelView, AListPublishedAgainWithoutItsItemChangedLeavesThePaneAsItIs) {
  Pane p;
  const VaultItem mail = item_of(ItemKind::Login, "m1", "Mail");
  // The full record is in place before the item is selected, so the pane starts from its detail
  // and a late fetch cannot cause a redraw that the checks would blame on the list.
  p.vault->details["m1"] = models::share(mail);
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("m1"));
  auto* panel = p.panel_for(mail);
  QPointer<QWidget> button(panel->more_button());
  ASSERT_FALSE(button.isNull());
  // Builds flag sets in which only the weak set has ids.
  const auto flagged = [](std::set<std::string> weak) {
    svc::WatchtowerFlagSets sets;
    sets.weak = std::move(weak);
    return sets;
  };
  // The steps run in this order on one pane, and the second flags the item that the first created.
  // The text names the step in a failure message.
  const std::vector<std::pair<std::string, std::function<void()>>> unrelated{
      {"another item created", [&] { p.vault->create(models::share(item_of(ItemKind::Login, "o", "Other"))); }},
      {"another item flagged", [&] { p.vault->set_watchtower_flags(flagged({"o"})); }},
      {"the same records again", [&] { p.vault->publish_copies(); }},
  };
  for (const auto& [what, change] : unrelated) {
    change();
    p.settle();
    EXPECT_FALSE(button.isNull()) << what;
  }
  // "o" was flagged before, so the new fact here is the flag on "m1", the pane's own item. The old
  // button must go and the new record must carry the flag.
  p.vault->set_watchtower_flags(flagged({"o", "m1"}));
  p.settle();
  EXPECT_TRUE(button.isNull()) << "its own item flagged";
  ASSERT_TRUE(panel->item());
  EXPECT_TRUE(panel->item()->flags.weak);
}

// The list's copy of a login has neither its password nor its one-time
// secret nor its files: judged as it is it would read "This account looks
// healthy", "2FA not enabled" and no attachments. Whether handed in (a
// failed fetch in the vault home) or left by a fetch that found nothing, it
// shows its header and fields alone; the detail, once it comes, shows all.
TEST(ItemDetailPanelView, TheListsCopyShowsItsFieldsAloneUntilTheDetailComes) {
  // Makes the shortened record as a list holds it; summary_only is the mark by which the pane can
  // tell it from a full one.
  const auto listed = [] {
    VaultItem item = item_of(ItemKind::Login, "m1", "Mail");
    item.username = "ann@mail.example";
    item.subtitle = "ann@mail.example";
    item.summary_only = true;
    return item;
  };
  // Picks out the sections that need the full record. Any of them drawn from the shortened one
  // would state something about the item that is not known yet.
  const auto derived = [](const detail::ItemDetailPanel& panel) {
    std::vector<QString> found;
    for (const auto& name : panel.section_names())
      if (name.startsWith("security") || name == "attachments" || name == "notes" || name == "meta")
        found.push_back(name);
    return found;
  };
  {
    Pane p;
    p.vault->create(models::share(listed()));
    // Here the panel is handed the record itself instead of an id. The block ends this window
    // before the second case starts with its own.
    auto* handed = new detail::ItemDetailPanel(p.vault->get("m1"), p.panel_services(), &p.window);
    handed->resize(p.window.size());
    handed->show();
    p.settle();
    EXPECT_EQ(handed->section_names(), names({"header", "fields"})) << "handed the list's copy";
  }
  Pane p;
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("m1"));
  auto* panel = p.panel_for(listed());
  // Shows that a fetch was really tried, so the two sections below are the result of one that
  // found nothing and not of one that never ran.
  ASSERT_FALSE(p.vault->fetches.empty());
  EXPECT_EQ(panel->section_names(), names({"header", "fields"})) << "the fetch found nothing";
  EXPECT_TRUE(derived(*panel).empty());

  VaultItem full = listed();
  full.summary_only = false;
  full.notes = "Recovery codes are in the safe.";
  // The record is stored first and the provider invalidated second, so that the new fetch finds
  // it.
  p.vault->details["m1"] = models::share(full);
  p.scope->invalidate(svc::selected_item_detail_provider);
  p.settle();
  ASSERT_TRUE(panel->item());
  EXPECT_FALSE(panel->item()->summary_only);
  EXPECT_EQ(panel->section_names(),
            names({"header", "fields", "notes", "security_header", "security_full", "attachments", "meta"}));
}

// The detail that replaces the list's copy is made on one turn of the event
// loop and placed (laid out at the pane's width) on a later one, the copy
// showing until then: a click or a frame waits for one step, not for both.
TEST(ItemDetailPanelView, TheDetailIsMadeOnOneTurnAndPlacedOnALaterOne) {
  Pane p;
  VaultItem listed = item_of(ItemKind::Login, "m1", "Mail");
  listed.username = "ann@mail.example";
  listed.summary_only = true;
  p.scope->set(svc::selected_item_id_provider, std::optional<std::string>("m1"));
  auto* panel = p.panel_for(listed);
  ASSERT_EQ(panel->section_names(), names({"header", "fields"}));
  // Holds the body that shows the list's copy. It serves both to notice when the panel changes to
  // another body and to check at the end that the old one was deleted.
  const QPointer<QWidget> copy(panel->body());
  VaultItem full = listed;
  full.summary_only = false;
  full.notes = "Recovery codes are in the safe.";
  p.vault->details["m1"] = models::share(full);
  p.scope->invalidate(svc::selected_item_detail_provider);
  int turns_made_unplaced = 0;
  // Runs the event loop one step at a time, because settle() would pass over the state between
  // making and placing. The limit of 12 turns ends the loop if the body is never replaced.
  for (int turn = 0; turn < 12 && panel->body() == copy; ++turn) {
    QApplication::processEvents();
    // Two widgets named "header" mean that the new body exists beside the old one while body()
    // still gives the old one. Turns before that, and the turn that makes the change, are skipped.
    if (panel->body() != copy || panel->findChildren<QWidget*>("header").size() < 2) continue;
    ++turns_made_unplaced;
    EXPECT_TRUE(copy->isVisible());
    EXPECT_EQ(panel->section_names(), names({"header", "fields"}));
  }
  // At least one turn must have ended between the two steps. If both ran in the same turn, the
  // count would stay at 0.
  EXPECT_GE(turns_made_unplaced, 1);
  EXPECT_EQ(panel->section_names(),
            names({"header", "fields", "notes", "security_header", "security_full", "attachments", "meta"}));
  p.settle();
  EXPECT_TRUE(panel->body()->isVisible());
  EXPECT_TRUE(copy.isNull());
}

// Stands in for the list beside the panel: notes which item the panel
// showed at each of its paints.
class PaintWitness final : public QWidget {
 public:
  // The panel is held by reference and read at every paint, so it must outlive this widget.
  PaintWitness(QWidget* parent, const detail::ItemDetailPanel& panel) : QWidget(parent), panel_(panel) {}
  std::vector<std::string> shown_at_paint;

 protected:
  // Draws nothing. A paint while the panel has no item is recorded as an empty id, so it still
  // counts.
  void paintEvent(QPaintEvent*) override { shown_at_paint.push_back(panel_.item() ? panel_.item()->id : ""); }

 private:
  const detail::ItemDetailPanel& panel_;
};

// As a typed search does: the list is redrawn and the selection moves in one
// step. The list's frame goes out before the panel is built again.
TEST(ItemDetailPanelView, AViewRedrawnWithTheChangeIsPaintedBeforeThePanelIsRebuilt) {
  Pane p;
  VaultItem second = item_of(ItemKind::Login, "s2", "Second");
  p.vault->create(models::share(second));
  auto* panel = p.panel_for(item_of(ItemKind::Login, "f1", "First"));
  PaintWitness list(&p.window, *panel);
  list.setGeometry(0, 0, 200, 200);
  list.show();
  p.settle();
  // The panel has the size of the whole window, so the witness is raised above it to be painted.
  // The log is then cleared, leaving only the paints that follow the change.
  list.raise();
  list.shown_at_paint.clear();

  // update() only queues a paint, and set_item() follows before the event loop runs again. If
  // set_item() replaced the item at once, the first paint would record "s2" instead of "f1".
  list.update();
  panel->set_item(models::share(second));
  p.settle();
  ASSERT_FALSE(list.shown_at_paint.empty());
  EXPECT_EQ(list.shown_at_paint.front(), "f1");
  ASSERT_TRUE(panel->item());
  EXPECT_EQ(panel->item()->id, "s2");
}

// At every zoom step the top bar's Edit button shows its whole label and
// the notes stand inside their card, not against its edge.
TEST(ItemDetailPanelView, EditAndNotesHoldTheirRoomAtEveryZoom) {
  // Each factor gets a fresh window, and the trace names the factor in a failure.
  for (const double factor : {0.8, 1.0, 1.1, 1.25, 1.5}) {
    SCOPED_TRACE(factor);
    Pane p;
    const design_system::Scale scale(factor);
    design_system::install_theme(p.window, design_system::ZelviTheme::of(design_system::Brightness::light), scale);
    // The window grows with the zoom, so the layout has the same relative room at each step. At
    // 1.25 it is 587 by 750, as the cast drops the half pixel of 587.5.
    p.window.resize(static_cast<int>(470 * factor), static_cast<int>(600 * factor));
    VaultItem login = item_of(ItemKind::Login, "z1", "Restore Me");
    login.username = "rita";
    login.password = base::SecretString("hunter22");
    login.notes = "Recovery codes are in the safe.";
    p.vault->create(models::share(login));
    auto services = p.panel_services();
    // The theme was installed with this scale and the panel's services have to carry the same one,
    // or the parts of the pane would be measured by different factors.
    services.page.scale = scale;
    auto* panel = new detail::ItemDetailPanel(login.id, services, &p.window);
    panel->resize(p.window.size());
    panel->show();
    p.settle();
    auto* edit = panel->findChild<design_system::ZelviButton*>(QStringLiteral("detail_edit"));
    ASSERT_NE(edit, nullptr);
    // The check relies on the property being absent while the label fits; isValid() is false for a
    // property that was never set.
    EXPECT_FALSE(edit->property("ds_cut_label").isValid())
        << "the Edit button's label is cut in " << edit->width() << " px";
    auto* notes = panel->findChild<detail::NotesBrowser*>();
    ASSERT_NE(notes, nullptr);
    // The card is the notes' parent widget. Both rectangles are mapped to the panel's coordinates,
    // as positions taken from different parents could not be compared.
    const QRect card(notes->parentWidget()->mapTo(panel, QPoint()), notes->parentWidget()->size());
    const QRect text(notes->mapTo(panel, QPoint()), notes->size());
    EXPECT_GE(text.left() - card.left(), scale.px(16)) << "the notes stand against their card's edge";
    EXPECT_GE(text.top() - card.top(), scale.px(11));
    // Allows the single line some room but fails if the notes keep the tall default size of a text
    // view.
    EXPECT_LE(text.height(), 4 * scale.px(24)) << "one line of notes takes the height of one";
    // Comparing doubles exactly works here because the factor is a copy of the same literal and
    // was not computed.
    if (factor == 1.1) {
      ASSERT_TRUE(design_system::testing::grab_to_png(*panel, "item_detail_zoom_1_1"));
    }
  }
}

// For each theme two pictures are written, the top bar alone and the whole panel, for example
// "item_detail_top_bar_light" and "item_detail_body_light".
TEST(ItemDetailPanelView, Screenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    Pane p(brightness);
    VaultItem login = item_of(ItemKind::Login, "shot", "Acme mail");
    login.urls = {"https://mail.acme.example"};
    login.username = "ann@acme.example";
    login.password = base::SecretString("hunter2");
    // Brings the compact assessment under the header into the picture, so its colours can be seen
    // in both themes.
    login.flags.pwned = true;
    login.subtitle = "ann@acme.example";
    login.tags = {"work"};
    login.notes = "Recovery codes are in the safe.";
    login.version = 3;
    auto* panel = p.panel_for(login);
    const std::string tone = brightness == design_system::Brightness::light ? "light" : "dark";
    ASSERT_TRUE(design_system::testing::grab_to_png(*panel->top_bar(), "item_detail_top_bar_" + tone));
    ASSERT_TRUE(design_system::testing::grab_to_png(*panel, "item_detail_body_" + tone));
  }
}

}  // namespace item_detail_panel_test
