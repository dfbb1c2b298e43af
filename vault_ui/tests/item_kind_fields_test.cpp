/*
 * Checks the field tables that belong to the item kinds and the display rows built from them. The
 * specs are compared, in English and Chinese, with a hand-written text table: read_fixture turns
 * its lines into cells, cells_of writes a spec in the same form, and the two must agree cell for
 * cell and in order. Labels, icons and ISO date parsing are checked against literal tables in the
 * code. The display tests build an item with item_with and look at what item_field_views returns,
 * partly through rows_of, which reduces a row to its key, label and value.
 */
#include "vault_ui/vault/item_kind_fields.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/item_kind_table.hpp"

namespace item_kind_fields_test {

namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using design_system::SecureFieldMask;
using models::ItemKind;
using models::VaultItem;
using vault_ui::vault::ItemFieldInput;
using vault_ui::vault::ItemFieldSpec;
using vault_ui::vault::ItemFieldView;
namespace vault = vault_ui::vault;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

struct FixtureRow {
  std::vector<std::string> cells;
};

// Cuts at the three characters " | ", so a bare bar stays part of its cell. "a | b" finds the bar
// at 1, keeps "a" and goes on at 4 for "b". The result has at least one cell, even for an empty
// line, which lets read_fixture use cells[0] unchecked.
std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (true) {
    const std::size_t bar = line.find(" | ", at);
    cells.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return cells;
    at = bar + 3;
  }
}

// Kind core text -> its rows in file order.
std::map<std::string, std::vector<std::vector<std::string>>> read_fixture() {
  // The macro must be a string literal, as it is joined to the path at compile time. If the file
  // can't be opened, the loop below doesn't run and the map stays empty, which the size check in
  // the first test reports.
  std::ifstream file(ORBALEN_TESTDATA_DIR "/vault_ui/kind_fields.txt");
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    auto cells = split_cells(line);
    // std::move is only a cast here: the key is looked up and copied into the map before push_back
    // takes the cells over.
    rows[cells[0]].push_back(std::move(cells));
  }
  return rows;
}

// Gives the fixture's spelling, which differs from the enumerator's: last_four is "lastFour". A
// value outside the cases becomes "?", which fails the comparison unless the fixture says the
// same.
std::string mask_name(SecureFieldMask mask) {
  switch (mask) {
    case SecureFieldMask::none: return "none";
    case SecureFieldMask::full: return "full";
    case SecureFieldMask::last_four: return "lastFour";
    case SecureFieldMask::first_and_last: return "firstAndLast";
  }
  return "?";
}

std::string input_name(ItemFieldInput input) {
  switch (input) {
    case ItemFieldInput::text: return "text";
    case ItemFieldInput::multiline: return "multiline";
    case ItemFieldInput::date: return "date";
    case ItemFieldInput::month_year: return "monthYear";
  }
  return "?";
}

// The field as the fixture writes it.
std::vector<std::string> cells_of(ItemKind kind, const ItemFieldSpec& field) {
  // The order is the fixture's column order, and the test below reads two columns by index: 1 is
  // the storage key and 11 the input name. A new column must go into both, and one put before the
  // last moves index 11. A missing hint is written as "-".
  return {std::string(models::item_kind_core_text(kind)),
          std::string(field.key),
          field.label_in(en),
          field.label_in(zh),
          field.placeholder_in(en),
          field.placeholder_in(zh),
          field.hint_in(en).value_or("-"),
          field.hint_in(zh).value_or("-"),
          field.monospace ? "yes" : "-",
          field.secret ? "yes" : "-",
          mask_name(field.mask),
          input_name(field.input)};
}

TEST(ItemFieldSpecs, EveryKindMatchesTheHandWrittenTable) {
  const auto fixture = read_fixture();
  // Stops the test at once when the file is missing or a kind has been added or dropped, instead
  // of reporting a mismatch for every kind with fields.
  ASSERT_EQ(fixture.size(), 14u) << "testdata/vault_ui/kind_fields.txt is missing";
  for (std::size_t i = 0; i < models::item_kind_count; ++i) {
    // Walking the kinds by index relies on the enumerators running from 0 to item_kind_count - 1
    // without gaps.
    const auto kind = static_cast<ItemKind>(i);
    const auto at = fixture.find(std::string(models::item_kind_core_text(kind)));
    // A kind without fixture lines must have no fields at all, so an unlisted kind is still
    // checked, against an empty table.
    const auto expected = at == fixture.end() ? std::vector<std::vector<std::string>>{} : at->second;
    std::vector<std::vector<std::string>> actual;
    for (const auto& field : vault::item_field_specs(kind)) actual.push_back(cells_of(kind, field));
    EXPECT_EQ(actual, expected) << models::item_kind_core_text(kind);

    // These views point into the strings of `expected`, which lives until the end of the loop
    // body.
    std::vector<std::string_view> keys;
    for (const auto& row : expected) {
      keys.push_back(row[1]);
      // A month and year field is one spec but two stored entries: its own key holds the month,
      // and "expiry_year" follows directly after it.
      if (row[11] == "monthYear") keys.push_back("expiry_year");
    }
    EXPECT_EQ(vault::item_field_storage_keys(kind), keys) << models::item_kind_core_text(kind);
  }
}

