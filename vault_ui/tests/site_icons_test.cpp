#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QImage>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/ai/ai_log_views.hpp"
#include "vault_ui/mobile/home_tab.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace site_icons_test {

namespace ds = design_system;
namespace svc = app_core::services;
namespace models = app_core::models;
using app_core::l10n::AppLocalizations;

constexpr std::int64_t now_ms = 1'718'452'800'000;

// A plain green square as PNG: easy to find in a grab.
svc::Bytes green_png() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor(0, 200, 0));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return svc::Bytes(data.begin(), data.end());
}

// Answers each fetch when the test says so; peeks miss.
class HeldIcons final : public svc::FaviconService {
 public:
  svc::IconTask fetch(std::string_view key) override {
    fetched.emplace_back(key);
    pending.emplace_back();
    return pending.back().future();
  }
  std::optional<svc::Bytes> peek(std::string_view) const override { return std::nullopt; }
  void answer_all() {
    for (auto& promise : pending) promise.complete(std::optional<svc::Bytes>(green_png()));
    pending.clear();
  }
  std::vector<std::string> fetched;
  std::vector<app_core::async::Promise<std::optional<svc::Bytes>, svc::ServiceError>> pending;
};

using ListedVault = app_core::testing::ListedVaultService;

models::VaultItem login(std::string id, std::string title, std::string host) {
  models::VaultItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.kind = models::ItemKind::Login;
  item.host = std::move(host);
  item.created_at = now_ms;
  item.updated_at = now_ms;
  return item;
}

bool has_green(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() - c.red() > 120 && c.green() - c.blue() > 120) return true;
    }
  return false;
}

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// Made first, so the application exists before any widget member.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Fixture : WidgetApp {
  Fixture() {
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::vault_service_provider,
                                        std::static_pointer_cast<svc::VaultService>(vault)),
        app_core::state::override_value(svc::preferences_service_provider, prefs),
        app_core::state::override_value(svc::favicon_service_provider,
                                        std::static_pointer_cast<svc::FaviconService>(icons)),
        app_core::state::override_build(
            svc::deleted_vaults_provider,
            [](app_core::state::Watch&) { return svc::Task<std::vector<svc::DeletedVaultEntry>>::ready({}); }),
        app_core::state::override_build(svc::ai_access_log_provider, [](app_core::state::Watch&) {
          return svc::Task<std::vector<models::AiAccessEntry>>::ready({});
        })});
    svc::bind_item_list(*scope);
    ds::install_theme(window, ds::ZelviTheme::of(ds::Brightness::light));
  }
  base::testing::TempDir folder{"orbalen-icons"};
  std::shared_ptr<svc::PreferencesService> prefs = std::make_shared<svc::PreferencesService>(
      svc::PreferencesStore::open(folder / "preferences.json"), [] { return std::vector<std::string>{}; });
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<HeldIcons> icons = std::make_shared<HeldIcons>();
  std::shared_ptr<ListedVault> vault = std::make_shared<ListedVault>(
      clock, std::vector<models::VaultItem>{login("a", "Alpha", "alpha.example"), login("b", "Bank", "bank.example")});
  std::unique_ptr<app_core::state::Scope> scope;
  QWidget window;
};

TEST(SiteIcons, TheItemListFetchesEachSiteOnceAndPaintsItsIconOnArrival) {
  Fixture f;
  f.window.resize(340, 400);
  auto* panel =
      new vault_ui::vault::list::ItemListPanel({*f.scope, f.timers, nullptr, &AppLocalizations::en()}, &f.window);
  panel->resize(f.window.size());
  f.window.show();
  settle();
  f.timers.advance(std::chrono::seconds(2));  // the rows' entrance is over
  settle();
  const QImage before = panel->list_view()->viewport()->grab().toImage();
  EXPECT_FALSE(has_green(before));
  panel->list_view()->viewport()->repaint();
  settle();
  EXPECT_EQ(std::multiset<std::string>(f.icons->fetched.begin(), f.icons->fetched.end()),
            (std::multiset<std::string>{"alpha.example", "bank.example"}));
  f.icons->answer_all();
  settle();
  EXPECT_TRUE(has_green(panel->list_view()->viewport()->grab().toImage()));
  EXPECT_EQ(f.icons->fetched.size(), 2u);
}

TEST(SiteIcons, NarrowHomeRowsAndAiLogRowsShowTheFetchedIcon) {
  Fixture f;
  vault_ui::mobile::HomeTabParts parts;
  parts.scope = f.scope.get();
  parts.timers = &f.timers;
  parts.table = &AppLocalizations::en();
  auto* row =
      new vault_ui::mobile::HomeItemRow(models::share(login("a", "Alpha", "alpha.example")), false, parts, &f.window);
  QWidget* log_icon =
      vault_ui::ai::item_icon(login("b", "Bank", "bank.example"), 28, ds::Scale(), &f.window, f.scope.get());
  const auto tiles = [&] {
    std::vector<ds::IconFraming> framings;
    ds::BrandFavicon* in_row = nullptr;
    for (auto* child : row->findChildren<QWidget*>())
      if (auto* icon = dynamic_cast<ds::BrandFavicon*>(child)) in_row = icon;
    for (auto* icon : {in_row, dynamic_cast<ds::BrandFavicon*>(log_icon)}) {
      EXPECT_NE(icon, nullptr);
      if (icon != nullptr) framings.push_back(icon->framing());
    }
    return framings;
  };
  EXPECT_EQ(tiles(), (std::vector<ds::IconFraming>{ds::IconFraming::letter_tile, ds::IconFraming::letter_tile}));
  EXPECT_EQ(f.icons->fetched, (std::vector<std::string>{"alpha.example", "bank.example"}));
  f.icons->answer_all();
  settle();
  for (const auto framing : tiles()) EXPECT_NE(framing, ds::IconFraming::letter_tile);
}

}  // namespace site_icons_test
