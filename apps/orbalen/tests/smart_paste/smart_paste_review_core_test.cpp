// The smart paste review against a real core (the vault test core on a
// temporary data folder): three pasted accounts saved through the dialog
// are listed with their kinds and hosts.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app_core/services/smart_paste.hpp"
#include "app_core/services/vault_providers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "design_system/testing/screenshot.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/smart_paste_review_view.hpp"

namespace smart_paste_review_core_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace svc = app_core::services;
using base::SecretString;

// Pastes three text groups through the review dialog into a store over the core, then reads the
// store back. Control runs from core setup (bind, lock, seed an account, create a vault) to the
// parsed groups, the dialog's save and a refresh of the store. The dialog and the test share the
// store, the provider scope and the toast recorder, so the test sees from outside what the dialog
// saved or reported. The saved count and the refresh arrive through the event loop, which the test
// must run while it waits.
constexpr const char* password = "correct horse battery staple";

using bridge::testing::wait_core;

// Keeps plain messages and errors in one list, errors marked by a prefix; toasts with an action
// leave no entry.
class NoToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string&, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {}
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

TEST(SmartPasteReviewCore, ThreePastedAccountsAreSavedWithTheirKindsAndHosts) {
  design_system::testing::ensure_widget_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  // The loaded core outlives a single test, so a session that an earlier one left open ends here.
  wait_core(api.lock_vault());
  using Seed = decltype(&orbalen_test_seed_account);
  auto seed = test_core_client::hook<Seed>(bridge::testing::hook_names::seed_account);
  ASSERT_NE(seed, nullptr);
  ASSERT_EQ(seed(password), 0);
  wait_core(api.create_vault(SecretString(password)));
  {
    auto store = std::make_shared<apps::orbalen::services::FfiVaultService>(
        api, base::system_clock(), false,
        apps::orbalen::services::FfiVaultCallbacks{
            .on_changed = [] {}, .on_session_lost = [] {}, .is_busy = [] { return false; }});
    // Puts this store in the provider's place, so the save goes through the same object whose
    // items are listed below.
    app_core::state::Scope scope(std::vector<app_core::state::Override>{app_core::state::override_value(
        svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(store))});
    NoToasts toasts;
    QWidget window;
    window.resize(640, 800);
    window.show();

    // Blank lines part the groups. The first two name a site in different forms, with scheme and
    // path and without a scheme: "shop.example/cart" must come out as host "shop.example". The
    // third has an ssid and no site, which makes it a Wifi item without a host.
    const auto groups = svc::parse_smart_paste_groups(
        "Acme mail\nwebsite: https://www.mail.acme.example/login\nuser: ann@acme.example\npassword: pw-one-111\n\n"
        "Shop\nurl: shop.example/cart\nusername: bob\npassword: pw-two-222\n\n"
        "ssid: Cafe Corner\npassword: wifi-333-pass");
    ASSERT_EQ(groups.size(), 3u);
    // The outer optional tells whether the reply has come, the inner one whether it carried a
    // count. A failed result becomes an empty inner value, so the wait below still ends and the
    // comparison with 3 fails.
    std::optional<std::optional<int>> saved;
    vault_ui::vault::review_and_save_smart_paste_groups(
        {&window, &scope, &app_core::l10n::AppLocalizations::en(), &toasts, design_system::Scale()}, groups)
        .then(nullptr, [&](auto result) { saved = result ? *result : std::optional<int>(); });
    // Found by object name with no event processing in between, so the dialog must exist when the
    // call above returns.
    auto* dialog = window.findChild<vault_ui::vault::SmartPasteReviewDialog*>("smart_paste_review");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().ticked_count(), 3u);
    dialog->save();
    bridge::testing::process_events_until([&] { return saved.has_value(); }, std::chrono::seconds(60));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::optional<int>(3));
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(toasts.shown.empty()) << toasts.shown.front();

    // The flag is shared with the callback, so a reply that comes after the wait has ended still
    // writes to live memory.
    auto refreshed = std::make_shared<bool>(false);
    store->refresh().then(nullptr, [refreshed](auto) { *refreshed = true; });
    bridge::testing::process_events_until([&] { return *refreshed; }, std::chrono::seconds(60));
    std::vector<std::tuple<std::string, models::ItemKind, std::string>> listed;
    for (const auto& item : *store->items()) listed.emplace_back(item->title, item->kind, item->host.value_or(""));
    // Tuples compare by title first, which gives the expected rows a fixed order whatever order
    // the store lists its items in.
    std::sort(listed.begin(), listed.end());
    using Row = std::tuple<std::string, models::ItemKind, std::string>;
    EXPECT_EQ(listed, (std::vector<Row>{{"Acme mail", models::ItemKind::Login, "www.mail.acme.example"},
                                        {"Cafe Corner", models::ItemKind::Wifi, ""},
                                        {"Shop", models::ItemKind::Login, "shop.example"}}));
    // The save also leaves a selection: the item of the first pasted group, not of the last one
    // saved.
    const auto selected = scope.read(svc::selected_item_id_provider);
    ASSERT_TRUE(selected.has_value());
    EXPECT_TRUE(std::any_of(store->items()->begin(), store->items()->end(),
                            [&](const auto& item) { return item->id == *selected && item->title == "Acme mail"; }));
    wait_core(api.lock_vault());
  }
  qunsetenv("ORBALEN_DATA_DIR");
}

}  // namespace smart_paste_review_core_test
