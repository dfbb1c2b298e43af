// Painting the sign-in backdrop, a screen of list rows and the site tiles
// never hands a blend to Qt's paint thread pool (the window's thread would
// wait on it), and the cached pictures follow a resize and a theme change.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/intro_page.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace paint_pool_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
namespace list = vault_ui::vault::list;
using namespace std::chrono_literals;

constexpr std::int64_t now_ms = 1'718'452'800'000;  // 2024-06-15 12:00 UTC

// Each thread of a Qt pool ("Thread (pooled)") by id, with how often it has
// been switched out: a new one, or one switched again, was handed work.
using PoolThreads = std::map<QString, long>;

// One look at the pool's threads: their switch counts, and whether all of them were waiting when
// read.
struct PoolRead {
  PoolThreads threads;
  // Stays true when no pool thread is found, so a process that has not started one counts as idle.
  bool all_asleep = true;
};

// Reads Linux's per-thread files under /proc/self/task. Threads may end while it runs, so a file
// that does not open means the thread is left out, not that the reading failed.
PoolRead read_pool_threads() {
  PoolRead read;
  const QString tasks = QStringLiteral("/proc/self/task");
  for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks + '/' + id + QStringLiteral("/comm"));
    // The kernel keeps 15 characters of a thread's name and "Thread (pooled)" has exactly 15, so
    // it arrives whole; startsWith allows for the newline that follows it.
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("Thread (pooled)")) continue;
    QFile status(tasks + '/' + id + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;  // it ended meanwhile
    long switches = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
      // Any other state, such as running, means this thread's count may still change.
      if (line.startsWith("State:") && !line.contains("(sleeping)")) read.all_asleep = false;
      // Matches both the voluntary and the nonvoluntary line and adds them up: 12 and 3 give 15.
      if (line.contains("ctxt_switches:")) switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    read.threads[id] = switches;
  }
  return read;
}

// The pool's threads once each is asleep: one that just ran a task is
// switched out once more as it goes back to wait.
PoolThreads idle_pool_threads() {
  // Filled inside the wait, so the counts returned are from the very reading that found every
  // thread asleep. If ten seconds pass first, the expectation fails the test and the latest
  // reading is returned all the same.
  PoolRead read;
  EXPECT_TRUE(app_core::testing::process_events_until(
      [&read] {
        read = read_pool_threads();
        return read.all_asleep;
      },
      10s));
  return read.threads;
}

// The ids of the pool's threads that started or ran after `before`.
std::vector<QString> pool_work_since(const PoolThreads& before) {
  // Takes a baseline from idle_pool_threads. With a baseline of {7: 5}, a new reading of {7: 5, 9:
  // 1} gives 9, and one of {7: 6} gives 7. A thread that has ended since is not in the new reading
  // and is not reported.
  std::vector<QString> worked;
  for (const auto& [id, switches] : idle_pool_threads()) {
    const auto found = before.find(id);
    if (found == before.end() || found->second != switches) worked.push_back(id);
  }
  return worked;
}

// Before any widget member is made.
struct WidgetApp {
  // Test structs derive from this because C++ builds a base before the members, and a QWidget
  // cannot be made before the application exists.
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// What the widget paints itself, without its children.
QImage painted_alone(QWidget& widget) {
  // A new QImage holds uninitialised pixels. Clearing it matters because two such pictures are
  // compared pixel by pixel, and parts the widget leaves unpainted would differ at random.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The empty flags replace render()'s defaults, which would draw the window background and the
  // children too.
  widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// How many pixels differ (all of them when the sizes do).
qsizetype pixels_apart(const QImage& one, const QImage& other) {
  // Returning the full count keeps a size mismatch from passing as zero: a 1000 by 700 picture
  // against any other size gives 700000.
  if (one.size() != other.size()) return qsizetype(one.width()) * one.height();
  qsizetype apart = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) apart += one.pixel(x, y) != other.pixel(x, y) ? 1 : 0;
  return apart;
}

// A window with the sign-in scaffold around a logo and a title, shown and settled when the
// constructor returns. picture() leaves the content out, so comparisons see only what the scaffold
// paints itself.
struct Scaffold : WidgetApp {
  Scaffold(ds::Brightness brightness, QSize size) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new vault_ui::auth::OrbalenLogo(64), 0, Qt::AlignHCenter);
    column->addWidget(new QLabel(QStringLiteral("Unlock Orbalen")), 0, Qt::AlignHCenter);
    scaffold = new vault_ui::auth::AuthScaffold(content, vault_ui::l10n::localizations_for(svc::AppLocale::En), [] {});
    layout->addWidget(scaffold);
    window.resize(size);
    window.show();
    app_core::testing::process_pending_events();
  }
  QImage picture() { return painted_alone(*scaffold); }

  QWidget window;
  // Belongs to window, which takes it over through the layout and deletes it.
  vault_ui::auth::AuthScaffold* scaffold = nullptr;
};

