// Conversions between the core's item records and the UI's items: every
// kind's body survives a read and a save, the tables of kind texts,
// aliases, orders, subtitles and dates, and what a save must never lose or
// wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/item_derived.hpp"
#include "apps/orbalen/tests/item_bodies_fixture.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace item_convert_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace calendar = models::local_calendar;
using namespace apps::orbalen::services;
using base::SecretString;
using models::ItemKind;

bridge::ItemDetail detail_with(bridge::ItemBodyDto body, std::string kind) {
  bridge::ItemDetail detail;
  detail.summary.id = "item-1";
  detail.summary.kind = std::move(kind);
  detail.summary.title = "Title";
  detail.summary.updated_at = 1'700'000'000'000;
  detail.summary.created_at = 1'600'000'000'000;
  detail.summary.version = 3;
  detail.body = std::move(body);
  return detail;
}

TEST(ItemConvert, EveryKindsBodyComesBackFromADetailReadAndSaved) {
  const auto bodies = item_bodies_fixture::full_bodies();
  ASSERT_EQ(bodies.size(), models::item_kind_count);
  for (std::size_t kind = 0; kind < bodies.size(); ++kind) {
    const auto text = std::string(models::item_kind_core_texts[kind]);
    auto detail = detail_with(bodies[kind], text);
    detail.custom_fields = {{"Extra note", SecretString("v"), "multiline", 4}};
    const auto item = detail_to_item(detail);
    EXPECT_EQ(static_cast<std::size_t>(item.kind), kind) << text;
    const auto input = item_to_input(item);
    EXPECT_EQ(input.body, bodies[kind]) << text << ": " << bridge::to_string(input.body);
    EXPECT_EQ(input.body.tag(), static_cast<std::int32_t>(kind));
    ASSERT_FALSE(input.custom_fields.empty()) << text;
    EXPECT_EQ(input.custom_fields.back(), detail.custom_fields.back()) << text;
  }
}

TEST(ItemConvert, KindTextsAreComparedExactly) {
  for (std::size_t kind = 0; kind < models::item_kind_count; ++kind)
    EXPECT_EQ(static_cast<std::size_t>(kind_from_string(models::item_kind_core_texts[kind])), kind);
  for (const char* other : {"custom_item", "", "Login", "LOGIN", "passkey"})
    EXPECT_EQ(kind_from_string(other), ItemKind::CustomItem) << other;
}

TEST(ItemConvert, ASummaryCarriesItsVaultTwoFactorHintAndReportFlags) {
  bridge::ItemSummary summary;
  summary.id = "a";
  summary.kind = "login";
  summary.updated_at = 500;
  summary.created_at = 0;
  summary.vault_id = "v_2";
  summary.supports_two_factor = true;
  summary.reminder_lead_days = 7;
  app_core::services::WatchtowerFlagSets sets;
  sets.pwned = {"a"};
  sets.weak = {"b"};
  const auto item = summary_to_item(summary, sets);
  EXPECT_EQ(item.created_at, 500);  // unknown creation time: the update time
  EXPECT_EQ(item.vault_id, "v_2");
  EXPECT_TRUE(item.two_factor_supported);
  EXPECT_TRUE(item.flags.pwned);
  EXPECT_FALSE(item.flags.weak);
  EXPECT_EQ(item.reminder_lead_days, 7);
  EXPECT_FALSE(item.password.has_value());
  EXPECT_TRUE(item.extra.empty());
}

TEST(ItemConvert, ADetailHasNoVaultNoHintAndNoFlags) {
  auto detail = detail_with(bridge::ItemBodyDto_Login{}, "login");
  detail.summary.vault_id = "v_2";
  detail.summary.supports_two_factor = true;
  const auto item = detail_to_item(detail);
  EXPECT_FALSE(item.vault_id.has_value());
  EXPECT_FALSE(item.two_factor_supported);
  EXPECT_EQ(item.flags, models::SecurityFlags{});
}

