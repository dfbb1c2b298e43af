// The 1Password item conversion, from hand-made items.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault_core/import/one_pux/convert.hpp"
#include "vault_core/tests/import_language.hpp"

namespace one_pux_convert_test {

using namespace vault_core;
using namespace vault_core::import::one_pux;

// The result is a present Text even for empty input, so t("") means "there but empty" while
// std::nullopt means "not there".
vault_core::import::one_pux::Text t(std::string_view text) { return base::SecretString(text); }

// Fills the string member alone. Tests that need a totp, date or concealed value set that member
// by hand on a fresh PxFieldValue.
PxFieldValue string_value(std::string_view s) {
  PxFieldValue v;
  v.string = t(s);
  return v;
}

// Without a title the custom field label has to come from the id; with one, as in field("zzz",
// pin, "PIN"), the title wins and the label is "PIN".
PxSectionField field(std::string_view id, PxFieldValue value, std::optional<std::string_view> title = std::nullopt) {
  PxSectionField f;
  f.id = t(id);
  f.value = std::move(value);
  if (title) f.title = t(*title);
  return f;
}

PxSectionField text_field(std::string_view id, std::string_view s) { return field(id, string_value(s)); }

// The value is set in each case, even when blank, while the other three stay absent unless given.
// To pass a name without a type, hand std::nullopt as the type, since the name comes last.
PxLoginField login_field(std::optional<std::string_view> designation, std::string_view value,
                         std::optional<std::string_view> type = std::nullopt,
                         std::optional<std::string_view> name = std::nullopt) {
  PxLoginField f;
  if (designation) f.designation = t(*designation);
  f.value = t(value);
  if (type) f.type = t(*type);
  if (name) f.name = t(*name);
  return f;
}

// The title and notes carry outer blanks on purpose, so tests that compare them also check
// trimming. The overview must be present: an item without a title converts to nothing. The notes
// explain the "Notes=notes:text" entry that turns up for kinds whose body cannot hold them.
PxItem item(std::string_view category, std::vector<PxSectionField> fields = {}, std::vector<PxLoginField> login = {}) {
  PxItem it;
  it.category_uuid = t(category);
  it.overview = PxOverview{};
  it.overview->title = t("  Title  ");
  PxDetails details;
  details.login_fields = std::move(login);
  details.notes_plain = t(" notes ");
  details.sections.push_back(PxSection{std::move(fields)});
  it.details = std::move(details);
  return it;
}

// convert_item answers in two layers: the outer result says whether it failed, the inner optional
// whether the item yielded anything. Both are expected here, so items meant to be skipped must
// call convert_item directly. A failed check is recorded and an empty ConvertedItem returned,
// because the fatal ASSERT macros cannot be used in a function that returns a value.
ConvertedItem convert(PxItem it, std::optional<std::string_view> vault_name = std::nullopt) {
  auto converted = convert_item(std::move(it), vault_name, vault_core::testing::import_language());
  EXPECT_TRUE(converted);
  EXPECT_TRUE(converted && *converted);
  return converted && *converted ? std::move(**converted) : ConvertedItem{};
}

std::string view(const OptionalText& text) { return text ? std::string(text->view()) : std::string("<none>"); }

// Renders each field as label=value:type, for example "PIN=1234:concealed". One comparison then
// covers count, order, label, value and type, and a mismatch prints readably.
std::vector<std::string> labels(const ItemPayload& payload) {
  std::vector<std::string> out;
  for (const CustomField& f : payload.custom_fields)
    out.push_back(std::string(f.label.view()) + "=" + std::string(f.value.view()) + ":" +
                  std::string(custom_field_type_names[static_cast<std::size_t>(f.field_type)]));
  return out;
}

// The import language is state shared by the whole test program. False gives the English labels
// that the expected lists spell out, such as "Website" and "Additional info". TearDown sets it to
// true even when a test stops at a failed ASSERT, so later suites do not inherit the English
// setting.
class OnePuxConversion : public ::testing::Test {
 protected:
  void SetUp() override { vault_core::testing::set_import_language(false); }
  void TearDown() override { vault_core::testing::set_import_language(true); }
};

TEST_F(OnePuxConversion, EveryCategoryCodeSelectsItsKind) {
  struct Row {
    std::string_view code;
    ItemKind kind;
  };
  // The last five rows are codes without a kind of their own and fall back to CustomItem. "0010"
  // begins with the Login code, so it shows that the whole code is matched and not a prefix.
  const Row rows[] = {
      {"001", ItemKind::Login},       {"002", ItemKind::CreditCard}, {"003", ItemKind::SecureNote},
      {"004", ItemKind::Identity},    {"005", ItemKind::Password},   {"100", ItemKind::SoftwareLicense},
      {"101", ItemKind::BankAccount}, {"102", ItemKind::Database},   {"103", ItemKind::DriverLicense},
      {"105", ItemKind::Membership},  {"106", ItemKind::Passport},   {"107", ItemKind::RewardProgram},
      {"109", ItemKind::Wifi},        {"110", ItemKind::Server},     {"111", ItemKind::EmailAccount},
      {"112", ItemKind::ApiToken},    {"114", ItemKind::SshKey},     {"104", ItemKind::CustomItem},
      {"108", ItemKind::CustomItem},  {"", ItemKind::CustomItem},    {"0010", ItemKind::CustomItem},
      {"006", ItemKind::CustomItem},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.code));
    // These items carry no section or login fields, so each kind must also build its body from
    // missing inputs.
    ConvertedItem c = convert(item(row.code));
    EXPECT_EQ(c.payload.body.kind(), row.kind);
    EXPECT_EQ(c.payload.title.view(), "Title");
  }
}