TEST(PaintPool, TheSignInBackdropAtFullHdInBothThemes) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Scaffold shown(brightness, QSize(1920, 1080));
    // Taken after the window was shown and its events were handled, so work done while opening it
    // is not counted.
    const PoolThreads before = idle_pool_threads();
    // Several frames cover both a picture that has to be built and one that can be reused.
    for (int frame = 0; frame < 3; ++frame) shown.picture();
    // Two separate rectangles give a clip that is not a single box, as when distant parts of a
    // page change together.
    shown.scaffold->repaint(QRegion(QRect(0, 0, 600, 400)) + QRect(900, 500, 300, 300));
    EXPECT_EQ(pool_work_since(before).size(), 0u) << static_cast<int>(brightness);
  }
}

// The real unlock page at full HD while its call is out: the spinner's
// frames repaint the page over the backdrop.
TEST(PaintPool, TheUnlockPageWhileItUnlocks) {
  using vault_ui::auth_pages_support::Harness;
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Harness h(svc::AppLocale::En, brightness);
    h.scope->set(vault_ui::auth::auto_biometric_tried_provider, true);
    // Taken before the page exists, so its construction, first layout and first paint count as
    // well as the spinner's frames.
    const PoolThreads before = idle_pool_threads();
    auto* page = new vault_ui::auth::UnlockPage(h.context(), h.window.get());
    auto* layout = new QVBoxLayout(h.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new vault_ui::auth::AuthScaffold(page, *h.table, nullptr, ds::Scale(), h.window.get()));
    h.window->resize(1920, 1080);
    h.window->show();
    Harness::settle();
    // This is virtual time: a second passes at once, and timers due within it fire before the
    // typing starts.
    h.timers.advance(1s);
    Harness::settle();
    vault_ui::auth_pages_support::type_into(page->password_input(), QStringLiteral("correct horse battery"));
    page->controller().unlock();  // held by the fake: the page waits
    // Four steps of 16 ms carry the spinner through 64 ms, and each grab() paints the whole window
    // again.
    for (int frame = 0; frame < 4; ++frame) {
      h.timers.advance(16ms);
      Harness::settle();
      h.window->grab();
    }
    EXPECT_EQ(pool_work_since(before).size(), 0u) << static_cast<int>(brightness);
    h.auth->refuse_with(svc::AuthErrorKind::InvalidCredentials);  // the call ends with the test
    Harness::settle();
  }
}

// A dialog's barrier over a full-HD window.
TEST(PaintPool, ABarrierOverFullHd) {
  // Has to come before the window, which is a local here and so gets no help from a base class.
  WidgetApp app;
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
  window.resize(1920, 1080);
  window.show();
  app_core::testing::process_pending_events();
  // The bare window has been opened by now, so what follows measures the barrier alone.
  const PoolThreads before = idle_pool_threads();
  // Black with an alpha of 102 out of 255, or 40 percent, so it must be blended over the window
  // and not just filled in.
  auto* overlay = new ds::Overlay(window, QColor(0, 0, 0, 102));
  overlay->open();
  app_core::testing::process_pending_events();
  window.grab();
  EXPECT_EQ(pool_work_since(before).size(), 0u);
}

// The first-run page's own paint: its background and the glow from the top
// edge (the slides' pictures are its children's).
TEST(PaintPool, TheIntroPagesGlowAtFullHd) {
  vault_ui::auth_pages_support::Harness h;
  auto* intro = new vault_ui::auth::IntroPage(h.context(), h.window.get());
  intro->resize(1920, 1080);
  const PoolThreads before = idle_pool_threads();
  // The picture is dropped; only the act of painting it is measured.
  painted_alone(*intro);
  EXPECT_EQ(pool_work_since(before).size(), 0u);
}

// An item with a host also gets a username, and one without has neither. Both dates lie 86,400,000
// ms, one day, before now_ms.
models::VaultItem item_of(std::string id, std::string title, models::ItemKind kind, std::optional<std::string> host) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = kind;
  item.host = std::move(host);
  if (item.host) item.username = "ana@example.com";
  item.created_at = now_ms - 86'400'000;
  item.updated_at = now_ms - 86'400'000;
  return item;
}

