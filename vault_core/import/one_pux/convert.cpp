/*
 * Builds the typed body of a vault item from a flat list of section fields plus the user name,
 * password, addresses and notes gathered beforehand. build_body picks a maker from the category
 * table, and the maker looks its members up by field id through field_text, field_date and
 * field_secret, which share one search and differ in how they read a value. Makers move the
 * gathered inputs out of the BodyInputs they get, so each build needs its own copy. field_is_used
 * relies on that: it builds again without one field and compares, so no maker has to record which
 * fields it read.
 */
#include "vault_core/import/one_pux/convert.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/uuid.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/time/calendar.hpp"

namespace vault_core::import::one_pux {

namespace {

using Secret = base::SecretString;

// Kept as given, or nothing when absent or empty.
OptionalText as_given(const one_pux::Text& text) {
  // Blanks are not trimmed here: a secret of two spaces stays two spaces, while trimmed() would
  // give nothing.
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

Secret or_empty(OptionalText text) { return text ? std::move(*text) : Secret(); }

// The number is year times 100 plus month: 202503 gives 3 and 2025, so "03/2025".
OptionalText month_for_body(std::int64_t month_year) {
  Secret out(fmt::format("{:02}/{}", month_year % 100, month_year / 100));
  return out;
}

// State and zip form one part joined by a space, the other parts are joined by commas: street "1
// Main St", city "Springfield", state "IL", zip "62704" give "1 Main St, Springfield, IL 62704".
// Blank parts are skipped before joining, so no stray comma appears.
OptionalText address_line(const PxAddress& address) {
  std::vector<Secret> parts;
  if (auto street = trimmed(address.street)) parts.push_back(std::move(*street));
  if (auto city = trimmed(address.city)) parts.push_back(std::move(*city));
  Secret region;
  for (const auto* piece : {&address.state, &address.zip}) {
    auto value = trimmed(*piece);
    if (!value) continue;
    // The space goes in only when the state came first; a zip alone gets no leading blank.
    if (!region.empty()) region.push_back(' ');
    region.append(value->view());
  }
  if (!region.empty()) parts.push_back(std::move(region));
  if (auto country = trimmed(address.country)) parts.push_back(std::move(*country));
  if (parts.empty()) return std::nullopt;
  Secret line;
  for (const Secret& part : parts) {
    if (!line.empty()) line.append(", ");
    line.append(part.view());
  }
  return line;
}

// Takes the first member that is not blank, in this order. Concealed and one-time-code members are
// not read, so a hidden value does not end up in a plain text member of a body; its field stays
// free to become a custom field.
OptionalText value_text(const PxFieldValue& v) {
  if (auto t = trimmed(v.string)) return t;
  if (v.email)
    if (auto t = trimmed(v.email->email_address)) return t;
  for (const auto* member : {&v.phone, &v.url, &v.credit_card_number, &v.credit_card_type, &v.menu, &v.gender})
    if (auto t = trimmed(*member)) return t;
  if (v.address)
    if (auto t = address_line(*v.address)) return t;
  if (v.month_year) return month_for_body(*v.month_year);
  if (v.date) return day_text(*v.date);
  return std::nullopt;
}

// An empty member falls through to the next one. The plain string comes last, so a secret that the
// export holds as ordinary text is still found.
OptionalText value_secret(const PxFieldValue& v) {
  if (v.ssh_key)
    if (auto t = as_given(v.ssh_key->private_key)) return t;
  if (auto t = as_given(v.concealed)) return t;
  return as_given(v.string);
}

// A month-and-year value is no full day and gives nothing here, so such a field is left for the
// custom fields.
OptionalText value_date(const PxFieldValue& v) {
  if (v.date) return day_text(*v.date);
  return std::nullopt;
}

// The ids are the outer loop, so their order beats the order of the fields: with ids "ccnum",
// "number", a "ccnum" field further down the list still wins over an earlier "number".
template <class Read>
OptionalText look_up(const FieldList& fields, IdList ids, Read read) {
  for (const std::string_view id : ids)
    for (const PxSectionField& field : fields) {
      // A match whose value reads as nothing does not end the search; a later field with the same
      // id, or the next id, may still supply the text.
      if (!field.id || field.id->view() != id || !field.value) continue;
      if (auto found = read(*field.value)) return found;
    }
  return std::nullopt;
}

// A body member that is a text, not an optional one.
Secret text_or_empty(const FieldList& fields, IdList ids) { return or_empty(field_text(fields, ids)); }

// The first field whose value matches `pick`, whatever its id.
template <class Pick>
auto first_value(const FieldList& fields, Pick pick) -> decltype(pick(std::declval<const PxFieldValue&>())) {
  // A field without a value is passed over, and so is one for which `pick` gives nothing; the
  // search then goes on in list order.
  for (const PxSectionField& field : fields)
    if (field.value)
      if (auto found = pick(*field.value)) return found;
  return std::nullopt;
}

// Finds the first "expiry" field with a real month. 202503 leaves 3 and is taken; 202513 leaves 13
// and is passed over, so the body gets no month outside 1 to 12.
std::optional<std::int64_t> expiry_month_year(const FieldList& fields) {
  for (const PxSectionField& field : fields) {
    if (!field.id || field.id->view() != "expiry" || !field.value || !field.value->month_year) continue;
    const std::int64_t month = *field.value->month_year % 100;
    if (month >= 1 && month <= 12) return field.value->month_year;
  }
  return std::nullopt;
}

// Strips the inputs it is given except for the fields, which are only read.
LoginBody login_body(BodyInputs& in) {
  LoginBody body;
  body.urls = std::move(in.urls);
  body.username = std::move(in.username);
  body.password = std::move(in.password);
  // The one-time code is found by its member, not by a field id. Only the first one fits into the
  // body; a second with another value is left for the custom fields.
  body.totp = first_value(in.fields, [](const PxFieldValue& v) { return trimmed(v.totp); });
  body.notes = std::move(in.notes);
  return body;
}

CreditCardBody credit_card_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  CreditCardBody body;
  body.number = text_or_empty(f, {"ccnum", "number"});
  body.cardholder = field_text(f, {"cardholder", "owner"});
  // Month and year are set together or not at all. Without a usable expiry both stay unset, and
  // the field can still become a custom field.
  if (const auto month_year = expiry_month_year(f)) {
    body.expiry_month = static_cast<std::uint8_t>(*month_year % 100);
    body.expiry_year = static_cast<std::uint16_t>(*month_year / 100);
  }
  body.cvv = field_secret(f, {"cvv", "code"});
  body.brand = field_text(f, {"type", "brand"});
  body.issuer = field_text(f, {"bank", "issuer"});
  body.pin = field_secret(f, {"pin"});
  body.notes = std::move(in.notes);
  return body;
}

// Does not touch the notes, user name, password or addresses of the inputs. keep_unplaced_inputs
// counts on that and turns them into custom fields, so a notes member added here needs a change
// there too.
IdentityBody identity_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  IdentityBody body;
  body.last_name = field_text(f, {"lastname"});
  body.first_name = field_text(f, {"firstname"});
  body.gender = field_text(f, {"sex", "gender"});
  body.date_of_birth = field_date(f, {"birthdate"});
  body.nationality = field_text(f, {"nationality", "country"});
  body.address = field_text(f, {"address", "street"});
  body.phone = field_text(f, {"defphone", "homephone", "cellphone"});
  body.email = field_text(f, {"email"});
  return body;
}

SoftwareLicenseBody software_license_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  SoftwareLicenseBody body;
  body.product = text_or_empty(f, {"product_name", "product"});
  // The key goes through the secret lookup, which reads concealed values too and keeps the text
  // exactly as given.
  body.license_key = or_empty(field_secret(f, {"reg_code", "license_key"}));
  body.publisher = field_text(f, {"publisher_name", "publisher"});
  body.version = field_text(f, {"product_version", "version"});
  body.license_type = field_text(f, {"license_type"});
  body.registered_email = field_text(f, {"reg_email", "email"});
  body.purchased_at = field_date(f, {"order_date", "purchase_date"});
  body.expires_at = field_date(f, {"expiry_date"});
  body.notes = std::move(in.notes);
  return body;
}

