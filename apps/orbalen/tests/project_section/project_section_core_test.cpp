// A project's detail section against a real core (the vault test core on a
// temporary data folder): two stages, a literal and a reference to another
// item's password; the section resolves both stages through the
// core-backed store, and its copied .env holds the resolved values.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "design_system/testing/screenshot.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/records/vaults.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/vault/project_detail_section.hpp"

namespace project_section_core_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace svc = app_core::services;
using base::SecretString;

// Goes both to the seeded account and to the vault made after it, so the two agree.
constexpr const char* password = "correct horse battery staple";

// Turns a task into a plain result by processing events until its continuation has run, so it must
// be called on the thread whose events carry the answer. After 60 seconds without one it returns a
// ServiceError instead of blocking on.
template <class T>
typename svc::Task<T>::Result result_of(svc::Task<T> task) {
  // Shared with the continuation, so an answer that comes after the wait has given up still has
  // somewhere to be written.
  auto slot = std::make_shared<std::optional<typename svc::Task<T>::Result>>();
  task.then(nullptr, [slot](typename svc::Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value()) return std::unexpected(svc::ServiceError{"no result in time"});
  return std::move(**slot);
}

using bridge::testing::wait_core;

// Writes into a string the test also holds, so what the clipboard service copies can be compared
// without touching the desktop's clipboard. Both calls answer with tasks that are already done.
class BoardClipboard final : public svc::ClipboardAdapter {
 public:
  explicit BoardClipboard(std::shared_ptr<std::string> board) : board_(std::move(board)) {}
  svc::Task<void> set_text(const SecretString& text, bool, std::optional<std::int64_t>) override {
    *board_ = std::string(text.view());
    return svc::done_task();
  }
  svc::Task<std::optional<SecretString>> get_text() override {
    return svc::Task<std::optional<SecretString>>::ready(SecretString(*board_));
  }

 private:
  std::shared_ptr<std::string> board_;
};

// Drops ordinary messages and keeps the errors, so the test can check at its end that none was
// shown.
class SilentToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string&) override {}
  void show_with_action(const std::string&, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {}
  void show_error(const std::string& message) override { errors.push_back(message); }
  std::vector<std::string> errors;
};