TEST(ItemConvert, AnOlderLabelFillsAnEmptyBodyFieldAndIsDroppedOtherwise) {
  auto empty_bank = detail_with(bridge::ItemBodyDto_BankAccount{}, "bank_account");
  empty_bank.custom_fields = {{"bank_name", SecretString("From field"), "text", 0}};
  const auto filled = detail_to_item(empty_bank);
  ASSERT_NE(models::find_extra(filled.extra, "bank"), nullptr);
  EXPECT_EQ(models::find_extra(filled.extra, "bank")->view(), "From field");
  EXPECT_TRUE(filled.custom_fields.empty());

  bridge::ItemBodyDto_BankAccount named{};
  named.bank = "Body bank";
  auto with_bank = detail_with(named, "bank_account");
  with_bank.custom_fields = empty_bank.custom_fields;
  const auto kept = detail_to_item(with_bank);
  EXPECT_EQ(models::find_extra(kept.extra, "bank")->view(), "Body bank");
  EXPECT_TRUE(kept.custom_fields.empty());
}

TEST(ItemConvert, HiddenLegacyKeysOfACustomItemStayInExtraAndGoBackFirst) {
  auto detail = detail_with(bridge::ItemBodyDto_CustomItem{}, "custom_item");
  detail.custom_fields = {{"Visible", SecretString("v"), "text", 0},
                          {"iban", SecretString("DE01"), "text", 3},
                          {"iban", SecretString("DE02"), "text", 4},  // a later record wins
                          {"iban", SecretString("secret"), "password", 5},
                          {"odd", SecretString("x"), "no-such-type", 6}};
  const auto item = detail_to_item(detail);
  ASSERT_NE(models::find_extra(item.extra, "iban"), nullptr);
  EXPECT_EQ(models::find_extra(item.extra, "iban")->view(), "DE02");
  ASSERT_EQ(item.custom_fields.size(), 3u);
  EXPECT_EQ(item.custom_fields[1].type, models::CustomFieldType::Password);
  EXPECT_EQ(item.custom_fields[2].type, models::CustomFieldType::Text);

  const auto input = item_to_input(item);
  ASSERT_EQ(input.custom_fields.size(), 4u);
  EXPECT_EQ(input.custom_fields[0], (bridge::CustomFieldDto{"iban", SecretString("DE02"), "text", 0}));
  EXPECT_EQ(input.custom_fields[1].label, "Visible");
  EXPECT_EQ(input.custom_fields[1].order, 1000u);  // order 0 is renumbered
  EXPECT_EQ(input.custom_fields[2].field_type, "password");
  EXPECT_EQ(input.custom_fields[3].field_type, "text");
}

TEST(ItemConvert, OrdersBelowOneAreRenumberedFromAThousand) {
  models::VaultItem item;
  item.kind = ItemKind::Login;
  item.custom_fields = {{"a", models::CustomFieldType::Text, SecretString("1"), 0},
                        {"b", models::CustomFieldType::Url, SecretString("2"), 5},
                        {"c", models::CustomFieldType::Email, SecretString("3"), -2}};
  const auto fields = item_to_input(item).custom_fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].order, 1000u);
  EXPECT_EQ(fields[1].order, 5u);
  EXPECT_EQ(fields[2].order, 1001u);
}

models::VaultItem item_of(ItemKind kind, models::ExtraFields extra = {}) {
  models::VaultItem item;
  item.kind = kind;
  item.title = "Title";
  item.extra = std::move(extra);
  return item;
}

