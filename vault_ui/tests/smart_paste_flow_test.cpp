#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/auth_service.hpp"
#include "app_core/state/scope.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/home/pending_prefills.hpp"
#include "vault_ui/vault/item_edit_model.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/project_editor_controller.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace smart_paste_flow_test {

using app_core::l10n::AppLocalizations;
using app_core::models::ItemKind;
using namespace vault_ui::vault;

enum class Outcome { open, review, toast };

struct Case {
  const char* name;
  std::string text;
  Outcome outcome;
  ItemKind kind = ItemKind::Login;
  SmartPasteToast toast = SmartPasteToast::none;
};

TEST(SmartPasteOrder, FirstRecogniserWins) {
  const std::vector<Case> cases = {
      {"two variables make a project", "API_URL=https://x.example\nAPI_TOKEN=abc", Outcome::open, ItemKind::Project},
      {"a typed item", "$ ssh admin@10.0.0.9\npassword: pw", Outcome::open, ItemKind::Server},
      {"two accounts go to the review", "user: a\npassword: p1\n\nuser: b\npassword: p2", Outcome::review},
      {"an ssid opens wi-fi", "SSID: Cafe\n密码: 12345678", Outcome::open, ItemKind::Wifi},
      {"one account opens a login", "Email: a@example.com\nPassword: x1y2z3", Outcome::open, ItemKind::Login},
      {"chinese labels outside the table make a custom item", "型号：AX3000\n序列号：SN-12", Outcome::open,
       ItemKind::CustomItem, SmartPasteToast::custom_filled},
      {"prose makes a note", "Remember the meeting\nBring the slides", Outcome::open, ItemKind::SecureNote},
      {"blank text", " \n\t", Outcome::toast, ItemKind::Login, SmartPasteToast::no_text},
      {"empty text", "", Outcome::toast, ItemKind::Login, SmartPasteToast::no_text},
  };
  for (const auto& c : cases) {
    const auto action = smart_paste_order(c.text, false);
    switch (c.outcome) {
      case Outcome::open: {
        const auto* open = std::get_if<SmartPasteOpen>(&action);
        ASSERT_NE(open, nullptr) << c.name;
        EXPECT_EQ(open->kind, c.kind) << c.name;
        EXPECT_EQ(open->toast, c.toast) << c.name;
        break;
      }
      case Outcome::review: {
        const auto* review = std::get_if<SmartPasteReview>(&action);
        ASSERT_NE(review, nullptr) << c.name;
        EXPECT_EQ(review->groups.size(), 2u) << c.name;
        break;
      }
      case Outcome::toast: {
        const auto* toast = std::get_if<SmartPasteToastOnly>(&action);
        ASSERT_NE(toast, nullptr) << c.name;
        EXPECT_EQ(toast->toast, c.toast) << c.name;
        break;
      }
    }
  }
}

TEST(SmartPasteOrder, PastedBlobIntoANewLogin) {
  EXPECT_FALSE(pasted_blob_action("user a pass b1c2", true).has_value());  // 16 but one part only
  EXPECT_FALSE(pasted_blob_action("u: a p: b1c2ddd", true).has_value());   // 15 characters
  const auto filled = pasted_blob_action("user: a pass: b1c", true);
  ASSERT_TRUE(filled.has_value());
  ASSERT_TRUE(std::holds_alternative<PastedBlobFill>(*filled));
  EXPECT_EQ(std::get<PastedBlobFill>(*filled).account.username, "a");
  EXPECT_FALSE(pasted_blob_action("user: a pass: b1c", false).has_value());  // only a new login
  EXPECT_FALSE(pasted_blob_action("user: someone@example.com", true).has_value());
  const auto review = pasted_blob_action("user: a\npassword: p1\n\nuser: b\npassword: p2", true);
  ASSERT_TRUE(review.has_value());
  EXPECT_TRUE(std::holds_alternative<SmartPasteReview>(*review));
}

// Every kind-specific value a detector fills lands in a field of its kind.
TEST(SmartPasteOrder, TypedExtrasUseTheKindsStorageKeys) {
  const std::vector<std::string> texts = {
      "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEI\n-----END PRIVATE KEY-----\npassphrase: x",
      "postgres://u:p@db.example.com:5432/app",
      "ssh -p 22 root@example.com",
      "Card number: 4111111111111111\nExpiry: 12/30\nCVV: 123\nName: A B\nIssuer: Bank\nPIN: 1234",
      "Bank name: Foo\nAccount number: 123\nSWIFT: FOOBARXX\nIBAN: DE89370400440532013000\nAccount type: checking",
      "Key ID: AKIAABCDEFGHIJKLMNOP\nSecret: abcdefghijklmnopqrstuvwxyz\nEndpoint: https://api.example.com\nScope: "
      "read",
      "host: 10.0.0.1\nport: 22\nuser: root\nprotocol: ssh",
  };
  for (const auto& text : texts) {
    const auto typed = app_core::services::detect_typed_item(text, false);
    ASSERT_TRUE(typed.has_value()) << text.substr(0, 12);
    const auto keys = item_field_storage_keys(typed->kind);
    for (const auto& [key, value] : typed->extras)
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
  }
}