BankAccountBody bank_account_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  BankAccountBody body;
  body.bank = text_or_empty(f, {"bankName", "bank"});
  body.account_number = field_text(f, {"accountNo", "account_number"});
  body.account_type = field_text(f, {"accountType"});
  body.routing_or_swift = field_text(f, {"routingNo", "swift"});
  body.iban = field_text(f, {"iban"});
  body.pin = field_secret(f, {"telephonePin", "pin"});
  body.online_username = field_text(f, {"branchPhone"});
  // The online password is the item's own password, not a section field. keep_unplaced_inputs
  // therefore lists the bank account among the kinds that have a place for it.
  body.online_password = std::move(in.password);
  body.notes = std::move(in.notes);
  return body;
}

DatabaseBody database_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  DatabaseBody body;
  body.host = text_or_empty(f, {"hostname", "host", "server"});
  // A port that does not parse, such as "70000", leaves the member unset. Taking that field away
  // then changes nothing in the body, so the text survives as a custom field.
  body.port = parse_port(field_text(f, {"port"}));
  body.db_type = field_text(f, {"database_type"});
  body.database = field_text(f, {"database"});
  body.username = std::move(in.username);
  body.password = std::move(in.password);
  body.connection_string = field_text(f, {"connection_string"});
  body.notes = std::move(in.notes);
  return body;
}

