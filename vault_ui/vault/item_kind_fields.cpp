/*
 * Describes, for each item kind, which extra entries it stores and how they are labelled, masked
 * and entered, and builds the rows that show them. The constant tables are gathered into one array
 * indexed by the kind, and the lookups read from it. The kind conversion uses the storage keys and
 * labels to decide where a value goes, so renaming a key or sharing one between kinds changes what
 * a conversion keeps. For display, the kind's own cells come first in table order, then the
 * remaining extra entries, styled by key name. Dates are stored as ISO text and parsed strictly;
 * text that does not parse is shown as it stands.
 */
#include "vault_ui/vault/item_kind_fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;
using design_system::SecureFieldMask;
using models::ItemKind;
using Texts = app_core::l10n::AppLocalizations;

namespace {

// Builds a date cell with the shared placeholder. The input type matters beyond the editor:
// field_display_value formats such a value as a date, and the conversion turns it into a date
// custom field.
constexpr ItemFieldSpec date_field(std::string_view key, ItemFieldText label) {
  return ItemFieldSpec{.key = key,
                       .label = label,
                       .placeholder = &Texts::item_kind_field_date_placeholder,
                       .input = ItemFieldInput::date};
}

// Label constants are pointers to member functions of the text table, so they hold no text
// themselves and follow the language of the table they are called on.
constexpr ItemFieldText date_of_expiry = &Texts::item_kind_field_date_of_expiry;
constexpr ItemFieldText pin_label = &Texts::item_kind_field_pin;
constexpr ItemFieldText pin_placeholder = &Texts::item_kind_field_pin_placeholder;

// The order of the entries is the order of the rows. The expiry cell is named after its month key
// but stands for two stored keys, so there is no separate entry for "expiry_year"; storage_keys
// supplies it.
constexpr std::array credit_card_fields{
    ItemFieldSpec{.key = "cardholder",
                  .label = &Texts::item_kind_field_cardholder,
                  .placeholder = &Texts::item_kind_field_cardholder_placeholder},
    ItemFieldSpec{.key = "number",
                  .label = &Texts::item_kind_field_card_number,
                  .placeholder = &Texts::item_kind_field_card_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "brand",
                  .label = &Texts::item_kind_field_card_network,
                  .placeholder = &Texts::item_kind_field_card_network_placeholder},
    ItemFieldSpec{.key = "issuer",
                  .label = &Texts::item_kind_field_card_issuer,
                  .placeholder = &Texts::item_kind_field_card_issuer_placeholder},
    ItemFieldSpec{.key = "expiry_month",
                  .label = &Texts::item_kind_field_card_expires,
                  .placeholder = &Texts::item_kind_field_card_expires_placeholder,
                  .monospace = true,
                  .input = ItemFieldInput::month_year},
    ItemFieldSpec{.key = "cvv",
                  .label = &Texts::item_kind_field_cvv,
                  .placeholder = &Texts::item_kind_field_cvv_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{.key = "pin",
                  .label = pin_label,
                  .placeholder = pin_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
};

// The name keys are the same as a passport's, so a change between the two kinds keeps both names
// in place. "email" is also where a login's username lands when it is turned into an identity.
constexpr std::array identity_fields{
    ItemFieldSpec{.key = "last_name",
                  .label = &Texts::item_kind_field_last_name,
                  .placeholder = &Texts::item_kind_field_last_name_placeholder},
    ItemFieldSpec{.key = "first_name",
                  .label = &Texts::item_kind_field_first_name,
                  .placeholder = &Texts::item_kind_field_first_name_placeholder},
    ItemFieldSpec{.key = "email",
                  .label = &Texts::item_kind_field_email,
                  .placeholder = &Texts::item_kind_field_email_placeholder},
    ItemFieldSpec{.key = "phone",
                  .label = &Texts::item_kind_field_phone,
                  .placeholder = &Texts::item_kind_field_phone_placeholder,
                  .monospace = true},
};

// The network's password is not listed because it is the item's main password, which
// item_shows_password turns on for this kind.
constexpr std::array wifi_fields{
    ItemFieldSpec{.key = "ssid",
                  .label = &Texts::item_kind_field_ssid,
                  .placeholder = &Texts::item_kind_field_ssid_placeholder,
                  .hint = &Texts::item_kind_field_ssid_hint},
};

// "token" can take over a login's password and "endpoint" its first URL when the kind changes. The
// token is shown by its first and last characters, so two tokens can be told apart without
// revealing them.
constexpr std::array api_token_fields{
    ItemFieldSpec{.key = "service",
                  .label = &Texts::item_kind_field_service,
                  .placeholder = &Texts::item_kind_field_service_placeholder},
    ItemFieldSpec{.key = "key_id",
                  .label = &Texts::item_kind_field_key_id,
                  .placeholder = &Texts::item_kind_field_key_id_placeholder,
                  .hint = &Texts::item_kind_field_key_id_hint,
                  .monospace = true},
    ItemFieldSpec{.key = "token",
                  .label = &Texts::item_kind_field_token,
                  .placeholder = &Texts::item_kind_field_token_placeholder,
                  .hint = &Texts::item_kind_field_token_hint,
                  .monospace = true,
                  .mask = SecureFieldMask::first_and_last,
                  .secret = true},
    ItemFieldSpec{.key = "endpoint",
                  .label = &Texts::item_kind_field_endpoint,
                  .placeholder = &Texts::item_kind_field_endpoint_placeholder},
    ItemFieldSpec{.key = "scopes",
                  .label = &Texts::item_kind_field_scopes,
                  .placeholder = &Texts::item_kind_field_scopes_placeholder,
                  .monospace = true},
    date_field("expires_at", &Texts::item_kind_field_expires_on),
};

constexpr ItemFieldText host_label = &Texts::item_kind_field_host;
constexpr ItemFieldText port_label = &Texts::item_kind_field_port;

// "host" and "port" are the same keys as in the server table, so changing between the two kinds
// leaves them where they are; only the database name has no place there and becomes a custom
// field. Username and password are main fields.
constexpr std::array database_fields{
    ItemFieldSpec{.key = "host",
                  .label = host_label,
                  .placeholder = &Texts::item_kind_field_database_host_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "port",
                  .label = port_label,
                  .placeholder = &Texts::item_kind_field_database_port_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "database",
                  .label = &Texts::item_kind_field_database_name,
                  .placeholder = &Texts::item_kind_field_database_name_placeholder},
};

// Differs from the database table in its placeholders and in "protocol", which becomes a text
// custom field when the item turns into a database.
constexpr std::array server_fields{
    ItemFieldSpec{.key = "host",
                  .label = host_label,
                  .placeholder = &Texts::item_kind_field_server_host_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "port",
                  .label = port_label,
                  .placeholder = &Texts::item_kind_field_server_port_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "protocol",
                  .label = &Texts::item_kind_field_protocol,
                  .placeholder = &Texts::item_kind_field_protocol_placeholder},
};

// A multi-line input is never shown as bullets, so the private key is
// masked on display without being a secret field.
constexpr std::array ssh_key_fields{
    ItemFieldSpec{.key = "private_key",
                  .label = &Texts::item_kind_field_private_key,
                  .placeholder = &Texts::item_kind_field_private_key_placeholder,
                  .hint = &Texts::item_kind_field_private_key_hint,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .input = ItemFieldInput::multiline},
    ItemFieldSpec{.key = "passphrase",
                  .label = &Texts::item_kind_field_passphrase,
                  .placeholder = &Texts::item_kind_field_passphrase_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
};

// "license_key" can take the main password of a converted item, since this kind shows no password
// of its own. "expires_at" is a key several kinds share, so the date survives a change between
// them.
constexpr std::array software_license_fields{
    ItemFieldSpec{.key = "product",
                  .label = &Texts::item_kind_field_product,
                  .placeholder = &Texts::item_kind_field_product_placeholder},
    ItemFieldSpec{.key = "license_key",
                  .label = &Texts::item_kind_field_license_key,
                  .placeholder = &Texts::item_kind_field_license_key_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{.key = "publisher",
                  .label = &Texts::item_kind_field_publisher,
                  .placeholder = &Texts::item_kind_field_publisher_placeholder},
    date_field("expires_at", date_of_expiry),
};

// The online username and password are extra entries here, not the main fields: a login turned
// into a bank account fills them, and the reverse change moves them back. The account number and
// IBAN are masked to their last four without being secret cells.
constexpr std::array bank_account_fields{
    ItemFieldSpec{
        .key = "bank", .label = &Texts::item_kind_field_bank, .placeholder = &Texts::item_kind_field_bank_placeholder},
    ItemFieldSpec{.key = "account_number",
                  .label = &Texts::item_kind_field_account_number,
                  .placeholder = &Texts::item_kind_field_account_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "account_type",
                  .label = &Texts::item_kind_field_account_type,
                  .placeholder = &Texts::item_kind_field_account_type_placeholder},
    ItemFieldSpec{.key = "routing_or_swift",
                  .label = &Texts::item_kind_field_routing,
                  .placeholder = &Texts::item_kind_field_routing_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "iban",
                  .label = &Texts::item_kind_field_iban,
                  .placeholder = &Texts::item_kind_field_iban_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "pin",
                  .label = pin_label,
                  .placeholder = pin_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    ItemFieldSpec{.key = "online_username",
                  .label = &Texts::item_kind_field_online_username,
                  .placeholder = &Texts::item_kind_field_online_username_placeholder},
    ItemFieldSpec{.key = "online_password",
                  .label = &Texts::item_kind_field_online_password,
                  .placeholder = &Texts::item_kind_field_online_password_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::full,
                  .secret = true},
    date_field("expires_at", date_of_expiry),
};

// Shared by the tables below, so that cells with the same meaning carry the same text. The
// conversion matches custom fields by label, so a differing text would keep a value from being
// taken back.
constexpr ItemFieldText last_name = &Texts::item_kind_field_last_name;
constexpr ItemFieldText first_name = &Texts::item_kind_field_first_name;
constexpr ItemFieldText country_label = &Texts::item_kind_field_country;
constexpr ItemFieldText date_of_issue = &Texts::item_kind_field_date_of_issue;

// "number" is also the key of a card's and a driver's license's number, so a change among these
// kinds keeps the value and only its label differs. The date of birth has a cell in this table
// alone.
constexpr std::array passport_fields{
    ItemFieldSpec{.key = "last_name", .label = last_name, .placeholder = &Texts::item_kind_field_last_name_placeholder},
    ItemFieldSpec{
        .key = "first_name", .label = first_name, .placeholder = &Texts::item_kind_field_first_name_placeholder},
    ItemFieldSpec{.key = "number",
                  .label = &Texts::item_kind_field_passport_number,
                  .placeholder = &Texts::item_kind_field_passport_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{
        .key = "country", .label = country_label, .placeholder = &Texts::item_kind_field_passport_country_placeholder},
    date_field("issued_at", date_of_issue),
    date_field("expires_at", date_of_expiry),
    date_field("date_of_birth", &Texts::item_kind_field_date_of_birth),
};

// The holder's name is one cell here but two in a passport, so a change between these kinds turns
// the names into custom fields, while number, country and both dates stay under their keys.
constexpr std::array driver_license_fields{
    ItemFieldSpec{.key = "holder_name",
                  .label = &Texts::item_kind_field_holder_name,
                  .placeholder = &Texts::item_kind_field_holder_name_placeholder},
    ItemFieldSpec{.key = "number",
                  .label = &Texts::item_kind_field_license_number,
                  .placeholder = &Texts::item_kind_field_license_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "class",
                  .label = &Texts::item_kind_field_license_class,
                  .placeholder = &Texts::item_kind_field_license_class_placeholder},
    ItemFieldSpec{
        .key = "country", .label = country_label, .placeholder = &Texts::item_kind_field_license_country_placeholder},
    date_field("issued_at", date_of_issue),
    date_field("expires_at", date_of_expiry),
};

// The address and password are the item's main fields. The server names have their own keys, not
// "host", so the conversion neither puts a URL into them nor makes one from them.
constexpr std::array email_account_fields{
    ItemFieldSpec{.key = "imap_host",
                  .label = &Texts::item_kind_field_imap_host,
                  .placeholder = &Texts::item_kind_field_imap_host_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "imap_port",
                  .label = &Texts::item_kind_field_imap_port,
                  .placeholder = &Texts::item_kind_field_imap_port_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "smtp_host",
                  .label = &Texts::item_kind_field_smtp_host,
                  .placeholder = &Texts::item_kind_field_smtp_host_placeholder,
                  .monospace = true},
    ItemFieldSpec{.key = "smtp_port",
                  .label = &Texts::item_kind_field_smtp_port,
                  .placeholder = &Texts::item_kind_field_smtp_port_placeholder,
                  .monospace = true},
};

// One label serves two different keys, "membership_number" and "member_number".
constexpr ItemFieldText member_id = &Texts::item_kind_field_member_id;
constexpr ItemFieldText tier_label = &Texts::item_kind_field_tier;

// Changing to a reward program keeps "tier", whose key is the same there. The member number has
// another key, so it becomes a custom field, concealed because its cell is masked.
constexpr std::array membership_fields{
    ItemFieldSpec{.key = "organization",
                  .label = &Texts::item_kind_field_organization,
                  .placeholder = &Texts::item_kind_field_organization_placeholder},
    ItemFieldSpec{.key = "membership_number",
                  .label = member_id,
                  .placeholder = &Texts::item_kind_field_membership_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{
        .key = "tier", .label = tier_label, .placeholder = &Texts::item_kind_field_membership_tier_placeholder},
    date_field("joined_at", &Texts::item_kind_field_member_since),
    date_field("expires_at", date_of_expiry),
};

// This kind has no date cells, so a membership's dates become date custom fields when it is turned
// into one.
constexpr std::array reward_program_fields{
    ItemFieldSpec{.key = "program",
                  .label = &Texts::item_kind_field_program,
                  .placeholder = &Texts::item_kind_field_program_placeholder},
    ItemFieldSpec{.key = "member_number",
                  .label = member_id,
                  .placeholder = &Texts::item_kind_field_member_number_placeholder,
                  .monospace = true,
                  .mask = SecureFieldMask::last_four},
    ItemFieldSpec{.key = "tier", .label = tier_label, .placeholder = &Texts::item_kind_field_reward_tier_placeholder},
    ItemFieldSpec{.key = "points",
                  .label = &Texts::item_kind_field_points,
                  .placeholder = &Texts::item_kind_field_points_placeholder,
                  .monospace = true},
};

// Kinds whose cells are all the editor's common ones (username, password,
// notes, or a project's own sections).
constexpr std::array<ItemFieldSpec, 0> login_fields{};
constexpr std::array<ItemFieldSpec, 0> password_fields{};
constexpr std::array<ItemFieldSpec, 0> secure_note_fields{};
constexpr std::array<ItemFieldSpec, 0> custom_item_fields{};
constexpr std::array<ItemFieldSpec, 0> project_fields{};

// Every kind's cells, by the kind table: a kind without its `<name>_fields`
// above does not compile.
#define ORBALEN_KIND_FIELDS(Pascal, snake, camel) std::span<const ItemFieldSpec>(snake##_fields),
// Filled in the order of the kind list, which has to match the enum's numbering because fields_of
// uses the kind's value as the index. The spans refer to the constant arrays above and stay valid
// for the whole run.
constexpr std::array<std::span<const ItemFieldSpec>, models::item_kind_count> kind_fields{
    ORBALEN_ITEM_KINDS(ORBALEN_KIND_FIELDS)};
#undef ORBALEN_KIND_FIELDS

std::span<const ItemFieldSpec> fields_of(ItemKind kind) noexcept {
  // The remainder keeps the index inside the table even for a value outside the enum; with a count
  // of n, the value n would read the first kind's cells instead of memory past the end.
  return kind_fields[static_cast<std::size_t>(kind) % kind_fields.size()];
}

// Extra keys the detail view shows in the monospaced style when no kind field lists them.
constexpr std::array<std::string_view, 21> monospace_extra_keys{
    "number",     "license_key", "token",        "id_number",   "account_number", "routing_number",
    "iban",       "swift",       "pin",          "cvv",         "member_id",      "host",
    "ip",         "port",        "expiry_month", "expiry_year", "expiry",         "private_key",
    "public_key", "fingerprint", "key_type",
};

bool is_monospace_extra(std::string_view key) noexcept {
  return std::find(monospace_extra_keys.begin(), monospace_extra_keys.end(), key) != monospace_extra_keys.end();
}

// Gives an empty view both for a missing key and for a blank value, so callers need one test. The
// view points into the item's own storage and must not outlive it.
std::string_view trimmed_extra(const models::VaultItem& item, std::string_view key) noexcept {
  const base::SecretString* value = models::find_extra(item.extra, key);
  return value ? models::trim_text(value->view()) : std::string_view();
}

// Exactly `width` ASCII digits at `at`.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t width) {
  // A success therefore also proves that the text reaches to `at + width`; the callers rely on
  // this before they read separators by index.
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    // Signs and spaces are refused too, which a general number parser might let through. With the
    // widths used here, two and four, the value cannot overflow.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "hh:mm[:ss[.fff...]]" then nothing, "Z", or "+hh:mm" / "+hhmm" / "+hh".
bool valid_time_part(std::string_view text) {
  // Minutes that were read mean at least five characters, so the separator at index 2 exists. The
  // test for missing values has to stay first in the condition.
  const auto hours = digits_at(text, 0, 2);
  const auto minutes = digits_at(text, 3, 2);
  if (!hours || !minutes || text[2] != ':' || *hours > 23 || *minutes > 59) return false;
  // The position after "hh:mm". For "12:30:45.250Z" it moves to 8 after the seconds and to 12
  // after the fraction, leaving "Z" as the zone.
  std::size_t at = 5;
  if (at < text.size() && text[at] == ':') {
    const auto seconds = digits_at(text, at + 1, 2);
    // Second 60, a leap second, is refused.
    if (!seconds || *seconds > 59) return false;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      const std::size_t start = ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      // A point or comma needs at least one digit after it, so "12:30:45." is not a time.
      if (at == start) return false;
    }
  }
  const std::string_view zone = text.substr(at);
  if (zone.empty() || zone == "Z" || zone == "z") return true;
  if (zone[0] != '+' && zone[0] != '-') return false;
  const auto zone_hours = digits_at(zone, 1, 2);
  if (!zone_hours || *zone_hours > 23) return false;
  // Two zone digits were read, so the zone has at least three characters and cutting there cannot
  // throw.
  std::string_view rest = zone.substr(3);
  if (rest.starts_with(':')) rest.remove_prefix(1);
  // Tells "+02", which is complete, from "+02:", where the colon was removed and nothing follows.
  if (rest.empty()) return zone.size() == 3;
  const auto zone_minutes = digits_at(rest, 0, 2);
  // The length test refuses trailing text: "+0530" leaves "30" and passes, "+05:300" leaves three
  // characters and fails.
  return zone_minutes && *zone_minutes <= 59 && rest.size() == 2;
}

}  // namespace

std::optional<std::string> ItemFieldSpec::hint_in(const app_core::l10n::AppLocalizations& table) const {
  // A null pointer means the field has no hint and must not be called through.
  if (hint == nullptr) return std::nullopt;
  return std::string((table.*hint)());
}

// The one place that knows an expiry cell covers two entries. Code that looks for stored values by
// key has to go through here, not through `key`, or it misses the year.
std::vector<std::string_view> ItemFieldSpec::storage_keys() const {
  if (input == ItemFieldInput::month_year) return {"expiry_month", "expiry_year"};
  return {key};
}

// Returns copies in a vector the caller owns, so pointers to its elements last only as long as
// that vector.
std::vector<ItemFieldSpec> item_field_specs(ItemKind kind) {
  const auto fields = fields_of(kind);
  return {fields.begin(), fields.end()};
}

// The views refer to string literals, so they stay valid after the list and the specs are gone. A
// kind without cells gives an empty list.
std::vector<std::string_view> item_field_storage_keys(ItemKind kind) {
  std::vector<std::string_view> keys;
  for (const auto& field : fields_of(kind))
    for (const auto key : field.storage_keys()) keys.push_back(key);
  return keys;
}

// The conversion also uses this text, both to name a username it turns into a custom field and to
// recognise one it can take back.
std::string item_username_label(const app_core::l10n::AppLocalizations& table, ItemKind kind) {
  return std::string(kind == ItemKind::EmailAccount ? table.item_kind_field_email_address()
                                                    : table.item_kind_field_username());
}

std::string item_password_label(const app_core::l10n::AppLocalizations& table, ItemKind kind) {
  switch (kind) {
    case ItemKind::Wifi: return std::string(table.item_kind_field_wifi_password());
    case ItemKind::Database:
    case ItemKind::Server: return std::string(table.item_kind_field_login_password());
    case ItemKind::EmailAccount: return std::string(table.item_kind_field_email_password());
    // Also covers kinds that show no password: the conversion asks for the source kind's label
    // whenever the item holds one, shown or not.
    default: return std::string(table.item_kind_field_password());
  }
}

// Decides more than visibility: when the kind changes, a username the target does not show is
// moved to an extra entry or a custom field.
bool item_shows_username(ItemKind kind) noexcept {
  return kind == ItemKind::Login || kind == ItemKind::Database || kind == ItemKind::Server ||
         kind == ItemKind::EmailAccount;
}

bool item_shows_password(ItemKind kind) noexcept {
  // A kind added to the username list gets a password cell as well; the two kinds named here have
  // a password alone.
  return item_shows_username(kind) || kind == ItemKind::Password || kind == ItemKind::Wifi;
}

// Accepts "yyyy-mm-dd", optionally followed by a full time. The text must already be trimmed,
// since the digits are read at fixed positions.
std::optional<models::local_calendar::Date> parse_iso_date(std::string_view text) {
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  // The day ends at index 10, so once it was read both dashes can be indexed.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  // The month is checked before it is passed to days_in_month, which is thus asked only about
  // months 1 to 12. "2023-02-29" fails here, "2024-02-29" passes.
  if (*month < 1 || *month > 12 || *day < 1 || *day > models::local_calendar::days_in_month(*year, *month))
    return std::nullopt;
  if (text.size() > 10) {
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
    // A separator with nothing after it, as in "2024-05-01T", is refused because the empty time
    // has no hours.
    if (!valid_time_part(text.substr(11))) return std::nullopt;
  }
  // The time is checked but dropped, and no zone shift is applied: "2024-05-01T23:30:00-05:00"
  // stays 1 May, whatever the local zone.
  return models::local_calendar::Date{*year, *month, *day};
}

// Gives an empty value when there is nothing to show, which item_field_views takes as the sign to
// leave the row out.
base::SecretString field_display_value(const models::VaultItem& item, const ItemFieldSpec& field,
                                       const DateFormatter& format_date) {
  switch (field.input) {
    case ItemFieldInput::date: {
      const std::string_view text = trimmed_extra(item, field.key);
      if (const auto date = parse_iso_date(text)) return base::SecretString(format_date(*date));
      // Text that is no ISO date is shown trimmed but otherwise unchanged, so the user still sees
      // what is stored.
      return base::SecretString(text);
    }
    case ItemFieldInput::month_year: {
      const std::string_view month = trimmed_extra(item, "expiry_month");
      const std::string_view year = trimmed_extra(item, "expiry_year");
      // One half is enough for a row; the cell is empty only when month and year both are.
      if (month.empty() && year.empty()) return {};
      return base::SecretString(logic::merged_expiry(month, year));
    }
    case ItemFieldInput::text:
    case ItemFieldInput::multiline: break;
  }
  const base::SecretString* value = models::find_extra(item.extra, field.key);
  if (value == nullptr || models::trim_text(value->view()).empty()) return {};
  // Plain and multi-line text is returned untrimmed, so the line breaks and spacing of a private
  // key are preserved.
  return *value;
}

// Works in two passes: the kind's cells in table order, then the extra entries no cell covers, so
// values under unknown keys or left from elsewhere still show up.
std::vector<ItemFieldView> item_field_views(const app_core::l10n::AppLocalizations& table,
                                            const models::VaultItem& item, const DateFormatter& format_date) {
  std::vector<std::string_view> covered;
  std::vector<ItemFieldView> rows;
  for (const auto& field : fields_of(item.kind)) {
    // Recorded before the blank check, so that a cell without a row still claims its keys and the
    // second pass cannot list them under a generic label.
    for (const auto key : field.storage_keys()) covered.push_back(key);
    base::SecretString value = field_display_value(item, field, format_date);
    if (models::trim_text(value.view()).empty()) continue;
    rows.push_back({std::string(field.key), field.label_in(table), std::move(value), field.monospace, field.mask});
  }
  const auto is_covered = [&covered](std::string_view key) {
    return std::find(covered.begin(), covered.end(), key) != covered.end();
  };
  for (auto& [key, value] : logic::display_extra_entries(item)) {
    // A joined "expiry" entry is skipped as well when the kind has an expiry cell, since that cell
    // already stands for both halves and the date would appear twice.
    if (is_covered(key) || (key == "expiry" && is_covered("expiry_month"))) continue;
    if (models::trim_text(value.view()).empty()) continue;
    // With no field spec to go by, label, font and mask are all derived from the key's name.
    rows.push_back({key, logic::humanize_field_key(table, item.kind, key), std::move(value), is_monospace_extra(key),
                    logic::mask_for_field_key(key)});
  }
  return rows;
}

std::vector<ItemFieldView> item_field_views(const app_core::l10n::AppLocalizations& table,
                                            const models::VaultItem& item) {
  // The formatter holds the table by reference; it is called only while the rows are being built,
  // so the reference does not outlive the call.
  return item_field_views(table, item,
                          [&table](models::local_calendar::Date date) { return l10n::format_local_date(table, date); });
}

}  // namespace vault_ui::vault
