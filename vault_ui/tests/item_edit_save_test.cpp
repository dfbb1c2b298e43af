/*
 * Checks what save_item does with the item editor's model: a new item goes to create_and_wait, a
 * fetched existing one to update_and_wait, and the outcome carries the toast the user sees. The
 * fixture puts a recording vault and a one-key code generator into ItemSaveServices, and its
 * save() helper waits for the task and unwraps the outcome. The flags hold and fail and the
 * prepared answer steer the vault, so they must be set before the save they are meant for.
 */
#include "vault_ui/vault/item_edit_save.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QObject>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"

namespace item_edit_save_test {

namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using models::ItemKind;
using models::VaultItem;
using vault_ui::vault::ItemEditModel;
using vault_ui::vault::SaveToastTone;

const AppLocalizations& en = AppLocalizations::en();

class SavingVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit SavingVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  svc::Task<std::string> create_and_wait(models::VaultItemPtr item) override {
    // Recorded before hold and fail are looked at, so a held or refused create still counts in
    // created; the double-press test depends on that. hold wins if both flags are set.
    created.push_back(item);
    if (hold) return held.future();
    if (fail) return svc::refused_task<std::string>("disk full");
    return svc::Task<std::string>::ready(std::string("core-id"));
  }
  svc::Task<svc::EditSaveResult> update_and_wait(const VaultItem& edited, const VaultItem& base) override {
    updated.push_back(edited);
    bases.push_back(base);
    return svc::Task<svc::EditSaveResult>::ready(answer);
  }
  std::vector<models::VaultItemPtr> created;
  std::vector<VaultItem> updated;
  std::vector<VaultItem> bases;
  svc::EditSaveResult answer = svc::EditSaveResult::Saved;
  bool fail = false;
  bool hold = false;
  // Source of the future handed out while hold is set; that create stays pending until a test
  // calls complete() here.
  app_core::async::Promise<std::string, svc::ServiceError> held;
};

class CountingTotp final : public svc::TotpService {
 public:
  svc::Task<svc::TotpResult> generate(const base::SecretString& secret) override {
    ++asked;
    // The match is exact, so a key with spaces around it passes only if the caller trims it first.
    if (secret.view() != "JBFHX9CSUMMI2IFV") return svc::refused_task<svc::TotpResult>("bad key");
    return svc::Task<svc::TotpResult>::ready(svc::TotpResult{base::SecretString("123456"), 30, 30});
  }
  int asked = 0;
};

class ItemEditSave : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }

  vault_ui::vault::ItemSaveOutcome save(ItemEditModel& model) {
    // Two layers can be empty, the wait and the task's result. The failure is recorded without
    // stopping the test, so a default outcome is returned rather than dereferencing an empty one.
    const auto outcome = app_core::testing::wait_for(vault_ui::vault::save_item(model, services, &page, en));
    EXPECT_TRUE(outcome && outcome->has_value());
    return outcome && outcome->has_value() ? **outcome : vault_ui::vault::ItemSaveOutcome{};
  }

  // Order matters: vault is built from clock, and services from vault, totp and clock, so those
  // must be declared first.
  base::testing::TestClock clock;
  SavingVault vault{clock};
  CountingTotp totp;
  vault_ui::vault::ItemSaveServices services{vault, totp, clock};
  QObject page;
};

VaultItem stored_login() {
  VaultItem item;
  item.id = "i1";
  item.title = "GitHub";
  item.version = 3;
  item.password = base::SecretString("pw");
  return item;
}

TEST_F(ItemEditSave, CreatesANewItemAndSaysCreated) {
  auto model = ItemEditModel::for_new(ItemKind::Login, 0);
  model.form().title = "Mail";
  const auto outcome = save(model);
  EXPECT_TRUE(outcome.saved);
  EXPECT_EQ(outcome.created_id, "core-id");
  EXPECT_EQ(outcome.toast, "Created");
  ASSERT_EQ(vault.created.size(), 1u);
  EXPECT_TRUE(vault.created[0]->id.starts_with("draft-"));
  EXPECT_FALSE(model.save_running());
}