TEST(ItemConvert, EverySaveSendsTheAutomaticSubtitle) {
  struct Case {
    const char* name;
    models::VaultItem item;
    std::optional<std::string> subtitle;
  };
  auto with_user = [](models::VaultItem item, std::optional<std::string> user, std::optional<std::string> host) {
    item.username = std::move(user);
    item.host = std::move(host);
    return item;
  };
  auto passkey = item_of(ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  passkey.subtitle = "kept";
  const std::vector<Case> cases = {
      {"login user", with_user(item_of(ItemKind::Login), "ann", "a.example"), "ann"},
      {"login host", with_user(item_of(ItemKind::Login), std::nullopt, "a.example"), "a.example"},
      {"email", with_user(item_of(ItemKind::EmailAccount), "ann@x", std::nullopt), "ann@x"},
      {"password", with_user(item_of(ItemKind::Password), "ann", "h"), "h"},
      {"card 16", item_of(ItemKind::CreditCard, {{"number", SecretString("4111111111114242")}}),
       "\u2022\u2022\u2022\u20224242"},
      {"card 3", item_of(ItemKind::CreditCard, {{"number", SecretString("123")}}), std::nullopt},
      {"wifi", item_of(ItemKind::Wifi, {{"ssid", SecretString("home")}}), "home"},
      {"token service",
       item_of(ItemKind::ApiToken, {{"service", SecretString(" svc ")}, {"key_id", SecretString("k")}}), "svc"},
      {"token key", item_of(ItemKind::ApiToken, {{"service", SecretString("  ")}, {"key_id", SecretString(" k ")}}),
       "k"},
      {"token none", item_of(ItemKind::ApiToken), std::nullopt},
      {"database host", with_user(item_of(ItemKind::Database, {{"host", SecretString("db")}}), "root", {}), "db"},
      {"server user", with_user(item_of(ItemKind::Server), "root", "h"), "root"},
      {"ssh", item_of(ItemKind::SshKey, {{"fingerprint", SecretString("SHA256:x")}}), "SHA256:x"},
      {"passkey", passkey, "kept"},
      {"note", item_of(ItemKind::SecureNote), std::nullopt},
      {"bank", item_of(ItemKind::BankAccount, {{"bank", SecretString("B")}}), std::nullopt},
      {"project", item_of(ItemKind::Project), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(auto_subtitle(c.item), c.subtitle) << c.name;
}

TEST(ItemConvert, ApiTokenScopesReadJoinedAndWriteBackTrimmed) {
  const auto item = detail_to_item(
      detail_with(bridge::ItemBodyDto_ApiToken{"s", SecretString("t"), {}, {}, {"a", "b"}, {}, {}}, "api_token"));
  EXPECT_EQ(models::find_extra(item.extra, "scopes")->view(), "a, b");
  auto messy = item_of(ItemKind::ApiToken, {{"scopes", SecretString(" , read ,, write , ")}});
  const auto input = item_to_input(messy);
  const auto* body = input.body.get_if<bridge::ItemBodyDto_ApiToken>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->scopes, (std::vector<std::string>{"read", "write"}));
}

TEST(ItemConvert, ASaveKeepsThePolicySwitchesAndANewItemSendsThemOff) {
  auto detail = detail_with(bridge::ItemBodyDto_Login{}, "login");
  detail.security = {true, true, true, true};
  EXPECT_EQ(item_to_input(detail_to_item(detail)).security, detail.security);
  detail.security = {false, true, false, true};
  EXPECT_EQ(item_to_input(detail_to_item(detail)).security, detail.security);
  EXPECT_EQ(item_to_input(item_of(ItemKind::Login)).security, bridge::SecurityDto{});
}

TEST(ItemConvert, AddressesKeepTheirMatchModeAndANewOneMatchesTheBaseDomain) {
  using bridge::UrlMatchModeDto;
  bridge::ItemBodyDto_Login login{};
  login.urls = {{"https://a", UrlMatchModeDto::exact},
                {"https://b", UrlMatchModeDto::host},
                {"https://c", UrlMatchModeDto::never},
                {"https://d", UrlMatchModeDto::base_domain}};
  auto item = detail_to_item(detail_with(login, "login"));
  item.urls.push_back("https://new");
  const auto input = item_to_input(item);
  const auto* body = input.body.get_if<bridge::ItemBodyDto_Login>();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->urls.size(), 5u);
  for (std::size_t at = 0; at < 4; ++at) EXPECT_EQ(body->urls[at], login.urls[at]);
  EXPECT_EQ(body->urls[4].match_mode, UrlMatchModeDto::base_domain);
}

TEST(ItemConvert, NumbersThatDoNotFitTheirFieldAreSentAsNone) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  };
  for (const Case& c : std::vector<Case>{{"5432", 5432},
                                         {"65535", 65535},
                                         {"65536", std::nullopt},
                                         {"70000", std::nullopt},
                                         {"8080x", std::nullopt},
                                         {"-1", std::nullopt},
                                         {"", std::nullopt}}) {
    const auto database = item_to_input(item_of(ItemKind::Database, {{"port", SecretString(c.text)}}));
    EXPECT_EQ(database.body.get_if<bridge::ItemBodyDto_Database>()->port, c.port) << c.text;
    const auto email = item_to_input(
        item_of(ItemKind::EmailAccount, {{"imap_port", SecretString(c.text)}, {"smtp_port", SecretString(c.text)}}));
    EXPECT_EQ(email.body.get_if<bridge::ItemBodyDto_EmailAccount>()->imap_port, c.port) << c.text;
    EXPECT_EQ(email.body.get_if<bridge::ItemBodyDto_EmailAccount>()->smtp_port, c.port) << c.text;
  }
  const auto card = [](const char* month, const char* year) {
    return *item_to_input(item_of(ItemKind::CreditCard,
                                  {{"expiry_month", SecretString(month)}, {"expiry_year", SecretString(year)}}))
                .body.get_if<bridge::ItemBodyDto_CreditCard>();
  };
  EXPECT_EQ(card("12", "2031").expiry_month, 12);
  EXPECT_EQ(card("256", "65536").expiry_month, std::nullopt);
  EXPECT_EQ(card("256", "65536").expiry_year, std::nullopt);
  EXPECT_EQ(card("1", "65535").expiry_year, 65535);
  const auto points = [](const char* text) {
    return item_to_input(item_of(ItemKind::RewardProgram, {{"points", SecretString(text)}}))
        .body.get_if<bridge::ItemBodyDto_RewardProgram>()
        ->points;
  };
  EXPECT_EQ(points("18446744073709551615"), 18'446'744'073'709'551'615ULL);
  EXPECT_EQ(points("18446744073709551616"), std::nullopt);
  EXPECT_EQ(points("12 miles"), std::nullopt);
}