TEST_F(OnePuxConversion, MissingCategoryAndUnknownCodesKeepEverySectionFieldAsCustomField) {
  // The second field is blank, and a blank value is dropped: one label is expected below, not two.
  PxItem it = item("108", {text_field("number", "123-45"), field("x", string_value("  "))});
  // This discards the "108" given above, so the conversion sees an item with no category at all
  // and must treat it like an unknown code.
  it.category_uuid.reset();
  ConvertedItem c = convert(std::move(it));
  ASSERT_EQ(c.payload.body.kind(), ItemKind::CustomItem);
  EXPECT_EQ(view(c.payload.body.get_if<CustomItemBody>()->notes), "notes");
  EXPECT_EQ(labels(c.payload), (std::vector<std::string>{"number=123-45:text"}));
}

TEST_F(OnePuxConversion, LoginTakesDesignatedFieldsAddressesAndFirstTotp) {
  PxFieldValue totp;
  totp.totp = t(" otpauth://a ");
  PxFieldValue totp2;
  totp2.totp = t("otpauth://b");
  PxFieldValue pin;
  pin.concealed = t("1234");
  // Field "one" holds the first TOTP, which moves into the login body and so leaves no custom
  // field. Field "two" finds that place taken and stays as a custom field of type otp.
  PxItem it = item("001", {field("one", totp), field("zzz", pin, "PIN"), field("two", totp2)},
                   {login_field("username", "  alice "), login_field("password", " pa ss ")});
  // Neither list entry yields an address: one is blank, the other has no member set. That is why
  // the single url below is used, trimmed.
  it.overview->urls = {PxOverviewUrl{t(" "), {}}, PxOverviewUrl{}};
  it.overview->url = t(" https://u.example ");
  ConvertedItem c = convert(std::move(it));
  const auto* login = c.payload.body.get_if<LoginBody>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(view(login->username), "alice");
  EXPECT_EQ(view(login->password), " pa ss ");  // a secret is kept exactly as given
  EXPECT_EQ(view(login->totp), "otpauth://a");
  ASSERT_EQ(login->urls.size(), 1u);
  EXPECT_EQ(login->urls[0].url.view(), "https://u.example");
  EXPECT_EQ(view(login->notes), "notes");
  EXPECT_EQ(labels(c.payload), (std::vector<std::string>{"PIN=1234:concealed", "two=otpauth://b:otp"}));
}

TEST_F(OnePuxConversion, LaterDesignatedFieldReplacesEarlierEvenWithBlank) {
  // The last username wins before blanks are judged. "alice" is replaced by "  ", which then trims
  // to nothing, so the username is absent.
  PxItem it = item("001", {}, {login_field("username", "alice"), login_field("username", "  ")});
  // Repeated addresses are both kept, and since the list yields some, the single url is not added
  // as a third.
  it.overview->urls = {PxOverviewUrl{t("https://a"), {}}, PxOverviewUrl{t("https://a"), {}}};
  it.overview->url = t("https://ignored");
  ConvertedItem c = convert(std::move(it));
  const auto* login = c.payload.body.get_if<LoginBody>();
  EXPECT_EQ(view(login->username), "<none>");
  EXPECT_EQ(login->urls.size(), 2u);
}