TEST_F(ItemEditSave, BlankTitleSavesNothing) {
  auto model = ItemEditModel::for_new(ItemKind::Login, 0);
  // CountingTotp accepts this key, so a count of zero shows that the blank title stopped the save
  // before the code check.
  model.form().totp = base::SecretString("JBFHX9CSUMMI2IFV");
  const auto outcome = save(model);
  EXPECT_FALSE(outcome.saved);
  EXPECT_TRUE(model.errors().title);
  EXPECT_EQ(totp.asked, 0);
  EXPECT_TRUE(vault.created.empty());
}

TEST_F(ItemEditSave, UnreadableTotpSavesNothing) {
  auto model = ItemEditModel::for_new(ItemKind::Login, 0);
  model.form().title = "T";
  model.form().totp = base::SecretString(" nope ");
  EXPECT_FALSE(save(model).saved);
  EXPECT_TRUE(model.errors().totp);
  // The same model is saved again: the padded key has to be trimmed to match, and the success has
  // to clear the error left by the first try.
  model.form().totp = base::SecretString(" JBFHX9CSUMMI2IFV ");
  EXPECT_TRUE(save(model).saved);
  EXPECT_FALSE(model.errors().totp);
}

TEST_F(ItemEditSave, FailedCreateShowsTheMappedError) {
  vault.fail = true;
  auto model = ItemEditModel::for_new(ItemKind::Login, 0);
  model.form().title = "T";
  const auto outcome = save(model);
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.tone, SaveToastTone::Error);
  EXPECT_NE(outcome.toast.find("disk full"), std::string::npos);
}

TEST_F(ItemEditSave, ExistingItemBeforeFetchIsRefused) {
  const auto listed = stored_login();
  auto model = ItemEditModel::for_existing("i1", &listed, 0, en);
  const auto outcome = save(model);
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.toast, "Loading item details — please wait before saving");
  EXPECT_TRUE(vault.updated.empty());
}

TEST_F(ItemEditSave, UpdateToastFollowsTheResult) {
  const std::pair<svc::EditSaveResult, const char*> rows[] = {
      {svc::EditSaveResult::Saved, "Changes saved"},
      {svc::EditSaveResult::OtherVersionInHistory,
       "Saved. The same field was also changed elsewhere; that version is kept in History."},
      {svc::EditSaveResult::RestoredFromTrash,
       "Saved. This item had just been moved to the Trash elsewhere, so it has been restored."},
  };
  for (const auto& [answer, text] : rows) {
    vault.answer = answer;
    const auto listed = stored_login();
    auto model = ItemEditModel::for_existing("i1", &listed, 0, en);
    model.apply_fetched(listed);
    const auto outcome = save(model);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.toast, text);
  }
  ASSERT_FALSE(vault.updated.empty());
  // The rows share one vault, so back() is the last row's call. The password was not edited and
  // must still reach the vault, together with the base version 3.
  EXPECT_EQ(vault.updated.back().password, stored_login().password);
  EXPECT_EQ(vault.bases.back().version, 3);
}

TEST_F(ItemEditSave, SecondPressWhileSavingCreatesOneItem) {
  vault.hold = true;
  auto model = ItemEditModel::for_new(ItemKind::Login, 0);
  model.form().title = "T";
  // Started without waiting: the create is held, so a wait here could not finish, and the model
  // has to be mid-save for the second press.
  auto first = vault_ui::vault::save_item(model, services, &page, en);
  const auto second = save(model);
  EXPECT_FALSE(second.saved);
  EXPECT_EQ(vault.created.size(), 1u);
  vault.held.complete(std::string("core-id"));
  const auto done = app_core::testing::wait_for(first);
  ASSERT_TRUE(done && done->has_value());
  EXPECT_TRUE((*done)->saved);
  EXPECT_FALSE(model.save_running());
}

}  // namespace item_edit_save_test