TEST(ItemConvert, BodiesFallBackToTheItemWhereTheirFieldsAreMissing) {
  // A Wi-Fi item whose network name was left empty keeps it empty.
  const auto wifi = item_to_input(item_of(ItemKind::Wifi));
  EXPECT_EQ(wifi.body.get_if<bridge::ItemBodyDto_Wifi>()->ssid, "");
  EXPECT_EQ(wifi.title, "Title");
  const auto project = item_to_input(item_of(ItemKind::Project));
  const auto* body = project.body.get_if<bridge::ItemBodyDto_Project>();
  EXPECT_FALSE(body->repo.has_value());
  EXPECT_TRUE(body->environments.empty());
  EXPECT_TRUE(body->variables.empty());
  auto identity = item_of(ItemKind::Identity);
  identity.notes = "never sent";
  EXPECT_EQ(item_to_input(identity).body, bridge::ItemBodyDto(bridge::ItemBodyDto_Identity{}));
  EXPECT_FALSE(detail_to_item(detail_with(bridge::ItemBodyDto_Identity{}, "identity")).notes.has_value());
}

TEST(ItemConvert, RemindersRoundTripFieldByField) {
  bridge::ReminderDto dto{
      bridge::ReminderKindDto::recurring,
      1000,
      30,
      7,
      500,
      "renew",
      bridge::ReminderAnchorDto{bridge::AnchorUnitDto::quarter, 3, 2, 15, {1, 5}, {10, 20}, -300, 9000}};
  const auto reminder = reminder_from_dto(dto);
  ASSERT_TRUE(reminder.has_value());
  EXPECT_EQ(reminder->kind, models::ReminderKind::Recurring);
  EXPECT_EQ(reminder->anchor->unit, models::ReminderAnchorUnit::Quarter);
  EXPECT_EQ(reminder->anchor->days, (std::vector<int>{10, 20}));
  EXPECT_EQ(reminder_to_dto(*reminder), dto);
  EXPECT_FALSE(reminder_from_dto(std::nullopt).has_value());
}