TEST(ItemFieldSpecs, TheCardStoresItsExpiryInTwoEntries) {
  // Written out apart from the fixture, because the loop above derives the year key by a rule of
  // its own. The seven specs and the added year make eight keys.
  const std::vector<std::string_view> keys{"cardholder",   "number",      "brand", "issuer",
                                           "expiry_month", "expiry_year", "cvv",   "pin"};
  EXPECT_EQ(vault::item_field_storage_keys(ItemKind::CreditCard), keys);
  for (const auto kind :
       {ItemKind::Login, ItemKind::Password, ItemKind::SecureNote, ItemKind::CustomItem, ItemKind::Project}) {
    EXPECT_TRUE(vault::item_field_specs(kind).empty());
    EXPECT_TRUE(vault::item_field_storage_keys(kind).empty());
  }
}

TEST(ItemFieldSpecs, UsernameAndPasswordLabelsAndWhichKindsShowThem) {
  struct Row {
    ItemKind kind;
    std::string username_en, username_zh, password_en, password_zh;
    bool shows_username, shows_password;
  };
  // Labels and visibility are independent: a secure note still answers "Username" and "Password"
  // although it shows neither field.
  const std::vector<Row> rows{
      {ItemKind::Login, "Username", "用户名", "Password", "密码", true, true},
      {ItemKind::Password, "Username", "用户名", "Password", "密码", false, true},
      {ItemKind::SecureNote, "Username", "用户名", "Password", "密码", false, false},
      {ItemKind::Wifi, "Username", "用户名", "Wi-Fi password", "Wi-Fi 密码", false, true},
      {ItemKind::Database, "Username", "用户名", "Login password", "登录密码", true, true},
      {ItemKind::Server, "Username", "用户名", "Login password", "登录密码", true, true},
      {ItemKind::EmailAccount, "Email address", "邮箱地址", "Email password", "邮箱密码", true, true},
      {ItemKind::CreditCard, "Username", "用户名", "Password", "密码", false, false},
      {ItemKind::CustomItem, "Username", "用户名", "Password", "密码", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(models::item_kind_core_text(row.kind));
    EXPECT_EQ(vault::item_username_label(en, row.kind), row.username_en);
    EXPECT_EQ(vault::item_username_label(zh, row.kind), row.username_zh);
    EXPECT_EQ(vault::item_password_label(en, row.kind), row.password_en);
    EXPECT_EQ(vault::item_password_label(zh, row.kind), row.password_zh);
    EXPECT_EQ(vault::item_shows_username(row.kind), row.shows_username);
    EXPECT_EQ(vault::item_shows_password(row.kind), row.shows_password);
  }
  // The table above leaves out some kinds. It holds four rows that show a username and six that
  // show a password, so equal totals over all kinds mean that no unlisted kind shows either one.
  // Each bool adds 0 or 1.
  int username_kinds = 0;
  int password_kinds = 0;
  for (std::size_t i = 0; i < models::item_kind_count; ++i) {
    username_kinds += vault::item_shows_username(static_cast<ItemKind>(i));
    password_kinds += vault::item_shows_password(static_cast<ItemKind>(i));
  }
  EXPECT_EQ(username_kinds, 4);
  EXPECT_EQ(password_kinds, 6);
}

TEST(ItemKindTable, IconsAndTileKeys) {
  EXPECT_EQ(vault::item_kind_icon(ItemKind::ApiToken), design_system::ZelviIcons::qr);
  EXPECT_EQ(vault::item_kind_icon(ItemKind::CustomItem), design_system::ZelviIcons::tag);
  EXPECT_EQ(vault::item_kind_icon(ItemKind::Project), design_system::ZelviIcons::folder);
  // Category keys are not always the kind's own name: a secure note is "note", a credit card
  // "card" and an email account "mail".
  EXPECT_EQ(vault::item_kind_category_key(ItemKind::SecureNote), "note");
  EXPECT_EQ(vault::item_kind_category_key(ItemKind::CreditCard), "card");
  EXPECT_EQ(vault::item_kind_category_key(ItemKind::EmailAccount), "mail");
  EXPECT_EQ(vault::item_kind_category_key(ItemKind::CustomItem), "custom_item");
}

TEST(IsoDate, ReadsDatesAndDateTimesStrictly) {
  struct Row {
    std::string text;
    std::optional<std::array<int, 3>> date;
  };
  // Only the date is returned, yet a time that follows must be valid too: hour 25 and minute 61
  // reject the whole text. Days are checked against the month and leap year, so 29 February passes
  // for 2024 and fails for 2023. Month and day need two digits, and trailing text such as "x" is
  // refused.
  const std::vector<Row> rows{
      {"2020-05-07", std::array{2020, 5, 7}},
      {"2027-03-01T10:20:30Z", std::array{2027, 3, 1}},
      {"2027-03-01 10:20", std::array{2027, 3, 1}},
      {"2027-03-01T10:20:30.123+08:00", std::array{2027, 3, 1}},
      {"2024-02-29", std::array{2024, 2, 29}},
      {"2023-02-29", std::nullopt},
      {"2027-13-01", std::nullopt},
      {"2027-00-10", std::nullopt},
      {"2027-04-31", std::nullopt},
      {"2027-3-1", std::nullopt},
      {"2027-03-01T25:00", std::nullopt},
      {"2027-03-01T10:61", std::nullopt},
      {"2027-03-01x", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto parsed = vault::parse_iso_date(row.text);
    // Has to be an ASSERT: once both sides agree on having a value, row.date can be dereferenced
    // below.
    ASSERT_EQ(parsed.has_value(), row.date.has_value()) << row.text;
    if (parsed) {
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((std::array{parsed->year, parsed->month, parsed->day}), *row.date) << row.text;
    }
  }
}

VaultItem item_with(ItemKind kind, models::ExtraFields extra) {
  VaultItem item;
  item.id = "i1";
  item.kind = kind;
  item.extra = std::move(extra);
  return item;
}

// Leaves out zero padding and puts the year first, so its "2020/5/7" can't be confused with the
// English "May 7, 2020" used when no formatter is passed.
std::string iso_formatter(models::local_calendar::Date date) {
  return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" + std::to_string(date.day);
}

// The display rows as (key, label, value) for compact comparison.
std::vector<std::array<std::string, 3>> rows_of(const AppLocalizations& table, const VaultItem& item) {
  std::vector<std::array<std::string, 3>> out;
  // The value is copied into a string because the view would dangle once the row is gone.
  for (const auto& row : vault::item_field_views(table, item))
    out.push_back({row.key, row.label, std::string(row.value.view())});
  return out;
}

TEST(ItemFieldViews, CardExpiryCases) {
  struct Row {
    std::string month, year;
    std::optional<std::string> shown;
  };
  // Month and year are trimmed, then joined with a slash: "3" is padded to "03" and "2027" cut to
  // "27". Nothing is validated, so 13 and "ab" are shown as stored. Without a year the month
  // stands alone and unpadded, and with both empty there is no row.
  const std::vector<Row> rows{
      {"3", "2027", "03/27"}, {"3", "", "3"},          {"ab", "27", "ab/27"},
      {"", "", std::nullopt}, {"13", "2027", "13/27"}, {" 3 ", " 2027 ", "03/27"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.month + "|" + row.year);
    const VaultItem card = item_with(ItemKind::CreditCard, {{"expiry_month", base::SecretString(row.month)},
                                                            {"expiry_year", base::SecretString(row.year)}});
    std::vector<std::array<std::string, 3>> expected;
    // The joined row goes by the month's key, and the year never gets a row of its own.
    if (row.shown) expected.push_back({"expiry_month", "Expires", *row.shown});
    EXPECT_EQ(rows_of(en, card), expected);
  }
  const VaultItem card = item_with(ItemKind::CreditCard, {{"expiry_month", "3"}, {"expiry_year", "2027"}});
  EXPECT_EQ(rows_of(zh, card), (std::vector<std::array<std::string, 3>>{{"expiry_month", "有效期", "03/27"}}));
}

TEST(ItemFieldViews, DatesUseTheGivenFormatterAndTheLocaleMediumDate) {
  // "soon" can't be read as a date, so it is shown as stored, with or without a formatter. The
  // passport's other fields have no value and give no row, which leaves two.
  const VaultItem passport = item_with(ItemKind::Passport, {{"issued_at", "2020-05-07"}, {"expires_at", "soon"}});
  const auto rows = vault::item_field_views(en, passport, iso_formatter);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value.view(), "2020/5/7");
  EXPECT_EQ(rows[1].value.view(), "soon");
  EXPECT_EQ(rows_of(en, passport),
            (std::vector<std::array<std::string, 3>>{{"issued_at", "Date of issue", "May 7, 2020"},
                                                     {"expires_at", "Date of expiry", "soon"}}));
  EXPECT_EQ(rows_of(zh, passport), (std::vector<std::array<std::string, 3>>{{"issued_at", "签发日期", "2020年5月7日"},
                                                                            {"expires_at", "到期日期", "soon"}}));
}

TEST(ItemFieldViews, SpacesAroundAValueAreKeptAndABlankValueIsShownNowhere) {
  // A value of spaces alone counts as blank and is dropped, while the spaces around "a" survive.
  // This differs from the card expiry, whose parts are trimmed.
  const VaultItem server = item_with(ItemKind::Server, {{"host", "  a  "}, {"protocol", "   "}});
  EXPECT_EQ(rows_of(en, server), (std::vector<std::array<std::string, 3>>{{"host", "Host", "  a  "}}));
}

TEST(ItemFieldViews, OtherExtrasFollowTheKindFieldsWithTheirOwnLabelsAndStyles) {
  // The private key is written second but must be listed first, as a field of the kind. The
  // unknown key "mystery" serves as its own label and gets neither monospace nor a mask.
  const VaultItem ssh =
      item_with(ItemKind::SshKey, {{"fingerprint", "SHA256:abc"}, {"private_key", "KEY"}, {"mystery", "m"}});
  const auto rows = vault::item_field_views(en, ssh);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (ItemFieldView{"private_key", "Private key", "KEY", true, SecureFieldMask::full}));
  EXPECT_EQ(rows[1], (ItemFieldView{"fingerprint", "Fingerprint", "SHA256:abc", true, SecureFieldMask::none}));
  EXPECT_EQ(rows[2], (ItemFieldView{"mystery", "mystery", "m", false, SecureFieldMask::none}));

  // The style belongs to the key and not to the kind: a fingerprint stored on an API token comes
  // after the token's own field and is still monospace.
  const VaultItem token = item_with(ItemKind::ApiToken, {{"fingerprint", "f"}, {"service", "aws"}});
  const auto token_rows = vault::item_field_views(en, token);
  ASSERT_EQ(token_rows.size(), 2u);
  EXPECT_EQ(token_rows[0].key, "service");
  EXPECT_EQ(token_rows[1].key, "fingerprint");
  EXPECT_TRUE(token_rows[1].monospace);
}

