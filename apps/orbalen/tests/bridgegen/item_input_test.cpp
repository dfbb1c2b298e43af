// An edit saves back what the item had: its security flags and the match
// mode of every login address, not defaults.
#include "apps/orbalen/bridge/item_input.hpp"

#include <gtest/gtest.h>

#include "generated/apps/orbalen/bridge/generated/arguments.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace item_input_test {

namespace bridge = apps::orbalen::bridge;
using bridgegen_test::written;
using safecore::bridge::Writer;

bridge::ItemDetail bank_login() {
  bridge::ItemDetail detail;
  detail.summary.title = "Bank";
  detail.summary.subtitle = "alice";
  detail.summary.favorite = true;
  detail.summary.tags = {"money"};
  detail.security.require_reauth = true;
  detail.security.block_clipboard = true;
  detail.security.disable_autofill = true;
  detail.security.local_only = true;
  bridge::ItemBodyDto_Login login;
  login.username = "alice";
  login.password = base::SecretString("s3cret-passphrase");
  login.urls = {{"https://bank.example", bridge::UrlMatchModeDto::exact},
                {"https://old.bank.example", bridge::UrlMatchModeDto::never}};
  detail.body = login;
  detail.custom_fields = {{"PIN", base::SecretString("1234"), "concealed", 0}};
  return detail;
}

TEST(ItemInputFromDetail, KeepsFlagsMatchModesAndContent) {
  const bridge::ItemDetail detail = bank_login();
  const bridge::ItemInput input = bridge::item_input_from(detail);
  EXPECT_EQ(input.security, detail.security);
  EXPECT_EQ(input.body, detail.body);
  EXPECT_EQ(input.title, "Bank");
  EXPECT_EQ(input.subtitle, std::optional<std::string>("alice"));
  EXPECT_TRUE(input.favorite);
  EXPECT_EQ(input.tags, detail.summary.tags);
  EXPECT_EQ(input.custom_fields, detail.custom_fields);
}

TEST(ItemInputFromDetail, AnEditChangesOnlyWhatTheUserChanged) {
  const bridge::ItemDetail detail = bank_login();
  bridge::ItemInput edited = bridge::item_input_from(detail);
  edited.title = "My bank";

  bridge::ItemInput expected = bridge::item_input_from(detail);
  expected.title = "My bank";
  EXPECT_EQ(written([&](Writer& w) {
              apps::orbalen::bridge::generated::arguments::update_item(w, "id", 7, edited, std::nullopt);
            }),
            written([&](Writer& w) {
              apps::orbalen::bridge::generated::arguments::update_item(w, "id", 7, expected, std::nullopt);
            }));
  const auto* login = edited.body.get_if<bridge::ItemBodyDto_Login>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->urls[1].match_mode, bridge::UrlMatchModeDto::never);
  EXPECT_TRUE(edited.security.disable_autofill);
}

}  // namespace item_input_test