std::int64_t end_of(int year, int month, int day) { return calendar::local_midnight({year, month, day + 1}) - 1; }

TEST(ItemDerivedFacts, DateTextsAtTheirBoundaries) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::int64_t> expires;
  };
  const std::vector<Case> cases = {
      {"2025-12-31", end_of(2025, 12, 31)}, {"2025/1/5", end_of(2025, 1, 5)},
      {"2025.01.05", end_of(2025, 1, 5)},   {" 2025 - 01 - 05 ", end_of(2025, 1, 5)},
      {"2025-02-30", end_of(2025, 3, 2)},  // past the month's end rolls forward
      {"1900-01-01", end_of(1900, 1, 1)},   {"9999-12-31", end_of(9999, 12, 31)},
      {"1899-12-31", std::nullopt},         {"10000-01-01", std::nullopt},
      {"31/12/2025", std::nullopt},         {"2025-12", std::nullopt},
      {"2025-12-31 noon", std::nullopt},    {"2025-13-01", std::nullopt},
      {"2025-00-10", std::nullopt},         {"2025-01-32", std::nullopt},
      {"2025-01-00", std::nullopt},         {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso_date_ms(c.text), c.expires) << c.text.value_or("(none)");
}

TEST(ItemDerivedFacts, CardExpiryEndsWithItsMonth) {
  EXPECT_EQ(card_expiry_ms(12, 2025), calendar::local_midnight({2026, 1, 1}) - 1);
  EXPECT_EQ(card_expiry_ms(1, 2025), calendar::local_midnight({2025, 2, 1}) - 1);
  EXPECT_EQ(card_expiry_ms(2, 24), calendar::local_midnight({24, 3, 1}) - 1);  // no century added
  EXPECT_EQ(card_expiry_ms(13, 2025), std::nullopt);
  EXPECT_EQ(card_expiry_ms(0, 2025), std::nullopt);
  EXPECT_EQ(card_expiry_ms(5, std::nullopt), std::nullopt);
  EXPECT_EQ(card_expiry_ms(std::nullopt, 2025), std::nullopt);
}

TEST(ItemDerivedFacts, TheSecretOneTimeCodeAndExpiryComeFromTheKindsFields) {
  const std::vector<std::uint8_t> digest(16, 7);
  auto login_detail = detail_with(
      bridge::ItemBodyDto_Login{{}, SecretString("p\xC3\xA4ss\xF0\x9F\x94\x91"), {}, SecretString("  "), {}}, "login");
  login_detail.reuse_digest = digest;
  const auto login = derived_from_detail(login_detail);
  EXPECT_EQ(login.password_length, 6u);  // the emoji counts two UTF-16 units
  EXPECT_FALSE(login.has_totp);          // blank after trimming
  ASSERT_TRUE(login.reuse_digest.has_value());
  EXPECT_TRUE(std::equal(login.reuse_digest->begin(), login.reuse_digest->end(), digest.begin(), digest.end()));
  auto token_detail =
      detail_with(bridge::ItemBodyDto_ApiToken{{}, SecretString("tok"), {}, {}, {}, "2025-12-31", {}}, "api_token");
  token_detail.reuse_digest = digest;
  const auto token = derived_from_detail(token_detail);
  EXPECT_EQ(token.password_length, 0u);  // a token is not a password
  EXPECT_FALSE(token.reuse_digest.has_value());
  EXPECT_EQ(token.expires_at_ms, end_of(2025, 12, 31));
  const auto bank = derived_from_detail(detail_with(
      bridge::ItemBodyDto_BankAccount{"B", {}, {}, {}, {}, {}, {}, SecretString("online"), {}, {}}, "bank_account"));
  EXPECT_EQ(bank.password_length, 6u);
  EXPECT_FALSE(bank.reuse_digest.has_value());  // the core sent none
}

}  // namespace item_convert_test
