/*
 * Pins down how a vault item's fields turn into display rows: which rows appear, in what order,
 * under which identity, and which are secret, open a URL or lead to a history. The first group
 * sends whole items through item_field_rows and looks rows up by identity; the passkey group calls
 * passkey_rows directly and reads its rows by index. The rules for code grouping, refresh delays,
 * strength bands, algorithm names and lock texts are called with plain values. The tests work on
 * data alone and create no widgets.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/detail/field_rows.hpp"
#include "vault_ui/vault/detail/passkey_rows.hpp"

namespace field_rows_test {

namespace detail = vault_ui::vault::detail;
namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using design_system::SecureFieldMask;
using detail::FieldRowKind;
using models::CustomFieldType;
using models::ItemKind;
using models::VaultItem;

const AppLocalizations& en = AppLocalizations::en();

// A login filled so that built-in, URL, code and custom rows all have something to show. Version
// is the one thing that varies, because history depends on it: at version 1 no row has a history
// target, from version 2 on some do.
VaultItem login(std::int64_t version) {
  VaultItem item;
  item.id = "i1";
  item.kind = ItemKind::Login;
  item.title = "Mail";
  item.username = "ann";
  item.password = base::SecretString("hunter2!");
  item.totp = base::SecretString("JBFHX9CSUMMI2IFV");
  // The blank entry gets no row but still holds its position. The first URL is plain
  // "detailFieldUrl" and the third, at index 2, becomes "detailFieldUrl:2".
  item.urls = {"https://mail.example", " ", "mail2.example"};
  // The last number of each field is its sort position; rows follow it and not the order of
  // storage, as the repeated PIN labels further down show.
  item.custom_fields = {{"Recovery", CustomFieldType::Concealed, base::SecretString("r-code"), 0},
                        {"Site", CustomFieldType::Url, base::SecretString("https://x.example"), 1}};
  item.version = version;
  return item;
}

// Keeps the order of the rows, so a single comparison catches a missing, an extra and a misplaced
// row at once.
std::vector<std::string> identities(const std::vector<detail::FieldRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.identity);
  return out;
}

// Points into the caller's vector, so keep that vector in a named variable while the result is in
// use. Null means that no row has this identity.
const detail::FieldRow* row_named(const std::vector<detail::FieldRow>& rows, std::string_view identity) {
  for (const auto& row : rows)
    if (row.identity == identity) return &row;
  return nullptr;
}

TEST(FieldRows, RowsComeInTableOrderWithStableIdentities) {
  const auto rows = detail::item_field_rows(en, login(2));
  EXPECT_EQ(identities(rows),
            (std::vector<std::string>{"detailFieldUsername", "detailFieldPassword", "totp", "detailFieldUrl",
                                      "detailFieldUrl:2", "custom:Recovery", "custom:Site"}));
  const auto* password = row_named(rows, "detailFieldPassword");
  EXPECT_TRUE(password->secret && password->monospace && password->strength_badge);
  // Being secret and having a mask are separate settings: the password is secret and still has
  // mask none.
  EXPECT_EQ(password->mask, SecureFieldMask::none);
  EXPECT_EQ(row_named(rows, "totp")->kind, FieldRowKind::totp);
  EXPECT_EQ(row_named(rows, "totp")->label, "One-Time Password");
  EXPECT_TRUE(row_named(rows, "detailFieldUrl:2")->opens_url);
  EXPECT_TRUE(row_named(rows, "custom:Site")->opens_url);
  EXPECT_TRUE(row_named(rows, "custom:Recovery")->secret);
}

TEST(FieldRows, HistoryOnlyFromVersionTwoAndNeverOnCodesOrFurtherWebsites) {
  for (const auto& row : detail::item_field_rows(en, login(1))) EXPECT_FALSE(row.history) << row.identity;
  const auto rows = detail::item_field_rows(en, login(2));
  for (const auto& row : rows) {
    // Both exceptions would otherwise look like rows with a past: the one-time code, and a website
    // after the first. The website at index 0 and the custom fields do get a target.
    const bool expected = row.identity != "totp" && row.identity != "detailFieldUrl:2";
    EXPECT_EQ(row.history.has_value(), expected) << row.identity;
  }
  // A built-in row's history key is not its identity: "detailFieldPassword" looks under "password"
  // and "detailFieldUrl" under "url", while a custom field uses its identity unchanged. Of the two
  // flags, the last is true for the two secret rows here and false for the URL.
  EXPECT_EQ(row_named(rows, "detailFieldPassword")->history, (detail::FieldHistoryTarget{"password", true, true}));
  EXPECT_EQ(row_named(rows, "detailFieldUrl")->history, (detail::FieldHistoryTarget{"url", false, false}));
  EXPECT_EQ(row_named(rows, "custom:Recovery")->history, (detail::FieldHistoryTarget{"custom:Recovery", false, true}));
}

TEST(FieldRows, BlankFirstUrlLeavesLaterOnesKeyedByPosition) {
  VaultItem item = login(2);
  // With index 0 blank, the second URL must not move up into its place. It stays
  // "detailFieldUrl:1" and so has no history target, although the item is at version 2.
  item.urls = {"  ", "https://second.example"};
  const auto rows = detail::item_field_rows(en, item);
  EXPECT_EQ(row_named(rows, "detailFieldUrl"), nullptr);
  ASSERT_NE(row_named(rows, "detailFieldUrl:1"), nullptr);
  EXPECT_FALSE(row_named(rows, "detailFieldUrl:1")->history);
}

TEST(FieldRows, OtpauthTextIsALiveCodeUnderItsLabel) {
  VaultItem item = login(2);
  // The type is plain Text and the value starts with two spaces, so the live code has to be
  // recognised from the value itself, past the leading blanks. The field's own label stays, and
  // the history a version 2 custom field would have is dropped.
  item.custom_fields = {{"Backup 2FA", CustomFieldType::Text, base::SecretString("  otpauth://totp/x?secret=AB"), 0}};
  const auto rows = detail::item_field_rows(en, item);
  const auto* row = row_named(rows, "custom:Backup 2FA");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->kind, FieldRowKind::totp);
  EXPECT_EQ(row->label, "Backup 2FA");
  EXPECT_FALSE(row->history);
}

TEST(FieldRows, PasskeyFieldsHiddenOnPasskeysOnly) {
  VaultItem item;
  item.kind = ItemKind::CustomItem;
  // Without the tag, a field with a passkey name is an ordinary custom field and is listed as
  // such.
  item.custom_fields = {{"passkey_rp_id", CustomFieldType::Text, base::SecretString("example.com"), 0},
                        {"Note", CustomFieldType::Text, base::SecretString("kept"), 1}};
  EXPECT_EQ(identities(detail::item_field_rows(en, item)),
            (std::vector<std::string>{"custom:passkey_rp_id", "custom:Note"}));
  // The tag is the only change to the item. The passkey field now gives way to a single "passkey"
  // row, while the unrelated note stays.
  item.tags = {"passkey"};
  EXPECT_EQ(identities(detail::item_field_rows(en, item)), (std::vector<std::string>{"passkey", "custom:Note"}));
}

TEST(FieldRows, RepeatedCustomLabelsGetTheirOwnKeys) {
  VaultItem item = login(3);
  // Sorted by position the values run "0", "1", blank, "3", and the suffixes are counted along
  // that order. So "0" gets the plain key although it is stored second, and "1" becomes "#2".
  item.custom_fields = {{"PIN", CustomFieldType::Text, base::SecretString("1"), 2},
                        {"PIN", CustomFieldType::Text, base::SecretString("0"), 1},
                        {"PIN", CustomFieldType::Text, base::SecretString(" "), 3},
                        {"PIN", CustomFieldType::Text, base::SecretString("3"), 4}};
  const auto rows = detail::item_field_rows(en, item);
  EXPECT_EQ(row_named(rows, "custom:PIN")->value.view(), "0");
  EXPECT_EQ(row_named(rows, "custom:PIN#2")->value.view(), "1");
  EXPECT_EQ(row_named(rows, "custom:PIN#3"), nullptr);  // blank, but it keeps its place in the count
  // The history key carries the suffix too; without it, fields with the same label would share one
  // history.
  EXPECT_EQ(row_named(rows, "custom:PIN#4")->history->key, "custom:PIN#4");
}

TEST(FieldRows, KindFieldsCarryTheirMaskAndExtraKey) {
  VaultItem item;
  item.kind = ItemKind::CreditCard;
  item.version = 2;
  item.extra = {{"number", base::SecretString("4111111111111111")}, {"cvv", base::SecretString("123")}};
  const auto rows = detail::item_field_rows(en, item);
  const auto* number = row_named(rows, "extra:number");
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->monospace);
  // Ties the two settings together without fixing which mask the number has. This holds for the
  // card number, not for rows in general: the login password is secret without a mask.
  EXPECT_EQ(number->secret, number->mask != SecureFieldMask::none);
  ASSERT_TRUE(number->history);
  EXPECT_EQ(number->history->key, "extra:number");
  ASSERT_NE(row_named(rows, "extra:cvv"), nullptr);
  EXPECT_TRUE(row_named(rows, "extra:cvv")->secret);
}

TEST(TotpRules, CodesGroupAndRefreshWithinBounds) {
  // Six digits split three and three, eight split four and four; a length of seven is left
  // ungrouped.
  EXPECT_EQ(detail::format_totp_code("123456"), "123 456");
  EXPECT_EQ(detail::format_totp_code("12345678"), "1234 5678");
  EXPECT_EQ(detail::format_totp_code("1234567"), "1234567");
  // The delay is held between 1 and 60 seconds. Zero seconds left must still wait one second, or
  // the refresh would fire again at once.
  EXPECT_EQ(detail::totp_refresh_delay(0), std::chrono::seconds(1));
  EXPECT_EQ(detail::totp_refresh_delay(17), std::chrono::seconds(17));
  EXPECT_EQ(detail::totp_refresh_delay(90), std::chrono::seconds(60));
  EXPECT_DOUBLE_EQ(detail::totp_ring_fraction(15, 30), 0.5);
  // 45 of 30 seconds would be 1.5 and is held to a full ring. A period of 0 gives an empty ring
  // instead of a division by zero.
  EXPECT_DOUBLE_EQ(detail::totp_ring_fraction(45, 30), 1.0);
  EXPECT_DOUBLE_EQ(detail::totp_ring_fraction(5, 0), 0.0);
}

TEST(TotpRules, StrengthBandsClampTheScore) {
  // A score outside the bands takes the label at the nearer end: -1 reads as the lowest and 9 as
  // the highest.
  EXPECT_EQ(detail::strength_band_label(en, -1), "Very weak");
  EXPECT_EQ(detail::strength_band_label(en, 2), "Fair");
  EXPECT_EQ(detail::strength_band_label(en, 9), "Very strong");
  EXPECT_EQ(detail::strength_band_label(AppLocalizations::zh(), 3), "强");
}

}  // namespace field_rows_test

namespace passkey_rows_test {

namespace detail = vault_ui::vault::detail;
namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using design_system::SecureFieldMask;

// Meets both conditions of a passkey, the custom kind and the tag, so a test has to supply nothing
// but the fields.
models::VaultItem passkey(std::vector<models::CustomField> fields) {
  models::VaultItem item;
  item.id = "pk";
  item.kind = models::ItemKind::CustomItem;
  item.tags = {"passkey"};
  item.custom_fields = std::move(fields);
  return item;
}

TEST(PasskeyRows, MissingAttributesReadDashAndTheHandleOnlyWhenPresent) {
  const auto rows = detail::passkey_rows(AppLocalizations::en(), passkey({}));
  // Three rows stand even when nothing is stored; a fourth, for the user handle, is added only
  // when there is one.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "Relying party (RP)");
  EXPECT_EQ(rows[0].value.view(), "—");
  // The copy label is shorter than the row's label, and it is set although the value is just a
  // dash. Its presence therefore says nothing about whether a value exists.
  EXPECT_EQ(rows[0].copy_label, "Relying party");
  EXPECT_EQ(rows[1].value.view(), "—");
  EXPECT_FALSE(rows[1].copy_label);
  EXPECT_EQ(rows[2].mask, SecureFieldMask::first_and_last);
  EXPECT_TRUE(rows[2].monospace);
  EXPECT_EQ(rows[2].copy_label, "Credential ID");
}

TEST(PasskeyRows, ExtraValuesComeBeforeCustomFieldsAndTheHandleIsNotCopyable) {
  // The relying party is stored here and again in the extra values below, with different contents,
  // so the result shows which source wins. The credential ID is present but empty.
  auto item = passkey({{"passkey_rp_id", models::CustomFieldType::Text, base::SecretString("custom.example"), 0},
                       {"passkey_user_handle", models::CustomFieldType::Text, base::SecretString("dXNlcg"), 1},
                       {"passkey_credential_id", models::CustomFieldType::Text, base::SecretString(""), 2}});
  item.extra = {{"passkey_rp_id", base::SecretString("extra.example")}};
  const auto rows = detail::passkey_rows(AppLocalizations::en(), item);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].value.view(), "extra.example");
  EXPECT_EQ(rows[2].value.view(), "—");  // empty counts as absent
  EXPECT_EQ(rows[3].label, "User handle");
  EXPECT_EQ(rows[3].value.view(), "dXNlcg");
  EXPECT_FALSE(rows[3].copy_label);
}

TEST(PasskeyRows, AlgorithmNames) {
  struct Case {
    // No value stands for an attribute that was not stored, which reads as a dash. A number
    // without a known name is shown just as it was stored.
    std::optional<std::string_view> stored;
    const char* shown;
  };
  for (const auto& [stored, shown] : std::vector<Case>{
           {"-7", "ES256(ECDSA P-256)"}, {"-8", "EdDSA(Ed25519)"}, {std::nullopt, "—"}, {"-257", "-257"}}) {
    EXPECT_EQ(detail::passkey_algorithm_text(stored), shown);
  }
}

TEST(PasskeyRows, LockTextsNameThisDevicesCheck) {
  using vault_ui::auth::BiometricMethod;
  const auto en = detail::passkey_lock_texts(AppLocalizations::en(), BiometricMethod::Fingerprint);
  EXPECT_EQ(en.title, "Passkey details are protected");
  EXPECT_EQ(en.line, "Verify with Fingerprint to see the relying party and credential details");
  EXPECT_EQ(en.button, "View with Fingerprint");
  const auto system = detail::passkey_lock_texts(AppLocalizations::en(), BiometricMethod::SystemAuthentication);
  EXPECT_EQ(system.button, "View with System authentication");
  const auto zh = detail::passkey_lock_texts(AppLocalizations::zh(), BiometricMethod::Fingerprint);
  EXPECT_EQ(zh.button, "用指纹查看");
  EXPECT_EQ(zh.verifying, "验证中…");
  // The sentence has to follow the method passed in, so a fixed sensor name must not appear in
  // either language.
  for (const auto& texts : {en, system, zh}) EXPECT_EQ(texts.line.find("Touch ID"), std::string::npos);
}

}  // namespace passkey_rows_test