TEST_F(OnePuxConversion, EmptyPasswordIsAbsentAndPasswordItemGetsEmptyText) {
  // A login password is optional, so empty text becomes absent.
  ConvertedItem login = convert(item("001", {}, {login_field("password", "")}));
  EXPECT_EQ(view(login.payload.body.get_if<LoginBody>()->password), "<none>");
  // PasswordBody holds its password as plain text with no absent state, so a missing one turns
  // into "".
  ConvertedItem password = convert(item("005"));
  EXPECT_EQ(password.payload.body.get_if<PasswordBody>()->password.view(), "");
  ConvertedItem spaced = convert(item("005", {}, {login_field("password", " x ")}));
  EXPECT_EQ(spaced.payload.body.get_if<PasswordBody>()->password.view(), " x ");
}

TEST_F(OnePuxConversion, CardExpiryFromMonthYear) {
  struct Row {
    std::int64_t month_year;
    std::optional<std::uint8_t> month;
    std::optional<std::uint16_t> year;
    std::vector<std::string> customs;
  };
  // The number is year times 100 plus month: 202709 / 100 gives 2027 and the remainder is 9.
  // Months 0 and 13 are out of range, so both month and year stay absent and the field survives as
  // a custom date. For -202512 the C++ division truncates toward zero, giving -2025 and -12, hence
  // "-2025--12".
  const Row rows[] = {
      {202709, 9, 2027, {}},
      {202512, 12, 2025, {}},
      {202500, std::nullopt, std::nullopt, {"expiry=2025-00:date"}},
      {202513, std::nullopt, std::nullopt, {"expiry=2025-13:date"}},
      {-202512, std::nullopt, std::nullopt, {"expiry=-2025--12:date"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.month_year);
    PxFieldValue expiry;
    expiry.month_year = row.month_year;
    PxFieldValue cvv;
    // The leading blank must survive: a cvv is a secret and is not trimmed.
    cvv.concealed = t(" 123");
    ConvertedItem c = convert(item("002", {text_field("ccnum", "4111"), field("cvv", cvv), field("expiry", expiry)}));
    const auto* card = c.payload.body.get_if<CreditCardBody>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->number.view(), "4111");
    EXPECT_EQ(view(card->cvv), " 123");
    EXPECT_EQ(card->expiry_month, row.month);
    EXPECT_EQ(card->expiry_year, row.year);
    EXPECT_EQ(labels(c.payload), row.customs);
  }
}

TEST_F(OnePuxConversion, LookupsFollowIdPriorityThenListOrder) {
  // The list order is the reverse of the id order asked for first, and the first cardholder is
  // blank, so the two rules can be told apart.
  const FieldList fields{text_field("owner", "second id"), text_field("cardholder", " "),
                         text_field("cardholder", "first id")};
  // All fields with the first id are tried before the next id. The blank cardholder is passed over
  // for the later one, and "owner" is not reached although it stands first in the list.
  EXPECT_EQ(view(field_text(fields, {"cardholder", "owner"})), "first id");
  EXPECT_EQ(view(field_text(fields, {"owner", "cardholder"})), "second id");
  EXPECT_EQ(view(field_text(fields, {"missing"})), "<none>");

  PxFieldValue address;
  // The parts are trimmed and joined with ", ". The blank one is left out, so no empty gap appears
  // between IL and US.
  address.address = PxAddress{t(" 1 Main St "), t("Springfield"), t("IL"), t(" "), t("US")};
  PxFieldValue date;
  date.date = 1'741'305'600;  // 2025-03-07
  PxFieldValue before_1970;
  // One second before the epoch is still 1969-12-31. The day has to be rounded down, as -1 / 86400
  // truncated to 0 would give 1970-01-01.
  before_1970.date = -1;
  // Two fields share the id "d". The date stands first, so both lookups return it, and field_text
  // renders it as text.
  const FieldList more{field("address", address), field("d", date), field("old", before_1970),
                       field("d", string_value("not a date"))};
  EXPECT_EQ(view(field_text(more, {"address"})), "1 Main St, Springfield, IL, US");
  EXPECT_EQ(view(field_date(more, {"d"})), "2025-03-07");
  EXPECT_EQ(view(field_text(more, {"d"})), "2025-03-07");
  EXPECT_EQ(view(field_date(more, {"old"})), "1969-12-31");
}