DriverLicenseBody driver_license_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  DriverLicenseBody body;
  body.number = text_or_empty(f, {"number"});
  body.holder_name = field_text(f, {"fullname"});
  body.license_class = field_text(f, {"class"});
  body.country = field_text(f, {"country", "state"});
  body.issued_at = field_date(f, {"dateissued"});
  body.expires_at = field_date(f, {"expiry_date"});
  body.notes = std::move(in.notes);
  return body;
}

MembershipBody membership_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  MembershipBody body;
  body.organization = text_or_empty(f, {"org_name", "organization"});
  body.membership_number = field_text(f, {"membership_no", "polnumber"});
  body.tier = field_text(f, {"tier", "membertype"});
  body.joined_at = field_date(f, {"member_since"});
  body.expires_at = field_date(f, {"expiry_date"});
  body.notes = std::move(in.notes);
  return body;
}

PassportBody passport_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  PassportBody body;
  body.number = text_or_empty(f, {"number"});
  body.last_name = field_text(f, {"lastname"});
  body.first_name = field_text(f, {"firstname"});
  body.country = field_text(f, {"nationality", "issuing_country"});
  body.issued_at = field_date(f, {"issue_date"});
  body.expires_at = field_date(f, {"expiry_date"});
  body.date_of_birth = field_date(f, {"birthdate"});
  body.notes = std::move(in.notes);
  return body;
}

RewardProgramBody reward_program_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  RewardProgramBody body;
  body.program = text_or_empty(f, {"company_name"});
  body.member_number = field_text(f, {"membership_no"});
  body.tier = field_text(f, {"member_tier"});
  body.notes = std::move(in.notes);
  return body;
}

WifiBody wifi_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  WifiBody body;
  body.ssid = text_or_empty(f, {"network_name", "ssid"});
  body.password = field_secret(f, {"wireless_password", "password"});
  // The item's own password steps in only when no field holds one.
  if (!body.password) body.password = std::move(in.password);
  body.security = field_text(f, {"wireless_security"});
  body.notes = std::move(in.notes);
  return body;
}