// A screen of rows: site tiles with letters, category tiles, tags.
std::vector<models::VaultItem> screen_of_rows() {
  // Kinds repeat every four items and tags every three. Items 0, 4, 8, 12, 16 and 20 are logins
  // with a host, items 0, 3, 6 and so on carry the tag, and 0 and 12 have both.
  std::vector<models::VaultItem> items;
  const std::vector<models::ItemKind> kinds{models::ItemKind::Login, models::ItemKind::CreditCard,
                                            models::ItemKind::SecureNote, models::ItemKind::Database};
  for (int i = 0; i < 24; ++i) {
    const auto kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
    auto item =
        item_of(std::to_string(i), "Account " + std::to_string(100 + i), kind,
                kind == models::ItemKind::Login ? std::optional<std::string>("site" + std::to_string(i) + ".com")
                                                : std::nullopt);
    if (i % 3 == 0) item.tags = {"work"};
    items.push_back(std::move(item));
  }
  return items;
}

using ListedVault = app_core::testing::ListedVaultService;

// The item list panel over an in-memory vault, with virtual time and preferences in a temporary
// folder. The deleted vaults and the access log answer at once with empty lists, so neither leaves
// a task pending.
struct Listed : WidgetApp {
  explicit Listed(std::vector<models::VaultItem> items) {
    vault = std::make_shared<ListedVault>(clock, std::move(items));
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::favicon_service_provider, app_core::testing::unknown_site_icons()),
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::preferences_service_provider, prefs),
        app_core::state::override_build(
            svc::deleted_vaults_provider,
            [](app_core::state::Watch&) { return svc::Task<std::vector<svc::DeletedVaultEntry>>::ready({}); }),
        app_core::state::override_build(svc::ai_access_log_provider, [](app_core::state::Watch&) {
          return svc::Task<std::vector<models::AiAccessEntry>>::ready({});
        })});
    // Needs the finished scope with its overrides, and runs before the panel is created on that
    // scope.
    svc::bind_item_list(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    window.resize(420, 1000);
    list::ItemListPanelParts parts{*scope, timers, nullptr, &app_core::l10n::AppLocalizations::en()};
    panel = new list::ItemListPanel(std::move(parts), &window);
    panel->resize(window.size());
    window.show();
    app_core::testing::process_pending_events();
  }

  base::testing::TempDir folder{"orbalen-paint-pool"};
  // Opens its file in folder, so it stays below it; being declared later, it also lets go of its
  // reference before folder is destroyed.
  std::shared_ptr<svc::PreferencesService> prefs = std::make_shared<svc::PreferencesService>(
      svc::PreferencesStore::open(folder / "preferences.json"), [] { return std::vector<std::string>{}; });
  // Starts at now_ms, so the items are one day old whatever the real date is.
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<ListedVault> vault;
  std::unique_ptr<app_core::state::Scope> scope;
  // Destroyed before timers and scope because it is declared after them. The panel is its child
  // and was given both, so moving the window above them could leave the panel using objects that
  // are gone.
  QWidget window;
  list::ItemListPanel* panel = nullptr;
};

TEST(PaintPool, AScreenOfRowsSelectedHoveredAndFadingIn) {
  Listed shown(screen_of_rows());
  // Item 4 is a login and item 6, hovered below, a tagged secure note, so the two highlighted rows
  // also differ in what they paint.
  shown.scope->set(svc::selected_item_id_provider, std::optional<std::string>("4"));
  auto* view = shown.panel->list_view();
  view->lay_out_pending_rows();
  view->on_hover(shown.panel->rows().row_of("6"));
  const PoolThreads before = idle_pool_threads();
  // Mid-entrance: the first rows half in, the later ones still waiting.
  shown.timers.advance(150ms);
  // The two advances add up to 750 ms. The asserts make sure the first grab really catches the
  // entrance running and the second one finished; otherwise both could paint the same state.
  ASSERT_TRUE(shown.panel->entrance().animating());
  view->viewport()->grab();
  shown.timers.advance(600ms);
  ASSERT_FALSE(shown.panel->entrance().animating());
  view->viewport()->grab();
  EXPECT_EQ(pool_work_since(before).size(), 0u);
}

