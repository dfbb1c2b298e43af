// Text forms of the UI's enumerations and of the item body: names as the UI
// shows them, and never a secret.
#include <gtest/gtest.h>

#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace text_forms_test {

namespace bridge = apps::orbalen::bridge;

TEST(TextForms, EnumerationsPrintTypeDotValue) {
  EXPECT_EQ(bridge::to_string(bridge::UrlMatchModeDto::base_domain), "UrlMatchModeDto.baseDomain");
  EXPECT_EQ(bridge::to_string(bridge::UrlMatchModeDto::never), "UrlMatchModeDto.never");
  EXPECT_EQ(bridge::to_string(bridge::AnchorUnitDto::half_year), "AnchorUnitDto.halfYear");
  EXPECT_EQ(bridge::to_string(bridge::ReminderKindDto::recurring), "ReminderKindDto.recurring");
}

TEST(TextForms, TheBodyNamesItsVariantAndFields) {
  bridge::ItemBodyDto_CustomItem custom;
  custom.notes = "groceries";
  EXPECT_EQ(bridge::to_string(bridge::ItemBodyDto(custom)), "ItemBodyDto.customItem(notes: groceries)");
}

TEST(TextForms, SecretsNeverAppear) {
  bridge::ItemBodyDto_Login login;
  login.username = "alice";
  login.password = base::SecretString("hunter2");
  login.urls.push_back({"https://a.example", bridge::UrlMatchModeDto::host});
  const std::string text = bridge::to_string(bridge::ItemBodyDto(login));
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(text.find("username: alice"), std::string::npos) << text;
  EXPECT_NE(text.find("password: <secret>"), std::string::npos) << text;
  EXPECT_NE(text.find("matchMode: UrlMatchModeDto.host"), std::string::npos) << text;
}

}  // namespace text_forms_test