TEST(ItemFieldViews, AWifiExpiryPairIsOneExpiryRowAfterTheNetworkName) {
  // The pair is joined here as well, but under the key "expiry", where a card uses "expiry_month".
  // It follows the SSID although it is written before it.
  const VaultItem wifi = item_with(ItemKind::Wifi, {{"expiry_month", "3"}, {"expiry_year", "2027"}, {"ssid", "Home"}});
  const auto rows = vault::item_field_views(en, wifi);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (ItemFieldView{"ssid", "SSID", "Home", false, SecureFieldMask::none}));
  EXPECT_EQ(rows[1], (ItemFieldView{"expiry", "Expires", "03/27", true, SecureFieldMask::none}));
}

TEST(ItemFieldViews, BothMemberIdFieldsShareTheLabelButNotThePlaceholder) {
  // Index 1 ties this test to the order of the specs: the member number has to stay the second
  // field of both kinds.
  const auto membership = vault::item_field_specs(ItemKind::Membership)[1];
  const auto reward = vault::item_field_specs(ItemKind::RewardProgram)[1];
  EXPECT_EQ(membership.label_in(en), "Member ID");
  EXPECT_EQ(reward.label_in(zh), "会员号");
  EXPECT_NE(membership.placeholder_in(en), reward.placeholder_in(en));
  EXPECT_EQ(rows_of(en, item_with(ItemKind::Membership, {{"membership_number", "M1"}})),
            (std::vector<std::array<std::string, 3>>{{"membership_number", "Member ID", "M1"}}));
  EXPECT_EQ(rows_of(zh, item_with(ItemKind::RewardProgram, {{"member_number", "R1"}})),
            (std::vector<std::array<std::string, 3>>{{"member_number", "会员号", "R1"}}));
}

TEST(ItemFieldViews, KindsWithoutFieldsListOnlyTheirNonBlankExtras) {
  // A login has no specs, so its rows come from the extras alone, and the one holding a single
  // space is left out.
  const VaultItem login = item_with(ItemKind::Login, {{"a", "1"}, {"b", " "}});
  EXPECT_EQ(rows_of(en, login), (std::vector<std::array<std::string, 3>>{{"a", "a", "1"}}));
}

}  // namespace item_kind_fields_test