TEST(SmartPasteOrder, ToastTexts) {
  EXPECT_EQ(smart_paste_toast_text(AppLocalizations::en(), SmartPasteToast::no_text),
            "There's no text on the clipboard");
  EXPECT_EQ(smart_paste_toast_text(AppLocalizations::zh(), SmartPasteToast::no_text), "剪贴板里没有文字");
  EXPECT_EQ(smart_paste_toast_text(AppLocalizations::en(), SmartPasteToast::none), "");
  EXPECT_EQ(AppLocalizations::en().smart_paste_saved_accounts(3), "Saved 3 accounts");
  EXPECT_EQ(AppLocalizations::zh().smart_paste_saved_accounts(3), "已保存 3 条账号");
}

}  // namespace smart_paste_flow_test

// ---- what the new item's editor takes from a prefill ------------------------

namespace smart_paste_flow_test {

namespace services = app_core::services;
namespace home = vault_ui::vault::home;

std::string extra_of(const ItemEditForm& form, std::string_view key) {
  const auto* value = app_core::models::find_extra(form.extras, key);
  return value ? std::string(value->view()) : std::string("<none>");
}

TEST(SmartPasteApply, AnAccountFillsTheLoginOrTheWifiAndTellsAMissingWebsite) {
  services::SmartPastePrefill account;
  account.title = "Mail";
  account.username = "ann";
  account.password = base::SecretString("Pw 1 ");
  account.notes = base::SecretString("backup codes in the drawer");
  account.ssid = "HomeNet";
  {
    auto model = ItemEditModel::for_new(ItemKind::Login, 0);
    auto& form = model.form();
    form.notes = "typed first";
    const auto missing = apply_smart_paste(form, ItemKind::Login, account);
    EXPECT_EQ(missing, std::optional<bool>(true));  // no website: the hint
    EXPECT_EQ(form.title, "Mail");
    EXPECT_EQ(form.username, "ann");
    EXPECT_EQ(form.password, std::string_view("Pw 1 "));  // as pasted
    EXPECT_EQ(form.notes, "typed first");                 // a typed note stays
    account.url = "https://mail.example.com";
    form.title = "  ";
    EXPECT_EQ(apply_smart_paste(form, ItemKind::Login, account), std::optional<bool>(false));
    EXPECT_EQ(form.website, "https://mail.example.com");
    EXPECT_EQ(form.title, "Mail");  // a blank title takes it
  }
  {
    auto model = ItemEditModel::for_new(ItemKind::Wifi, 0);
    auto& form = model.form();
    EXPECT_EQ(apply_smart_paste(form, ItemKind::Wifi, account), std::nullopt);
    EXPECT_EQ(extra_of(form, "ssid"), "HomeNet");
    EXPECT_EQ(form.password, std::string_view("Pw 1 "));
    EXPECT_EQ(form.username, "");  // Wi-Fi has no user name
    EXPECT_EQ(form.website, "");
    EXPECT_EQ(form.notes, "backup codes in the drawer");
  }
}

TEST(SmartPasteApply, ATypedItemReplacesUserAndPasswordAndKeepsWhatHasNoCell) {
  auto model = ItemEditModel::for_new(ItemKind::Server, 0);
  auto& form = model.form();
  form.title = "Typed title";
  form.username = "old";
  form.password = base::SecretString("old");
  services::TypedItemPrefill typed;
  typed.kind = ItemKind::Server;
  typed.title = "From paste";
  typed.username = "root";
  typed.password = base::SecretString("s3cret");
  typed.notes = base::SecretString("rack 4");
  typed.extras = {{"host", base::SecretString("10.0.0.9")}, {"no_such_cell", base::SecretString("kept")}};
  typed.fields = {{"Rack", base::SecretString("B2")}};
  apply_typed_prefill(form, typed);
  EXPECT_EQ(form.title, "Typed title");
  EXPECT_EQ(form.username, "root");
  EXPECT_EQ(form.password, std::string_view("s3cret"));
  EXPECT_EQ(form.notes, "rack 4");
  EXPECT_EQ(extra_of(form, "host"), "10.0.0.9");
  ASSERT_EQ(form.custom_fields.size(), 2u);
  EXPECT_EQ(form.custom_fields[0].label, "no_such_cell");
  EXPECT_EQ(form.custom_fields[0].value, std::string_view("kept"));
  EXPECT_EQ(form.custom_fields[1].label, "Rack");
  for (const auto& field : form.custom_fields) {
    EXPECT_EQ(field.type, app_core::models::CustomFieldType::Text);
    EXPECT_FALSE(field.obscured);
  }
}

TEST(SmartPasteApply, ACustomItemBecomesTextFieldsAndAnEmptyOneDoesNothing) {
  auto model = ItemEditModel::for_new(ItemKind::CustomItem, 0);
  auto& form = model.form();
  services::CustomItemPrefill empty;
  empty.title = "Only a title";
  apply_custom_item_prefill(form, empty);
  EXPECT_EQ(form.title, "");
  EXPECT_TRUE(form.custom_fields.empty());
  const auto custom = services::build_custom_item_prefill("型号：AX3000\n序列号：SN-12");
  apply_custom_item_prefill(form, custom);
  ASSERT_EQ(form.custom_fields.size(), 2u);
  EXPECT_EQ(form.custom_fields[0].label, "型号");
  EXPECT_EQ(form.custom_fields[0].value, std::string_view("AX3000"));
  EXPECT_EQ(form.custom_fields[1].label, "序列号");
}

struct Slots {
  void fill() {
    services::SmartPastePrefill account;
    account.username = "ann";
    account.password = base::SecretString("pw-123456");
    scope.set(home::pending_smart_paste_prefill_provider, std::optional(account));
    services::TypedItemPrefill typed;
    typed.kind = ItemKind::CreditCard;
    typed.extras = {{"number", base::SecretString("4111111111111111")}};
    scope.set(home::pending_typed_item_prefill_provider, std::optional(typed));
    scope.set(home::pending_custom_item_prefill_provider,
              std::optional(services::build_custom_item_prefill("型号：AX3000\n序列号：SN-12")));
    scope.set(home::pending_smart_paste_project_prefill_provider,
              services::parse_dot_env("API_URL=https://x.example\nAPI_TOKEN=abc"));
  }
  bool account() { return scope.read(home::pending_smart_paste_prefill_provider).has_value(); }
  bool typed() { return scope.read(home::pending_typed_item_prefill_provider).has_value(); }
  bool custom() { return scope.read(home::pending_custom_item_prefill_provider).has_value(); }
  bool project() { return scope.read(home::pending_smart_paste_project_prefill_provider).has_value(); }
  app_core::state::Scope scope;
};

TEST(SmartPastePending, TheEditorTakesTheSlotsOfItsKindAndLeavesTheOthers) {
  Slots pending;
  pending.fill();
  auto login = ItemEditModel::for_new(ItemKind::Login, 0);
  const auto taken = home::take_pending_prefills(pending.scope, ItemKind::Login, login.form(), nullptr);
  EXPECT_TRUE(taken.account);
  EXPECT_FALSE(taken.typed);  // a card's prefill waits for a card
  EXPECT_FALSE(taken.custom);
  EXPECT_FALSE(taken.project);
  EXPECT_EQ(taken.url_missing, std::optional<bool>(true));
  EXPECT_EQ(login.form().username, "ann");
  // Taking reads; the editor clears what it took after its first frame.
  EXPECT_TRUE(pending.account());
  home::clear_taken_prefills(pending.scope, taken);
  EXPECT_FALSE(pending.account());
  EXPECT_TRUE(pending.typed());
  EXPECT_TRUE(pending.custom());
  EXPECT_TRUE(pending.project());
  EXPECT_EQ(home::taken_prefill_toasts(AppLocalizations::en(), taken),
            std::vector<std::string>{"Filled in automatically — review, then save"});

  auto card = ItemEditModel::for_new(ItemKind::CreditCard, 0);
  const auto card_taken = home::take_pending_prefills(pending.scope, ItemKind::CreditCard, card.form(), nullptr);
  EXPECT_TRUE(card_taken.typed);
  EXPECT_EQ(extra_of(card.form(), "number"), "4111111111111111");

  vault_ui::vault::ProjectEditorController project(vault_ui::vault::ProjectEditorController::default_project_data());
  auto project_model = ItemEditModel::for_new(ItemKind::Project, 0);
  const auto project_taken =
      home::take_pending_prefills(pending.scope, ItemKind::Project, project_model.form(), &project);
  EXPECT_TRUE(project_taken.project);
  EXPECT_EQ(project_taken.project_variables, 2);
  EXPECT_EQ(home::taken_prefill_toasts(AppLocalizations::zh(), project_taken),
            std::vector<std::string>{"已识别 2 个变量，放在「所有环境共用」；要分环境请在上面切换环境后填"});

  // An empty custom prefill is ignored and stays.
  pending.scope.set(home::pending_custom_item_prefill_provider, std::optional(services::CustomItemPrefill{}));
  auto custom = ItemEditModel::for_new(ItemKind::CustomItem, 0);
  EXPECT_FALSE(home::take_pending_prefills(pending.scope, ItemKind::CustomItem, custom.form(), nullptr).any());
}

TEST(SmartPastePending, LockingTheVaultEmptiesEverySlot) {
  Slots pending;
  pending.scope.set(app_core::services::is_unlocked_provider, true);
  const auto watch = home::clear_pending_prefills_on_lock(pending.scope);
  pending.fill();
  pending.scope.set(app_core::services::is_unlocked_provider, true);  // no change: kept
  EXPECT_TRUE(pending.account());
  pending.scope.set(app_core::services::is_unlocked_provider, false);
  EXPECT_FALSE(pending.account());
  EXPECT_FALSE(pending.typed());
  EXPECT_FALSE(pending.custom());
  EXPECT_FALSE(pending.project());
}

}  // namespace smart_paste_flow_test