TEST_F(OnePuxConversion, PortsAndLists) {
  struct PortRow {
    std::optional<std::string_view> text;
    std::optional<std::uint16_t> port;
  };
  // A leading plus is accepted but needs digits after it, and 0 counts as a port, not as absent.
  // 65536 is one past the 16-bit range. The twenty-digit row exceeds even 64 bits, so an
  // accumulator that wrapped could let it through.
  const PortRow ports[] = {{"5432", 5432},
                           {"+22", 22},
                           {"65535", 65535},
                           {"65536", std::nullopt},
                           {"", std::nullopt},
                           {"5 4", std::nullopt},
                           {"-1", std::nullopt},
                           {"+", std::nullopt},
                           {"0", 0},
                           {std::nullopt, std::nullopt},
                           {"99999999999999999999", std::nullopt}};
  for (const PortRow& row : ports) {
    SCOPED_TRACE(row.text ? std::string(*row.text) : "<none>");
    // Absent and empty text reach the parser as different inputs, and both must give no port.
    EXPECT_EQ(parse_port(row.text ? OptionalText(base::SecretString(*row.text)) : std::nullopt), row.port);
  }
  auto texts = [](const TextList& list) {
    std::vector<std::string> out;
    for (const base::SecretString& x : list) out.emplace_back(x.view());
    return out;
  };
  // Pieces are trimmed after the split and empty ones stay, so the blank between the commas counts
  // as a third entry.
  EXPECT_EQ(texts(split_list("read, ,write")), (std::vector<std::string>{"read", "", "write"}));
  // Text without a comma is one piece, even when it is empty, so the list has one entry and not
  // none.
  EXPECT_EQ(texts(split_list("")), (std::vector<std::string>{""}));
  EXPECT_EQ(texts(split_list(" a,")), (std::vector<std::string>{"a", ""}));
}

TEST_F(OnePuxConversion, DatabasePortTrimmedAndBadPortBecomesCustomField) {
  // parse_port accepts the plus sign, and the outer blanks are removed on the way to it.
  ConvertedItem good = convert(item("102", {text_field("hostname", "db"), text_field("port", " +5432 ")}));
  EXPECT_EQ(good.payload.body.get_if<DatabaseBody>()->port, 5432);
  EXPECT_TRUE(good.payload.custom_fields.empty());
  // 70000 is above 65535, so the body gets no port, and the raw text is kept as a custom field
  // instead of being lost.
  ConvertedItem bad = convert(item("102", {text_field("hostname", "db"), text_field("port", "70000")}));
  EXPECT_EQ(bad.payload.body.get_if<DatabaseBody>()->port, std::nullopt);
  EXPECT_EQ(labels(bad.payload), (std::vector<std::string>{"port=70000:text"}));
}

// What a kind's body has no place for stays as a custom field: nothing of
// the source goes without a word.
TEST_F(OnePuxConversion, KindsKeepTheInputsTheirBodyHasNoPlaceForAsCustomFields) {
  // Zero is a real date, the first day of the epoch, and must not be taken for a missing one.
  PxFieldValue birth;
  birth.date = 0;
  ConvertedItem identity = convert(item("004", {field("birthdate", birth)}, {login_field("username", "u")}));
  const auto* id = identity.payload.body.get_if<IdentityBody>();
  EXPECT_EQ(view(id->date_of_birth), "1970-01-01");
  EXPECT_EQ(labels(identity.payload), (std::vector<std::string>{"Username=u:text", "Notes=notes:text"}));

  ConvertedItem bank = convert(
      item("101", {text_field("branchPhone", "555")}, {login_field("username", "bob"), login_field("password", "pw")}));
  const auto* account = bank.payload.body.get_if<BankAccountBody>();
  EXPECT_EQ(view(account->online_password), "pw");
  EXPECT_EQ(view(account->online_username), "555");
  // The bank name has no absent state in this body, so missing input shows up as empty text.
  EXPECT_EQ(account->bank.view(), "");
  EXPECT_EQ(labels(bank.payload), (std::vector<std::string>{"Username=bob:text"}));

  PxItem password_item = item("005", {}, {login_field("password", "secret")});
  // An entry can carry its address in either member: the first entry has it in the second member,
  // the other in the first. Both come out trimmed as "Website" fields of type url.
  password_item.overview->urls = {PxOverviewUrl{std::nullopt, t(" https://shop.example.com ")},
                                  PxOverviewUrl{t("https://b.example.com"), t("")}};
  ConvertedItem password = convert(std::move(password_item));
  EXPECT_EQ(password.payload.body.get_if<PasswordBody>()->password.view(), "secret");
  EXPECT_EQ(labels(password.payload),
            (std::vector<std::string>{"Website=https://shop.example.com:url", "Website=https://b.example.com:url"}));

  // The expected order is address, then username, then password, and the password stays concealed
  // as a custom field. Notes are missing from that list because the note's own body holds them.
  PxItem note_item = item("003", {}, {login_field("username", "ann"), login_field("password", "pw2")});
  note_item.overview->url = t("https://note.example.com");
  ConvertedItem note = convert(std::move(note_item));
  EXPECT_EQ(labels(note.payload), (std::vector<std::string>{"Website=https://note.example.com:url", "Username=ann:text",
                                                            "Password=pw2:concealed"}));
}