TEST(PaintPool, LetterTilesHintsAndFields) {
  ds::testing::ensure_widget_application();
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
  auto* layout = new QVBoxLayout(&window);
  // The last argument grows with the side: 7.92, 14.08 and 28.16.
  for (const double side : {36.0, 64.0, 128.0})
    layout->addWidget(
        new ds::BrandFavicon(QStringLiteral("example.com"), QStringLiteral("Example"), {}, side, side * 0.22));
  layout->addWidget(
      new ds::HintCard(ds::HintCardOptions{.tone = ds::HintTone::info,
                                           .title = QStringLiteral("Saved on this device"),
                                           .body = QStringLiteral("Nothing leaves it unless you sync.")}));
  ds::ZelviInputOptions field;
  field.placeholder = QStringLiteral("Search");
  layout->addWidget(new ds::ZelviInput(field));
  window.resize(520, 600);
  window.show();
  app_core::testing::process_pending_events();
  // Direct children only, which are the five parts added above and not their inner widgets. Each
  // gets its own baseline, so a failure names the part that caused it.
  for (QWidget* part : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const PoolThreads before = idle_pool_threads();
    part->grab();
    EXPECT_EQ(pool_work_since(before).size(), 0u)
        << part->metaObject()->className() << " " << part->width() << "x" << part->height();
  }
}

// The themed scroll bars of a tall list, at rest, hovered and dragged, in
// both themes: the track and a handle taller than the pool's 96 rows.
TEST(PaintPool, ScrollBarsOfATallContent) {
  ds::testing::ensure_widget_application();
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    QWidget window;
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea;
    auto* content = new QWidget;
    // Larger than the 520 by 700 window both ways, so both bars are needed. The assert below stops
    // the test if one is missing, since grabbing a hidden bar would say nothing about a visible
    // one.
    content->setMinimumSize(900, 2400);
    area->setWidget(content);
    layout->addWidget(area);
    window.resize(520, 700);
    window.show();
    app_core::testing::process_pending_events();
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      ASSERT_TRUE(bar->isVisible());
      for (const bool down : {false, true}) {
        // Set before the baseline, so the grab is what gets measured in each state.
        bar->setSliderDown(down);
        const PoolThreads before = idle_pool_threads();
        bar->grab();
        EXPECT_EQ(pool_work_since(before).size(), 0u)
            << static_cast<int>(brightness) << " " << bar->width() << "x" << bar->height() << " down " << down;
      }
    }
  }
}

// A cached picture is never one of the last size or theme.
TEST(CachedPaint, TheBackdropMatchesAFreshOneAfterAResizeAndAThemeChange) {
  Scaffold kept(ds::Brightness::light, QSize(800, 600));
  // Fills the cache at the first size. Without this there would be no old picture that could
  // wrongly be kept.
  kept.picture();
  kept.window.resize(1000, 700);
  app_core::testing::process_pending_events();
  // The reference is a new scaffold with the same size and theme, which has no earlier picture to
  // reuse.
  EXPECT_EQ(pixels_apart(kept.picture(), Scaffold(ds::Brightness::light, QSize(1000, 700)).picture()), 0)
      << "after a resize";
  // The size stays at 1000 by 700, so a difference now can come only from the theme.
  ds::install_theme(kept.window, ds::ZelviTheme::of(ds::Brightness::dark));
  app_core::testing::process_pending_events();
  EXPECT_EQ(pixels_apart(kept.picture(), Scaffold(ds::Brightness::dark, QSize(1000, 700)).picture()), 0)
      << "after a theme change";
}

// A field's translucent fill is a cached mask: never one of the last size or theme.
TEST(CachedPaint, AFieldsFillFollowsAResizeAndAThemeChange) {
  WidgetApp app;
  struct Field {
    Field(ds::Brightness brightness, QSize size) {
      ds::install_theme(window, ds::ZelviTheme::of(brightness));
      input = new ds::ZelviInput(ds::ZelviInputOptions{}, ds::Scale(), &window);
      input->setGeometry(QRect(QPoint(8, 8), size));
      // Leaves 8 pixels on every side: a 300 by 44 field gets a 316 by 60 window.
      window.resize(size + QSize(16, 16));
      // Not shown: a shown field takes the focus, and a focused one is filled otherwise.
      app_core::testing::process_pending_events();
    }
    QWidget window;
    ds::ZelviInput* input = nullptr;
  };
  Field kept(ds::Brightness::light, QSize(300, 44));
  // Makes the light mask for 300 by 44, the one that must not turn up again after the resize.
  painted_alone(*kept.input);
  kept.input->resize(360, 52);
  EXPECT_EQ(
      pixels_apart(painted_alone(*kept.input), painted_alone(*Field(ds::Brightness::light, QSize(360, 52)).input)), 0)
      << "after a resize";
  // The field keeps its 360 by 52, so this half tests the theme alone.
  ds::install_theme(kept.window, ds::ZelviTheme::of(ds::Brightness::dark));
  app_core::testing::process_pending_events();
  EXPECT_EQ(pixels_apart(painted_alone(*kept.input), painted_alone(*Field(ds::Brightness::dark, QSize(360, 52)).input)),
            0)
      << "after a theme change";
}

}  // namespace paint_pool_test