ServerBody server_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  ServerBody body;
  body.host = text_or_empty(f, {"url", "address", "hostname"});
  body.port = parse_port(field_text(f, {"port"}));
  body.username = std::move(in.username);
  body.password = std::move(in.password);
  body.protocol = field_text(f, {"protocol"});
  body.notes = std::move(in.notes);
  return body;
}

EmailAccountBody email_account_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  EmailAccountBody body;
  body.address = text_or_empty(f, {"pop_username", "email", "address"});
  body.password = field_secret(f, {"pop_password"});
  if (!body.password) body.password = std::move(in.password);
  body.imap_host = field_text(f, {"imap_server", "pop_server"});
  body.imap_port = parse_port(field_text(f, {"pop_port"}));
  body.smtp_host = field_text(f, {"smtp_server"});
  body.smtp_port = parse_port(field_text(f, {"smtp_port"}));
  body.notes = std::move(in.notes);
  return body;
}

ApiTokenBody api_token_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  ApiTokenBody body;
  body.token = or_empty(field_secret(f, {"credential", "api_key"}));
  body.service = field_text(f, {"hostname", "service"});
  body.endpoint = field_text(f, {"url"});
  body.key_id = field_text(f, {"username"});
  // "read, write" becomes the two scopes "read" and "write". Without a scope field the list is
  // left alone, since splitting an empty text would add one empty scope.
  if (auto scope = field_text(f, {"scope"})) body.scopes = split_list(scope->view());
  body.expires_at = field_date(f, {"expiration"});
  body.notes = std::move(in.notes);
  return body;
}

SshKeyBody ssh_key_body(BodyInputs& in) {
  const FieldList& f = in.fields;
  // Points into the field list of the inputs, which has to stay unchanged until the body is
  // finished. The first field with key metadata is used.
  const PxSshKeyMeta* meta = nullptr;
  for (const PxSectionField& field : f)
    if (field.value && field.value->ssh_key && field.value->ssh_key->metadata) {
      meta = &*field.value->ssh_key->metadata;
      break;
    }
  // Reads one member of the metadata by pointer to member, trimmed; without metadata it gives
  // nothing.
  auto from_meta = [&](one_pux::Text PxSshKeyMeta::*member) -> OptionalText {
    return meta != nullptr ? trimmed(meta->*member) : std::nullopt;
  };
  SshKeyBody body;
  body.private_key = or_empty(field_secret(f, {"private_key"}));
  body.passphrase = field_secret(f, {"passphrase"});
  body.public_key = field_text(f, {"public_key"});
  // An explicit field wins for the public key, the fingerprint and the key type alike; the
  // metadata only fills what is still absent.
  if (!body.public_key) body.public_key = from_meta(&PxSshKeyMeta::public_key);
  body.fingerprint = field_text(f, {"fingerprint"});
  if (!body.fingerprint) body.fingerprint = from_meta(&PxSshKeyMeta::fingerprint);
  body.key_type = field_text(f, {"key_type", "type"});
  if (!body.key_type) body.key_type = from_meta(&PxSshKeyMeta::key_type);
  // Comes after both sources have been tried, so that it works on the members they gave.
  complete_ssh_key(body);
  body.notes = std::move(in.notes);
  return body;
}

using BodyMaker = ItemBody (*)(BodyInputs&);

// One category code and the maker for it.
struct CategoryRow {
  std::string_view code;
  BodyMaker make;
};

// Makers return different body types. This gives them the one signature the table can hold as a
// plain function pointer, with no state.
template <auto Make>
ItemBody wrap(BodyInputs& in) {
  return ItemBody(Make(in));
}

ItemBody secure_note(BodyInputs& in) { return ItemBody(SecureNoteBody{or_empty(std::move(in.notes))}); }
ItemBody password_item(BodyInputs& in) {
  return ItemBody(PasswordBody{or_empty(std::move(in.password)), std::move(in.notes)});
}
ItemBody custom_item(BodyInputs& in) { return ItemBody(CustomItemBody{std::move(in.notes)}); }