TEST_F(OnePuxConversion, ApiScopesAndSshMetadata) {
  // The token is a secret and keeps its blanks. The scopes split as split_list does, so the blank
  // scope in the middle is kept.
  ConvertedItem api = convert(item("112", {text_field("credential", " tok "), text_field("scope", "a, ,b")}));
  const auto* token = api.payload.body.get_if<ApiTokenBody>();
  EXPECT_EQ(token->token.view(), " tok ");
  ASSERT_EQ(token->scopes.size(), 3u);
  EXPECT_EQ(token->scopes[1].view(), "");

  PxFieldValue key;
  // The private key must keep its final newline, while the public key is trimmed. One section
  // field feeds four members of the body, so nothing is left over as a custom field.
  key.ssh_key = PxSshKey{t("-----KEY-----\n"), PxSshKeyMeta{t(" ssh-ed25519 AAA "), t("SHA256:x"), t("ed25519")}};
  ConvertedItem ssh = convert(item("114", {field("private_key", key)}));
  const auto* body = ssh.payload.body.get_if<SshKeyBody>();
  EXPECT_EQ(body->private_key.view(), "-----KEY-----\n");
  EXPECT_EQ(view(body->public_key), "ssh-ed25519 AAA");
  EXPECT_EQ(view(body->fingerprint), "SHA256:x");
  EXPECT_EQ(view(body->key_type), "ed25519");
  EXPECT_TRUE(ssh.payload.custom_fields.empty());
}

TEST_F(OnePuxConversion, SectionFieldLabelsAndValues) {
  // A value with a file gives no custom field, even when it has a string too: "f" is missing from
  // the expected labels.
  PxFieldValue file_and_string = string_value("x");
  file_and_string.file = base::json::Value(base::json::Object());
  PxFieldValue email;
  email.email = PxEmail{t(" a@b.c ")};
  PxFieldValue card_only;
  card_only.credit_card_number = t("4111");
  // The first two ids are equally long, so it is their characters that decide whether an id is
  // shown or replaced by "Additional info". A given title is used untrimmed.
  const std::vector<PxSectionField> fields{
      field("abcdefgh12345z", string_value("v1")),  // a made-up id is not shown
      field("Has_Underscore", string_value("v2")),  // a real id is
      field("id3", string_value("v3"), " Shown As Written "),
      field("f", file_and_string),
      field("e", email),
      field("card", card_only),
  };
  ConvertedItem c = convert(item("003", fields));
  EXPECT_EQ(labels(c.payload),
            (std::vector<std::string>{"Additional info=v1:text", "Has_Underscore=v2:text", " Shown As Written =v3:text",
                                      "e=a@b.c:email", "card=4111:concealed"}));
  // The order member stays 0 throughout; the position in the list carries the order.
  for (const CustomField& f : c.payload.custom_fields) EXPECT_EQ(f.order, 0u);
  // Labels are made during conversion, so a new item is converted after the switch. TearDown
  // leaves the language at this same value.
  vault_core::testing::set_import_language(true);
  ConvertedItem chinese = convert(item("003", {field("abcdefgh12345z", string_value("v1"))}));
  EXPECT_EQ(chinese.payload.custom_fields.at(0).label.view(), "附加信息");
}

