// The sharing dialogs against a real core (the vault test core on a
// temporary data folder): the share dialog creates a share of an item and
// saves it as a file; the open dialog picks that file, decrypts it with
// the key and imports the item, which the vault then lists twice.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_providers.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "design_system/testing/screenshot.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/utils/save_file.hpp"
#include "vault_ui/vault/share/share_dialogs.hpp"

namespace share_dialogs_core_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace share = vault_ui::vault::share;
using base::SecretString;
using Chosen = std::optional<std::filesystem::path>;

constexpr const char* password = "correct horse battery staple";

// Runs the event loop until the task's callback fills the slot or 60 seconds pass. The callback
// shares ownership of the slot, so a result that arrives after the timeout still writes to live
// memory and not to a stack frame that is gone.
template <class T>
typename svc::Task<T>::Result result_of(svc::Task<T> task) {
  auto slot = std::make_shared<std::optional<typename svc::Task<T>::Result>>();
  task.then(nullptr, [slot](typename svc::Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  // A timeout comes back as an ordinary error result, so callers see it through has_value() like a
  // failure of the task itself.
  if (!slot->has_value()) return std::unexpected(svc::ServiceError{"no result in time"});
  return std::move(**slot);
}

using bridge::testing::wait_core;

// Answers the save dialog at once with a fixed path and ignores the suggested name and file types.
// The test gives FixedPick the same path, which is how the file written by one dialog reaches the
// other.
class FixedSave final : public vault_ui::utils::SaveDialog {
 public:
  explicit FixedSave(std::filesystem::path target) : target_(std::move(target)) {}
  svc::Task<Chosen> choose(const std::string&, const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    return svc::Task<Chosen>::ready(target_);
  }

 private:
  std::filesystem::path target_;
};

class FixedPick final : public share::ShareFilePicker {
 public:
  explicit FixedPick(std::filesystem::path chosen) : chosen_(std::move(chosen)) {}
  svc::Task<Chosen> choose() override { return svc::Task<Chosen>::ready(chosen_); }

 private:
  std::filesystem::path chosen_;
};

// Keeps the messages in order, with errors marked by "error: ", so that comparing the whole list
// also catches an error toast nobody expected. Toasts with an action are not recorded.
class NoToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string&, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {}
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

TEST(ShareDialogsCore, AShareMadeByOneDialogOpensAndImportsInTheOther) {
  // Qt needs an application object before the first widget is constructed, and the window below is
  // one.
  design_system::testing::ensure_widget_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  // Set before the client starts the core, so that the core works in the temporary folder.
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  // Declared after the folder and before the api and the store built on it: locals are destroyed
  // in reverse order, so the client outlives its users and is gone before the folder is deleted.
  bridge::BridgeClient client;
  auto ready = client.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash);
  ASSERT_TRUE(ready.has_value()) << ready.error().message();
  bridge::ZelviBridgeApiImpl api{client};
  wait_core(api.lock_vault());
  using Seed = decltype(&orbalen_test_seed_account);
  // The seeding hook is reached by its symbol name in the loaded core. Taking the pointer type
  // from the declared function keeps the cast in step with the header.
  auto seed = reinterpret_cast<Seed>(dlsym(test_core_client::test_core(), bridge::testing::hook_names::seed_account));
  ASSERT_EQ(seed(password), 0);
  wait_core(api.create_vault(SecretString(password)));

  // The callbacks do nothing, so this test reacts to no change notice; it refreshes the store
  // itself before it counts the items.
  auto store = std::make_shared<apps::orbalen::services::FfiVaultService>(
      api, base::system_clock(), false,
      apps::orbalen::services::FfiVaultCallbacks{
          .on_changed = [] {}, .on_session_lost = [] {}, .is_busy = [] { return false; }});
  models::VaultItem login;
  login.kind = models::ItemKind::Login;
  login.title = "Acme mail";
  login.username = "ann@acme.example";
  login.password = SecretString("s3cret-share-pw");
  login.urls = {"https://mail.acme.example"};
  const auto id = result_of(store->create_and_wait(models::share(login)));
  ASSERT_TRUE(id.has_value()) << id.error().message;

  const std::filesystem::path file = std::filesystem::path(data.path().toStdString()) / "acme.obshare";
  // The casts turn each concrete pointer into a pointer to the interface under which the dialogs
  // read it from the scope.
  app_core::state::Scope scope(std::vector<app_core::state::Override>{
      app_core::state::override_value(svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(store)),
      app_core::state::override_value(svc::item_share_service_provider,
                                      std::static_pointer_cast<svc::ItemShareService>(
                                          std::make_shared<apps::orbalen::services::FfiItemShareService>(api))),
      app_core::state::override_value(
          vault_ui::utils::save_dialog_provider,
          std::static_pointer_cast<vault_ui::utils::SaveDialog>(std::make_shared<FixedSave>(file))),
      app_core::state::override_value(
          share::share_file_picker_provider,
          std::static_pointer_cast<share::ShareFilePicker>(std::make_shared<FixedPick>(file))),
  });
  NoToasts toasts;
  QWidget window;
  window.resize(640, 760);
  window.show();
  // Holds plain pointers to the window, the toasts and the scope, so all three have to outlive the
  // dialogs opened with it.
  const share::ShareDialogContext context{
      &window, {&window, &app_core::l10n::AppLocalizations::en(), &toasts, &scope}, design_system::Scale()};

  auto* sender = share::ShareItemDialog::show(context, *id, login.title);
  ASSERT_NE(sender, nullptr);
  sender->controller().choose_ttl(share::ShareTtl::min15);
  // A value here only says that the task ended. Whether a share was made is told by created(), and
  // the reason for a refusal by error().
  ASSERT_TRUE(result_of(sender->controller().generate()).has_value());
  ASSERT_TRUE(sender->controller().created()) << sender->controller().error().value_or("");
  // Copied into a string because view() points into data held by the sender's controller, and the
  // key is needed after that dialog has finished.
  const std::string key(sender->controller().key()->view());
  EXPECT_TRUE(key.starts_with("OBS1-")) << "the key's form";
  ASSERT_TRUE(result_of(sender->controller().save_envelope_file()).has_value());
  ASSERT_TRUE(std::filesystem::exists(file));
  sender->frame().finish();

  auto* receiver = share::ShareOpenDialog::show(context);
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(result_of(receiver->controller().pick_file()).has_value());
  ASSERT_TRUE(receiver->controller().has_content());
  // Two spaces are put on each side of the key, and it must still decrypt.
  ASSERT_TRUE(result_of(receiver->controller().decrypt("  " + key + "  ")).has_value());
  ASSERT_TRUE(receiver->controller().preview().has_value()) << receiver->controller().error().value_or("");
  // A reference into the controller, so its fields are all checked before the next decrypt can
  // replace the preview.
  const auto& preview = *receiver->controller().preview();
  EXPECT_EQ(preview.title, std::optional<std::string>("Acme mail"));
  ASSERT_TRUE(preview.login.has_value());
  EXPECT_EQ(preview.login->username, std::optional<std::string>("ann@acme.example"));
  EXPECT_EQ(preview.login->website, std::optional<std::string>("https://mail.acme.example"));
  ASSERT_TRUE(preview.login->password.has_value());
  EXPECT_EQ(preview.login->password->view(), "s3cret-share-pw");

  // A wrong key is refused by the core and shown through the error text.
  ASSERT_TRUE(result_of(receiver->controller().decrypt("OBS1-WRONG")).has_value());
  // The task itself succeeded just before this, so a refused key shows only in the controller's
  // error.
  EXPECT_TRUE(receiver->controller().error().has_value());
  // Decrypts with the right key again, so that the import starts from an opened share and not from
  // the refused attempt.
  ASSERT_TRUE(result_of(receiver->controller().decrypt(key)).has_value());
  // Two levels to check: the outer result says the task ended, the bool inside says whether the
  // item was imported.
  const auto imported = result_of(receiver->controller().import_to_vault(key));
  ASSERT_TRUE(imported.has_value());
  EXPECT_TRUE(*imported) << receiver->controller().error().value_or("");
  ASSERT_TRUE(result_of(store->refresh()).has_value());
  int acme = 0;
  for (const auto& item : *store->items())
    if (item->title == "Acme mail") ++acme;
  // The item created at the start plus the imported one: an import adds a new item even when the
  // title is already there.
  EXPECT_EQ(acme, 2);
  // The whole list is compared, so the refused key must not have raised a toast; its error stays
  // in the dialog.
  EXPECT_EQ(toasts.shown, (std::vector<std::string>{"Saved to " + file.string(), "Imported into vault"}));
  qunsetenv("ORBALEN_DATA_DIR");
}

}  // namespace share_dialogs_core_test