// The order of the steps matters: the data folder is named before the client starts, the account
// is seeded before the vault is created, and the login is stored before the project, whose
// production stage refers to it by id.
TEST(ProjectSectionCore, ResolvesBothStagesAndCopiesTheResolvedEnv) {
  // The widget harness also carries the leak suppressions of the font library.
  design_system::testing::ensure_widget_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  // Set ahead of init so that the core can find the temporary folder from its start.
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  wait_core(api.lock_vault());
  using Seed = decltype(&orbalen_test_seed_account);
  auto seed = reinterpret_cast<Seed>(dlsym(test_core_client::test_core(), bridge::testing::hook_names::seed_account));
  ASSERT_EQ(seed(password), 0);
  wait_core(api.create_vault(SecretString(password)));

  auto store = std::make_shared<apps::orbalen::services::FfiVaultService>(
      api, base::system_clock(), false,
      apps::orbalen::services::FfiVaultCallbacks{
          .on_changed = [] {}, .on_session_lost = [] {}, .is_busy = [] { return false; }});
  models::VaultItem login;
  login.kind = models::ItemKind::Password;
  login.title = "Prod database";
  // The space, the dollar sign and the parentheses mean something to a shell, so the copied .env
  // has to carry this value in single quotes, unexpanded.
  login.password = SecretString("pr0d-s3cret $(x)");
  const auto login_id = result_of(store->create_and_wait(models::share(login)));
  ASSERT_TRUE(login_id.has_value()) << login_id.error().message;

  models::VaultItem project;
  project.kind = models::ItemKind::Project;
  project.title = "web-app";
  models::ProjectData body;
  body.repo = "github.com/acme/web-app";
  body.environments = {{.stage = "development"}, {.stage = "production", .links = {{*login_id, "Database"}}}};
  // A value without a stage is the fallback: development has no API_URL of its own and takes it,
  // while production's own value wins. DB_PASSWORD is a literal in development and, in production,
  // a reference to the login's password field.
  body.variables = {
      {.key = "API_URL",
       .values = {{.stage = std::nullopt, .value = SecretString("https://api.example/v1")},
                  {.stage = std::string("production"), .value = SecretString("https://api.acme.example")}}},
      {.key = "DB_PASSWORD",
       .secret = true,
       .values = {{.stage = std::string("development"), .value = SecretString("dev pass")},
                  {.stage = std::string("production"), .ref_item_id = *login_id, .ref_field = "password"}}},
  };
  project.project = body;
  const auto project_id = result_of(store->create_and_wait(models::share(project)));
  ASSERT_TRUE(project_id.has_value()) << project_id.error().message;
  const auto detail = result_of(store->fetch_detail(*project_id));
  // The first half asks that the call succeeded, the second that the answer holds an item; the
  // section is built from this stored copy, not from the body above.
  ASSERT_TRUE(detail.has_value() && *detail);

  base::testing::TestClock clock;
  // These timers follow a clock the test never advances, so nothing the clipboard service
  // schedules can come due and change the board while it is compared.
  app_core::time::testing::VirtualTimers timers{clock};
  auto board = std::make_shared<std::string>();
  auto clipboard = std::make_shared<svc::ClipboardSecurityService>(std::make_unique<BoardClipboard>(board), timers);
  // The section finds its store and its clipboard service through this scope, which puts the
  // core-backed store and the test's board behind it.
  app_core::state::Scope scope(std::vector<app_core::state::Override>{
      app_core::state::override_value(svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(store)),
      app_core::state::override_value(svc::clipboard_security_service_provider, clipboard)});
  SilentToasts toasts;
  vault_ui::vault::SystemPlainClipboard plain;
  vault_ui::vault::ProjectScreenServices services;
  // The services hold bare pointers to locals of this test, so the scope, toasts and clipboard
  // must outlive the section.
  services.scope = &scope;
  services.table = &app_core::l10n::AppLocalizations::en();
  services.toasts = &toasts;
  services.clipboard = &plain;
  QWidget window;
  auto* section = new vault_ui::vault::ProjectDetailSection(services, *detail, &window);
  window.resize(600, 700);
  window.show();

  // Waits for the key of the stage asked for, such as development#development, so the stage shown
  // before is not taken for the new one. A wait that runs out is not reported here, which is why
  // the callers check both the value and its stage.
  const auto resolved = [&](const std::string& stage) -> std::optional<models::ResolvedStage> {
    bridge::testing::process_events_until([&] { return section->selection().content_key() == stage + "#" + stage; },
                                          std::chrono::seconds(60));
    return section->selection().resolved();
  };
  // No stage has been selected yet, so this also shows that the section opens on development, the
  // first in the project's list.
  const auto development = resolved("development");
  ASSERT_TRUE(development.has_value());
  EXPECT_EQ(development->stage, "development");
  section->copy_dotenv();
  // The text reaches the board some time after the call, so the wait is for anything at all and
  // the comparison comes after it.
  bridge::testing::process_events_until([&] { return !board->empty(); }, std::chrono::seconds(10));
  EXPECT_EQ(*board, "API_URL=https://api.example/v1\nDB_PASSWORD='dev pass'");

  section->select_stage("production");
  const auto production = resolved("production");
  ASSERT_TRUE(production.has_value());
  EXPECT_EQ(production->stage, "production");
  ASSERT_EQ(production->links.size(), 1u);
  // The title is the linked item's own, not the label "Database" that the link was given.
  EXPECT_EQ(production->links[0].title, std::optional<std::string>("Prod database"));
  // Without this the next wait would end at once on development's text.
  board->clear();
  section->copy_dotenv();
  bridge::testing::process_events_until([&] { return !board->empty(); }, std::chrono::seconds(10));
  EXPECT_EQ(*board, "API_URL=https://api.acme.example\nDB_PASSWORD='pr0d-s3cret $(x)'");
  EXPECT_TRUE(toasts.errors.empty());
  // Deleted by hand while the services it points to are alive; a child widget leaves its parent
  // when destroyed, so the window does not delete it again.
  delete section;
  // The temporary folder goes away with this test, so the variable must not go on naming it for
  // later ones in the same process.
  qunsetenv("ORBALEN_DATA_DIR");
}

}  // namespace project_section_core_test