TEST_F(OnePuxConversion, OtherLoginFieldsBecomeCustomFieldsInOrder) {
  // Fields without a type and those typed T or TEL become text, P becomes concealed and C is
  // dropped. "VerifyCode" and "my_captcha_2" are dropped by name, yet "Verify Code" with a blank
  // is kept. The second "kept" repeats a value already taken over and "alice" repeats the
  // username, so both go. The blank value is dropped as well.
  PxItem it =
      item("001", {text_field("sec", "s")},
           {login_field("username", "alice"), login_field("password", "pw"),
            login_field(std::nullopt, "kept", std::nullopt, "Plain"),
            login_field(std::nullopt, "secret", "P", "Code word"), login_field(std::nullopt, "c-type", "C", "Checkbox"),
            login_field(std::nullopt, "555-1", "TEL", "Phone"), login_field(std::nullopt, "v1", "T", "Verify Code"),
            login_field(std::nullopt, "v2", "T", "VerifyCode"), login_field(std::nullopt, "v3", "T", "my_captcha_2"),
            login_field(std::nullopt, "kept", "T", "Again"), login_field(std::nullopt, "alice", "T", "Same as user"),
            login_field(std::nullopt, "1", "T", "Remember"), login_field("other", "  ", "T", "Blank")});
  ConvertedItem c = convert(std::move(it));
  // Section fields come first, then the login fields in source order.
  EXPECT_EQ(labels(c.payload), (std::vector<std::string>{"sec=s:text", "Plain=kept:text", "Code word=secret:concealed",
                                                         "Phone=555-1:text", "Verify Code=v1:text"}));
}

TEST_F(OnePuxConversion, TagsFavouriteAndNoTitle) {
  // The vault name "Personal" is not added as a tag, so the one tag remains alone.
  PxItem personal = item("003");
  personal.overview->tags = {base::SecretString("x")};
  EXPECT_EQ(convert(std::move(personal), "Personal").payload.tags.size(), 1u);

  PxItem work = item("003");
  // The vault name is already among the tags and must not appear twice.
  work.overview->tags = {base::SecretString("Work"), base::SecretString("x")};
  // Index 0 does not mark a favourite; the index 3 further down does.
  work.fav_index = 0;
  ConvertedItem w = convert(std::move(work), "Work");
  EXPECT_EQ(w.payload.tags.size(), 2u);
  EXPECT_FALSE(w.payload.favorite);

  PxItem family = item("003");
  // Tags are trimmed and empty ones dropped, then the vault name is appended last.
  family.overview->tags = {base::SecretString(" a "), base::SecretString("")};
  family.fav_index = 3;
  ConvertedItem f = convert(std::move(family), "Family");
  ASSERT_EQ(f.payload.tags.size(), 2u);
  EXPECT_EQ(f.payload.tags[0].view(), "a");
  EXPECT_EQ(f.payload.tags[1].view(), "Family");
  EXPECT_TRUE(f.payload.favorite);

  PxItem blank = item("001");
  blank.overview->title = t(" \t ");
  // A title of blanks makes the item a skip, not a failure: the outer result succeeds and the
  // inner optional is empty.
  auto none = convert_item(std::move(blank), std::nullopt, vault_core::testing::import_language());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  PxItem no_overview = item("001");
  no_overview.overview.reset();
  EXPECT_FALSE(*convert_item(std::move(no_overview), std::nullopt, vault_core::testing::import_language()));
}

TEST_F(OnePuxConversion, FilesRefsPassThroughAndBodySubtitle) {
  // File references travel beside the payload, so a caller can still match them to their files
  // after the conversion.
  PxItem it = item("001", {}, {login_field("username", "alice")});
  it.files_refs.push_back(PxFileRef{t("u1"), t("a.png"), std::nullopt});
  ConvertedItem c = convert(std::move(it));
  ASSERT_EQ(c.files_refs.size(), 1u);
  EXPECT_EQ(c.files_refs[0].name->view(), "a.png");
  // An existing subtitle is overwritten when the body offers one, here the username.
  c.payload.subtitle = base::SecretString("stale");
  set_body_subtitle(c.payload);
  EXPECT_EQ(view(c.payload.subtitle), "alice");
  ConvertedItem note = convert(item("003"));
  // A note's body offers no subtitle, so the existing one is left alone and not cleared.
  note.payload.subtitle = base::SecretString("kept");
  set_body_subtitle(note.payload);
  EXPECT_EQ(view(note.payload.subtitle), "kept");
}

}  // namespace one_pux_convert_test
