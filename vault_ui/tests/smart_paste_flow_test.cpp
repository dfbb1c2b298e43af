#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "generated/vault_ui/l10n/app_localizations.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/smart_paste_flow.hpp"

namespace smart_paste_flow_test {

using app_core::models::ItemKind;
using vault_ui::l10n::AppLocalizations;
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