// The array size has to equal the number of rows. A larger one would be filled up with rows of
// empty code and null maker, and an item without a category would match those and call a null
// pointer. Codes without a row are no error; build_body makes a custom item of them.
constexpr std::array<CategoryRow, 17> category_table{{
    {"001", &wrap<login_body>},
    {"002", &wrap<credit_card_body>},
    {"003", &secure_note},
    {"004", &wrap<identity_body>},
    {"005", &password_item},
    {"100", &wrap<software_license_body>},
    {"101", &wrap<bank_account_body>},
    {"102", &wrap<database_body>},
    {"103", &wrap<driver_license_body>},
    {"105", &wrap<membership_body>},
    {"106", &wrap<passport_body>},
    {"107", &wrap<reward_program_body>},
    {"109", &wrap<wifi_body>},
    {"110", &wrap<server_body>},
    {"111", &wrap<email_account_body>},
    {"112", &wrap<api_token_body>},
    {"114", &wrap<ssh_key_body>},
}};

}  // namespace

OptionalText address_text(const PxAddress& address) { return address_line(address); }

OptionalText trimmed(const Text& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(text->view());
  if (t.empty()) return std::nullopt;
  return base::SecretString(t);
}

// Division rounds toward zero, so a negative remainder needs one day less: -1 second gives day 0
// with remainder -1, hence day -1, "1969-12-31".
base::SecretString day_text(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / 86'400;
  if (unix_seconds % 86'400 < 0) --days;  // rounded down, also before 1970
  const auto date = time::civil_from_days(days);
  return base::SecretString(fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day));
}

OptionalText field_text(const FieldList& fields, IdList ids) { return look_up(fields, ids, value_text); }
OptionalText field_date(const FieldList& fields, IdList ids) { return look_up(fields, ids, value_date); }
OptionalText field_secret(const FieldList& fields, IdList ids) { return look_up(fields, ids, value_secret); }

// Does not trim, so blanks have to be gone already, as field_text sees to. "+443" gives 443, while
// "+" alone and "443/tcp" give nothing.
std::optional<std::uint16_t> parse_port(const OptionalText& text) {
  if (!text) return std::nullopt;
  std::string_view digits = text->view();
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the value is at most 65535 before the next step and 655359
    // after it. However long the text is, 32 bits cannot overflow.
    if (value > 65'535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// "a,,b" gives "a", an empty piece and "b"; an empty text gives one empty piece.
TextList split_list(std::string_view text) {
  TextList pieces;
  while (true) {
    const std::size_t comma = text.find(',');
    pieces.emplace_back(trim_white_space(text.substr(0, comma)));
    // Has to return before the cut below: npos + 1 wraps to 0, nothing would be removed and the
    // loop would never end.
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

// Takes the inputs by value because the makers move out of them. A caller that passes an lvalue
// keeps its own intact.
ItemBody build_body(BodyInputs inputs) {
  for (const CategoryRow& row : category_table)
    if (row.code == inputs.category) return row.make(inputs);
  return custom_item(inputs);
}

// For a card with "ccnum" and "number", dropping "number" changes nothing, so it is unused;
// dropping "ccnum" puts the other number in its place, so it is used. `body` must come from the
// same inputs, and `position` must be inside the list. Makers have to give equal bodies for equal
// inputs: a random id or the current time in a body would mark every field as used.
bool field_is_used(const BodyInputs& inputs, const ItemBody& body, std::size_t position) {
  BodyInputs trial = inputs;
  trial.fields.erase(trial.fields.begin() + static_cast<std::ptrdiff_t>(position));
  const ItemBody without = build_body(std::move(trial));
  return !(without == body);
}

}  // namespace vault_core::import::one_pux
