// The allowed browser extensions page offscreen: one row per extension with
// its browser and when it was allowed, "Remove" taking it back through the
// vault service and the row going, the empty state, and a failed removal
// keeping the row and saying why.
#include <gtest/gtest.h>

#include <QLabel>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/browser_extensions_page.hpp"
#include "vault_ui/tests/recording_toasts.hpp"

namespace browser_extensions_page_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace models = app_core::models;
namespace state = app_core::state;
namespace settings = vault_ui::settings;

const std::string chromium_id = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
const std::string firefox_id = "orbalen@tamsell.example";

// As the desktop's vault service answers: the list as the core keeps it,
// a removal that takes exactly that browser and extension out.
class Vault final : public app_core::testing::MemoryVaultService {
 public:
  using app_core::testing::MemoryVaultService::MemoryVaultService;
  core::Task<std::vector<models::AllowedBrowserExtension>> allowed_browser_extensions() override {
    if (list_fails)
      return core::Task<std::vector<models::AllowedBrowserExtension>>::failed(
          core::ServiceError{"FfiError.Io(\"browser_extensions.json is damaged\")"});
    return app_core::async::ready_future<std::vector<models::AllowedBrowserExtension>, core::ServiceError>(allowed);
  }
  core::Task<void> revoke_browser_extension(const std::string& browser, const std::string& extension) override {
    revoked.emplace_back(browser, extension);
    if (failing) return core::Task<void>::failed(core::ServiceError{"FfiError.Io(\"disk full\")"});
    std::erase_if(allowed, [&](const auto& e) { return e.browser == browser && e.extension == extension; });
    return core::done_task();
  }
  std::vector<models::AllowedBrowserExtension> allowed;
  std::vector<std::pair<std::string, std::string>> revoked;
  bool failing = false;
  bool list_fails = false;
};

using Toasts = vault_ui::testing::RecordingToasts;

// Before any widget member is made.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Screen : WidgetApp {
  explicit Screen(core::AppLocale locale = core::AppLocale::En) {
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
    scope = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(core::vault_service_provider, std::shared_ptr<core::VaultService>(vault)),
    });
    scope->set(core::locale_provider, locale);
  }
  settings::BrowserExtensionsSection& open() {
    section = std::make_unique<settings::BrowserExtensionsSection>(*scope, &toasts, ds::Scale(), &window);
    window.resize(640, 420);
    section->resize(640, 420);
    window.show();
    return *section;
  }
  std::vector<std::string> label_texts() const {
    std::vector<std::string> out;
    for (auto* label : section->findChildren<QLabel*>())
      if (label->isVisibleTo(section.get())) out.push_back(label->text().toStdString());
    return out;
  }
  bool shows(const std::string& text) const {
    const auto texts = label_texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  QWidget window;
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
  std::shared_ptr<Vault> vault = std::make_shared<Vault>(clock);
  std::unique_ptr<state::Scope> scope;
  Toasts toasts;
  std::unique_ptr<settings::BrowserExtensionsSection> section;
};

TEST(BrowserExtensionsPage, ListsEachExtensionAndRemoveTakesItsRowAway) {
  Screen screen;
  screen.vault->allowed = {{"Chromium", chromium_id, 1'700'000'000'000}, {"Firefox", firefox_id, 1'700'000'100'000}};
  auto& page = screen.open();
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return page.rows() == 2; }));
  EXPECT_EQ(page.empty_state(), nullptr);
  EXPECT_TRUE(screen.shows(chromium_id));
  EXPECT_TRUE(screen.shows(firefox_id));
  const auto& en = app_core::l10n::AppLocalizations::en();
  EXPECT_TRUE(screen.shows("Chromium · allowed " + vault_ui::l10n::format_instant(en, 1'700'000'000'000)));
  ASSERT_TRUE(ds::testing::grab_to_png(screen.window, "browser_extensions_two"));

  // Rebuilt rows are shown by the event loop, so the wait is for them on screen.
  page.remove_buttons()[0]->click();
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return page.rows() == 1 && screen.shows(firefox_id); }));
  EXPECT_EQ(screen.vault->revoked, (std::vector<std::pair<std::string, std::string>>{{"Chromium", chromium_id}}));
  EXPECT_FALSE(screen.shows(chromium_id));
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"Extension removed; it will ask again"});

  page.remove_buttons()[0]->click();
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return page.empty_state() != nullptr && screen.shows("No browser extension is allowed yet"); }));
  EXPECT_EQ(page.rows(), 0);
  EXPECT_FALSE(screen.shows(firefox_id));
}

TEST(BrowserExtensionsPage, EmptyStateInBothLanguages) {
  struct Case {
    core::AppLocale locale;
    std::string empty;
  };
  for (const auto& c : {Case{core::AppLocale::En, "No browser extension is allowed yet"},
                        Case{core::AppLocale::Zh, "还没有允许任何浏览器扩展"}}) {
    Screen screen(c.locale);
    auto& page = screen.open();
    ASSERT_TRUE(app_core::testing::process_events_until([&] { return page.empty_state() != nullptr; }));
    EXPECT_EQ(page.rows(), 0);
    EXPECT_TRUE(screen.shows(c.empty)) << c.empty;
  }
}

TEST(BrowserExtensionsPage, AFailedRemovalKeepsTheRowAndSaysWhy) {
  Screen screen;
  screen.vault->allowed = {{"Chromium", chromium_id, 1'700'000'000'000}};
  screen.vault->failing = true;
  auto& page = screen.open();
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return page.rows() == 1; }));
  page.remove_buttons()[0]->click();
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return !screen.toasts.shown.empty(); }));
  ASSERT_EQ(screen.toasts.shown.size(), 1u);
  EXPECT_TRUE(screen.toasts.shown[0].starts_with("error: ")) << screen.toasts.shown[0];
  EXPECT_EQ(page.rows(), 1);
  EXPECT_TRUE(screen.shows(chromium_id));
}

TEST(BrowserExtensionsPage, AListThatCannotBeReadIsNeitherRowsNorTheEmptyState) {
  Screen screen;
  screen.vault->list_fails = true;
  auto& page = screen.open();
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return !screen.scope->read(core::allowed_browser_extensions_provider).is_loading(); }));
  app_core::testing::process_events_until([&] { return screen.label_texts().size() >= 2; });
  EXPECT_EQ(page.rows(), 0);
  EXPECT_EQ(page.empty_state(), nullptr);
  EXPECT_FALSE(screen.shows("No browser extension is allowed yet"));
  EXPECT_EQ(screen.label_texts().size(), 2u) << "the caption and the reason";
}

}  // namespace browser_extensions_page_test
