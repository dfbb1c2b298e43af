/*
 * Converts vault items between the bridge's records and the app's `VaultItem`, in both directions.
 * Reading fills the common fields from the summary, then lets `BodyReader` spread the typed body
 * over the item's own members and the `extra` key list, and last sorts the custom fields into
 * `extra` or the visible ones. Writing goes back through `body_of` and `custom_fields_of`, which
 * look up the same keys. A key spelled differently on the two sides would therefore lose its value
 * at the next save. Reminders have their own pair of functions, and numbers that don't fit the
 * bridge's narrower types are dropped or clamped.
 */
#include "apps/orbalen/services/item_convert.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/overloaded.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace apps::orbalen::services {

namespace models = app_core::models;
using base::SecretString;
using bridge::ItemBodyDto;
using models::ExtraFields;
using models::ItemKind;
using models::VaultItem;

// The bridge's body union numbers its alternatives as the kind table does:
// the kind of a body read from the core is its position.
#define ORBALEN_DTO_AT_ITS_KIND(Pascal, snake, camel)                                                              \
  static_assert(                                                                                                   \
      std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(ItemKind::Pascal), ItemBodyDto::Variant>, \
                     bridge::ItemBodyDto_##Pascal>);
// This expands to one assertion per kind, so a kind added or moved on one side stops the build.
// The size check below also catches an extra alternative at the end of the union, which no kind
// would point at.
ORBALEN_ITEM_KINDS(ORBALEN_DTO_AT_ITS_KIND)
#undef ORBALEN_DTO_AT_ITS_KIND
static_assert(std::variant_size_v<ItemBodyDto::Variant> == models::item_kind_count);

namespace {

using base::Overloaded;

// Custom items keep these in `extra` rather than as visible custom fields.
constexpr std::array<std::string_view, 32> hidden_legacy_keys = {
    "bank_name",
    "account_holder",
    "account_number",
    "iban",
    "swift",
    "full_name",
    "number",
    "country",
    "date_of_issue",
    "date_of_expiry",
    "license_number",
    "state",
    "class",
    "expiry",
    "imap_host",
    "imap_port",
    "smtp_host",
    "smtp_port",
    "organization",
    "member_id",
    "member_since",
    "membership_no",
    "program_name",
    "reward_account",
    "tier",
    "program",
    "points",
    "passkey_credential_id",
    "passkey_private_key",
    "passkey_algorithm",
    "passkey_rp_id",
    "passkey_user_handle",
};

// The match is exact, with case counted. Both directions use it: `read_custom_fields` sends such
// labels to `extra`, and `custom_fields_of` keeps them from being sent twice.
bool is_hidden_legacy_key(std::string_view label) noexcept {
  return std::find(hidden_legacy_keys.begin(), hidden_legacy_keys.end(), label) != hidden_legacy_keys.end();
}

// Both views point at string literals, so a key taken from an entry stays valid after the table it
// came from is gone.
struct Alias {
  std::string_view label;
  std::string_view key;
};

// The labels a text custom field may carry to fill a storage key of its kind.
std::vector<Alias> aliases_of(ItemKind kind) {
  // Each table starts with the storage keys mapped to themselves, then lists the other labels
  // accepted for them. The kind matters: `membership_no` fills `membership_number` on a membership
  // but `member_number` on a reward program.
  switch (kind) {
    // Two labels may lead to one key, as `bank` and `bank_name` do. `read_custom_fields` then
    // keeps the first value that isn't empty.
    case ItemKind::BankAccount:
      return {{"bank", "bank"},
              {"account_number", "account_number"},
              {"account_type", "account_type"},
              {"routing_or_swift", "routing_or_swift"},
              {"iban", "iban"},
              {"pin", "pin"},
              {"online_username", "online_username"},
              {"online_password", "online_password"},
              {"expires_at", "expires_at"},
              {"bank_name", "bank"},
              {"swift", "routing_or_swift"}};
    case ItemKind::Passport:
      // `full_name` goes whole into `last_name`; no attempt is made to split it into two names.
      return {{"last_name", "last_name"},
              {"first_name", "first_name"},
              {"number", "number"},
              {"country", "country"},
              {"issued_at", "issued_at"},
              {"expires_at", "expires_at"},
              {"date_of_birth", "date_of_birth"},
              {"full_name", "last_name"},
              {"date_of_issue", "issued_at"},
              {"date_of_expiry", "expires_at"}};
    // `state` fills `country` here, so a licence that has both keeps whichever was there first
    // with text in it.
    case ItemKind::DriverLicense:
      return {{"holder_name", "holder_name"}, {"number", "number"},       {"class", "class"},
              {"country", "country"},         {"issued_at", "issued_at"}, {"expires_at", "expires_at"},
              {"full_name", "holder_name"},   {"state", "country"},       {"expiry", "expires_at"}};
    case ItemKind::Membership:
      return {{"organization", "organization"},
              {"membership_number", "membership_number"},
              {"tier", "tier"},
              {"joined_at", "joined_at"},
              {"expires_at", "expires_at"},
              {"membership_no", "membership_number"},
              {"expiry", "expires_at"}};
    case ItemKind::RewardProgram:
      return {{"program", "program"},
              {"member_number", "member_number"},
              {"tier", "tier"},
              {"points", "points"},
              {"membership_no", "member_number"}};
    // For the other kinds no label is special, and a text custom field stays a custom field.
    default: return {};
  }
}

// The table is a temporary, but the returned view refers to a literal and not to the table, so it
// outlives this call.
std::optional<std::string_view> alias_key(ItemKind kind, std::string_view label) {
  for (const auto& alias : aliases_of(kind))
    if (alias.label == label) return alias.key;
  return std::nullopt;
}

// Replaces the value in place when the key exists and appends otherwise, so the entry keeps its
// position and the key isn't doubled. Position counts for custom items, whose `extra` entries are
// numbered in list order when they are written.
void set_extra(ExtraFields& extra, std::string_view key, SecretString value) {
  for (auto& [k, v] : extra) {
    if (k != key) continue;
    v = std::move(value);
    return;
  }
  extra.emplace_back(std::string(key), std::move(value));
}

// The result always holds a text: an empty secret gives an empty string, not an absent one.
std::optional<std::string> text_of(const SecretString& secret) { return std::string(secret.view()); }

// Fills the item from the body, kind by kind.
class BodyReader {
 public:
  // There is one call operator for each body type, and `std::visit` needs them all: a new
  // alternative in the union doesn't compile until it is handled here. The item should come with
  // an empty `extra`, because `add` appends without looking for an existing key.
  explicit BodyReader(VaultItem& item) : item_(item) {}

  void operator()(const bridge::ItemBodyDto_Login& b) {
    item_.username = b.username;
    item_.password = b.password;
    for (const auto& url : b.urls) {
      item_.urls.push_back(url.url);
      // The match mode is kept beside the URL under the URL's text, which is how `mode_of` finds
      // it again. The cast carries the number over unchanged, so the two enumerations must number
      // their modes alike.
      item_.url_modes.emplace_back(url.url, static_cast<models::UrlMatchMode>(url.match_mode));
    }
    item_.totp = b.totp;
    item_.notes = b.notes;
  }
  void operator()(const bridge::ItemBodyDto_Password& b) {
    item_.password = b.password;
    item_.notes = b.notes;
  }
  // A secure note has no separate member for its content: it lives in `notes`, and `body_of` takes
  // it from there.
  void operator()(const bridge::ItemBodyDto_SecureNote& b) { item_.notes = text_of(b.content); }
  void operator()(const bridge::ItemBodyDto_CreditCard& b) {
    item_.notes = b.notes;
    add_if_set("cardholder", b.cardholder);
    // The number is added even when empty because the body always has one, while an optional field
    // that is absent leaves no key at all.
    add("number", b.number);
    add_number("expiry_month", b.expiry_month);
    add_number("expiry_year", b.expiry_year);
    add_if_set("cvv", b.cvv);
    add_if_set("brand", b.brand);
    add_if_set("issuer", b.issuer);
    add_if_set("pin", b.pin);
  }
  void operator()(const bridge::ItemBodyDto_Identity& b) {
    add_if_set("last_name", b.last_name);
    add_if_set("first_name", b.first_name);
    add_if_set("email", b.email);
    add_if_set("phone", b.phone);
    add_if_set("gender", b.gender);
    add_if_set("date_of_birth", b.date_of_birth);
    add_if_set("nationality", b.nationality);
    add_if_set("address", b.address);
  }
  void operator()(const bridge::ItemBodyDto_Wifi& b) {
    item_.password = b.password;
    item_.notes = b.notes;
    add("ssid", b.ssid);
    add_if_set("security", b.security);
    // The key is written only for a hidden network. `body_of` compares the text with "true", so a
    // missing key reads as not hidden.
    if (b.hidden) add("hidden", "true");
  }
  void operator()(const bridge::ItemBodyDto_ApiToken& b) {
    item_.notes = b.notes;
    add_if_set("service", b.service);
    add_if_set("key_id", b.key_id);
    add("token", b.token);
    add_if_set("endpoint", b.endpoint);
    // A list of scopes becomes one editable text, which `split_scopes` takes apart again on the
    // way back. An empty list leaves no key.
    if (!b.scopes.empty()) add("scopes", join_scopes(b.scopes));
    add_if_set("expires_at", b.expires_at);
  }
  void operator()(const bridge::ItemBodyDto_Database& b) {
    credentials(b.username, b.password, b.notes);
    add("host", b.host);
    add_number("port", b.port);
    add_if_set("database", b.database);
    add_if_set("db_type", b.db_type);
    add_if_set("connection_string", b.connection_string);
  }
  void operator()(const bridge::ItemBodyDto_Server& b) {
    credentials(b.username, b.password, b.notes);
    add("host", b.host);
    add_number("port", b.port);
    add_if_set("protocol", b.protocol);
  }
  void operator()(const bridge::ItemBodyDto_SshKey& b) {
    item_.notes = b.notes;
    add("private_key", b.private_key);
    add_if_set("passphrase", b.passphrase);
    add_if_set("public_key", b.public_key);
    add_if_set("fingerprint", b.fingerprint);
    add_if_set("key_type", b.key_type);
  }
  void operator()(const bridge::ItemBodyDto_SoftwareLicense& b) {
    item_.notes = b.notes;
    add("product", b.product);
    add("license_key", b.license_key);
    add_if_set("publisher", b.publisher);
    add_if_set("expires_at", b.expires_at);
    add_if_set("version", b.version);
    add_if_set("license_type", b.license_type);
    add_if_set("registered_email", b.registered_email);
    add_if_set("purchased_at", b.purchased_at);
  }
  void operator()(const bridge::ItemBodyDto_BankAccount& b) {
    item_.notes = b.notes;
    add_if_set("expires_at", b.expires_at);
    // The bank is a plain string in the body, where empty stands for not given. Leaving the key
    // out keeps an empty row from `extra`, and `body_of` turns the missing key back into an empty
    // string.
    add_if_not_empty("bank", b.bank);
    add_if_set("account_number", b.account_number);
    add_if_set("account_type", b.account_type);
    add_if_set("routing_or_swift", b.routing_or_swift);
    add_if_set("iban", b.iban);
    add_if_set("pin", b.pin);
    add_if_set("online_username", b.online_username);
    add_if_set("online_password", b.online_password);
  }
  void operator()(const bridge::ItemBodyDto_Passport& b) {
    item_.notes = b.notes;
    add_if_set("last_name", b.last_name);
    add_if_set("first_name", b.first_name);
    add_if_not_empty("number", b.number);
    add_if_set("country", b.country);
    add_if_set("issued_at", b.issued_at);
    add_if_set("expires_at", b.expires_at);
    add_if_set("date_of_birth", b.date_of_birth);
  }
  void operator()(const bridge::ItemBodyDto_DriverLicense& b) {
    item_.notes = b.notes;
    add_if_set("holder_name", b.holder_name);
    add_if_not_empty("number", b.number);
    // The record's member has an underscore since `class` is a C++ keyword; the storage key keeps
    // the plain word.
    add_if_set("class", b.class_);
    add_if_set("country", b.country);
    add_if_set("issued_at", b.issued_at);
    add_if_set("expires_at", b.expires_at);
  }
  void operator()(const bridge::ItemBodyDto_EmailAccount& b) {
    // The mail address is held as the item's username, so code that works with usernames also
    // covers mail accounts. `body_of` writes it back from there.
    item_.username = b.address;
    item_.password = b.password;
    item_.notes = b.notes;
    add_if_set("imap_host", b.imap_host);
    add_number("imap_port", b.imap_port);
    add_if_set("smtp_host", b.smtp_host);
    add_number("smtp_port", b.smtp_port);
  }
  void operator()(const bridge::ItemBodyDto_Membership& b) {
    item_.notes = b.notes;
    add_if_not_empty("organization", b.organization);
    add_if_set("membership_number", b.membership_number);
    add_if_set("tier", b.tier);
    add_if_set("joined_at", b.joined_at);
    add_if_set("expires_at", b.expires_at);
  }
  void operator()(const bridge::ItemBodyDto_RewardProgram& b) {
    item_.notes = b.notes;
    add_if_not_empty("program", b.program);
    add_if_set("member_number", b.member_number);
    add_if_set("tier", b.tier);
    add_number("points", b.points);
  }
  // A custom item's body carries nothing but notes. Its other contents arrive as custom fields and
  // are sorted by `read_custom_fields`.
  void operator()(const bridge::ItemBodyDto_CustomItem& b) { item_.notes = b.notes; }
  void operator()(const bridge::ItemBodyDto_Project& b) {
    item_.notes = b.notes;
    item_.project = project_of(b);
  }

 private:
  void credentials(const std::optional<std::string>& username, const std::optional<SecretString>& password,
                   const std::optional<std::string>& notes) {
    item_.username = username;
    item_.password = password;
    item_.notes = notes;
  }
  // Appends without a search, which is enough because each body type names a key once and
  // `detail_to_item` starts from a new item.
  void add(std::string_view key, std::string_view value) { item_.extra.emplace_back(std::string(key), value); }
  template <class Text>
  void add_if_set(std::string_view key, const std::optional<Text>& value) {
    // Tests for presence, not for text: a field set to an empty string stays in `extra` as an
    // empty entry and goes back as an empty string, distinct from an absent one.
    if (value) add(key, std::string_view(*value));
  }
  void add_if_not_empty(std::string_view key, std::string_view value) {
    if (!value.empty()) add(key, value);
  }
  template <class Number>
  void add_number(std::string_view key, const std::optional<Number>& value) {
    // Widening to 64 bits first lets one conversion serve every field, from a one-byte month to
    // the points of a reward program. `number_at` reads the decimal text back within the field's
    // own limit.
    if (value) add(key, std::to_string(static_cast<std::uint64_t>(*value)));
  }
  // {"read", "write"} becomes "read, write".
  static std::string join_scopes(const std::vector<std::string>& scopes) {
    std::string joined;
    for (const auto& scope : scopes) {
      if (!joined.empty()) joined += ", ";
      joined += scope;
    }
    return joined;
  }
  // Optional texts that are absent become empty strings in the model. `project_body` does the
  // reverse and sends an empty repo, base URL or description as absent.
  static models::ProjectData project_of(const bridge::ItemBodyDto_Project& b) {
    models::ProjectData data{.repo = b.repo.value_or("")};
    for (const auto& env : b.environments) {
      models::ProjectEnvironment environment{
          .stage = env.stage, .base_url = env.base_url.value_or(""), .links = {}, .is_protected = env.protected_};
      for (const auto& link : env.links) environment.links.push_back({link.item_id, link.label});
      data.environments.push_back(std::move(environment));
    }
    for (const auto& var : b.variables) {
      models::ProjectVariable variable{
          .key = var.key, .secret = var.secret, .description = var.description.value_or(""), .values = {}};
      for (const auto& value : var.values) {
        models::VariableValue next{.stage = value.stage};
        // A value is either a reference to another item's field or a literal. When an item id is
        // present the literal is not read, even if the record has one.
        if (value.ref_item_id) {
          next.ref_item_id = value.ref_item_id;
          next.ref_field = value.ref_field.value_or("");
        } else {
          next.value = value.literal.value_or(SecretString());
        }
        variable.values.push_back(std::move(next));
      }
      data.variables.push_back(std::move(variable));
    }
    return data;
  }

  VaultItem& item_;
};

// Sorts each field to one of three places: a hidden key of a custom item into `extra`, an accepted
// label into its storage key, and the rest into the visible custom fields. It must run after the
// body was read, because it needs the item's kind and has to see which keys the body already
// filled.
void read_custom_fields(VaultItem& item, const std::vector<bridge::CustomFieldDto>& fields) {
  for (const auto& field : fields) {
    const auto type = models::custom_field_type_from_name(field.field_type);
    // Only text fields are moved. A field of another type keeps its place among the custom fields
    // even when its label matches a key.
    const bool text = type == models::CustomFieldType::Text;
    // Here a later field with the same label replaces the earlier one, unlike the aliases below,
    // where the first text stands.
    if (text && item.kind == ItemKind::CustomItem && is_hidden_legacy_key(field.label)) {
      set_extra(item.extra, field.label, field.value);
      continue;
    }
    if (auto key = text ? alias_key(item.kind, field.label) : std::nullopt) {
      // The body's own value wins over a labelled field. For a bank account without a bank, a text
      // field `bank_name` of "North" gives `bank` = "North"; if the body already says "South",
      // that stays and the field is passed over. An empty entry counts as missing and is filled.
      const auto* present = models::find_extra(item.extra, *key);
      if (present == nullptr || present->empty()) set_extra(item.extra, *key, field.value);
      continue;
    }
    item.custom_fields.push_back(
        {.label = field.label, .type = type, .value = field.value, .order = static_cast<int>(field.order)});
  }
}

// From a summary given to keep, its texts are moved rather than copied.
template <class Summary>
void take_summary_fields(VaultItem& item, Summary&& s) {
  // `s` is forwarded several times, but each time just the named member is taken from it, so the
  // members read later are still whole. Reading the same member twice would find it emptied when
  // the summary was given to keep.
  item.id = std::forward<Summary>(s).id;
  // The kind comes from the summary's text and not from the body's alternative, so a list entry
  // without a body has it too. `read_custom_fields` relies on it being set by now.
  item.kind = kind_from_string(s.kind);
  item.title = std::forward<Summary>(s).title;
  item.subtitle = std::forward<Summary>(s).subtitle;
  item.host = std::forward<Summary>(s).host;
  item.tags = std::forward<Summary>(s).tags;
  item.favorite = s.favorite;
  item.watchtower_ignored = s.watchtower_ignored;
  item.ai_readable = s.ai_readable;
  item.ai_use_only = s.ai_use_only;
  item.reminder_due_at = s.reminder_due_at;
  // Without a value in the summary the model's own default for the lead days stays.
  if (s.reminder_lead_days) item.reminder_lead_days = static_cast<int>(*s.reminder_lead_days);
  // A creation time of 0 means none was given, and the last change stands in for it: created 0 and
  // updated 5000 give 5000 for both.
  item.created_at = s.created_at != 0 ? s.created_at : s.updated_at;
  item.updated_at = s.updated_at;
  item.last_used_at = s.last_used_at;
  item.archived_at = s.archived_at;
  item.deleted_at = s.deleted_at;
  item.version = s.version;
}

// `extra` under `key`, as it is stored.
const SecretString* extra_of(const VaultItem& item, std::string_view key) {
  // Null when the key is absent. The pointer leads into the item's own list, so it must not be
  // kept across a change of `extra`.
  return models::find_extra(item.extra, key);
}
// An entry that exists but is empty gives an empty string, so a caller's `value_or` fallback
// applies only when the key is missing altogether.
std::optional<std::string> text_at(const VaultItem& item, std::string_view key) {
  const auto* value = extra_of(item, key);
  return value ? std::optional<std::string>(std::string(value->view())) : std::nullopt;
}
// Like `text_at`, but the copy stays in the secret type instead of becoming a plain string.
std::optional<SecretString> secret_at(const VaultItem& item, std::string_view key) {
  const auto* value = extra_of(item, key);
  return value ? std::optional<SecretString>(*value) : std::nullopt;
}
// For body fields that are not optional, where a missing key has to become an empty secret.
SecretString secret_or_empty(const VaultItem& item, std::string_view key) {
  const auto* value = extra_of(item, key);
  return value ? *value : SecretString();
}
// Reads a number back from its text within the range of `Number`. For a one-byte month "12" gives
// 12, while "300" and "1x" give no value rather than a wrapped or partial one.
template <class Number>
std::optional<Number> number_at(const VaultItem& item, std::string_view key) {
  const auto* value = extra_of(item, key);
  if (value == nullptr) return std::nullopt;
  auto parsed = parse_bounded(value->view(), std::numeric_limits<Number>::max());
  return parsed ? std::optional<Number>(static_cast<Number>(*parsed)) : std::nullopt;
}

// Cuts at commas, trims each part and drops the empty ones: "read, ,write" gives {"read",
// "write"}, and an empty text gives no scopes.
std::vector<std::string> split_scopes(std::string_view text) {
  std::vector<std::string> scopes;
  std::size_t start = 0;
  // `start` may equal the length after a trailing comma. That last pass sees an empty part, finds
  // no further comma and ends the loop.
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const auto end = comma == std::string_view::npos ? text.size() : comma;
    const auto part = models::trim_text(text.substr(start, end - start));
    if (!part.empty()) scopes.emplace_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return scopes;
}

// The first entry with exactly this URL text decides. A URL without one, such as one whose text
// was changed without recording a mode, matches by base domain.
models::UrlMatchMode mode_of(const VaultItem& item, const std::string& url) {
  for (const auto& [text, mode] : item.url_modes)
    if (text == url) return mode;
  return models::UrlMatchMode::BaseDomain;
}

bridge::ItemBodyDto_Project project_body(const VaultItem& item) {
  bridge::ItemBodyDto_Project body{.repo = std::nullopt, .environments = {}, .variables = {}, .notes = item.notes};
  // An item of this kind without project data still gives a valid body, with its notes and empty
  // lists.
  if (!item.project) return body;
  const auto& data = *item.project;
  auto optional_text = [](const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  };
  body.repo = optional_text(data.repo);
  for (const auto& env : data.environments) {
    bridge::ProjectEnvironmentDto dto{
        .stage = env.stage, .base_url = optional_text(env.base_url), .links = {}, .protected_ = env.is_protected};
    for (const auto& link : env.links) dto.links.push_back({link.item_id, link.label});
    body.environments.push_back(std::move(dto));
  }
  for (const auto& var : data.variables) {
    bridge::ProjectVariableDto dto{
        .key = var.key, .secret = var.secret, .description = optional_text(var.description), .values = {}};
    for (const auto& value : var.values) {
      bridge::VariableValueDto next{
          .stage = value.stage, .literal = std::nullopt, .ref_item_id = value.ref_item_id, .ref_field = std::nullopt};
      // Exactly one side is filled, mirroring `project_of`: with an item id the field name is sent
      // and the literal stays absent; without one the literal is sent, even when it is empty.
      if (value.ref_item_id)
        next.ref_field = value.ref_field;
      else
        next.literal = value.value;
      dto.values.push_back(std::move(next));
    }
    body.variables.push_back(std::move(dto));
  }
  return body;
}

// The reverse of `BodyReader`. Most records are filled by position, in the order of the record's
// members and not in the order the reader uses: the API token has `endpoint` before `key_id`, for
// instance. Many neighbours share a type, so two swapped arguments would still compile and store
// each value under the other's name.
ItemBodyDto body_of(const VaultItem& item) {
  using namespace bridge;
  const auto& notes = item.notes;
  switch (item.kind) {
    case ItemKind::Login: {
      ItemBodyDto_Login body{
          .username = item.username, .password = item.password, .urls = {}, .totp = item.totp, .notes = notes};
      for (const auto& url : item.urls) body.urls.push_back({url, static_cast<UrlMatchModeDto>(mode_of(item, url))});
      return body;
    }
    // This record's password is not optional, so an item without one sends an empty secret.
    case ItemKind::Password: return ItemBodyDto_Password{item.password.value_or(SecretString()), notes};
    case ItemKind::SecureNote: return ItemBodyDto_SecureNote{SecretString(item.notes.value_or(""))};
    case ItemKind::CreditCard:
      // A month or year that isn't a number, or doesn't fit its type, is sent as absent; the rest
      // of the card is still saved.
      return ItemBodyDto_CreditCard{text_at(item, "cardholder"),
                                    secret_or_empty(item, "number"),
                                    number_at<std::uint8_t>(item, "expiry_month"),
                                    number_at<std::uint16_t>(item, "expiry_year"),
                                    secret_at(item, "cvv"),
                                    text_at(item, "brand"),
                                    text_at(item, "issuer"),
                                    secret_at(item, "pin"),
                                    notes};
    case ItemKind::Identity:
      return ItemBodyDto_Identity{text_at(item, "last_name"),   text_at(item, "first_name"),
                                  text_at(item, "email"),       text_at(item, "phone"),
                                  text_at(item, "gender"),      text_at(item, "date_of_birth"),
                                  text_at(item, "nationality"), text_at(item, "address")};
    case ItemKind::Wifi:
      // A network name left empty stays empty: the title is what the user
      // calls the item, not the name the network broadcasts.
      return ItemBodyDto_Wifi{text_at(item, "ssid").value_or(std::string()), item.password, notes,
                              text_at(item, "security"), text_at(item, "hidden") == "true"};
    case ItemKind::ApiToken: {
      // The token is taken from `extra` first, then from the item's password, and is empty if
      // neither exists. An empty `token` entry counts as present and does not fall through to the
      // password.
      SecretString token = secret_at(item, "token").value_or(item.password.value_or(SecretString()));
      return ItemBodyDto_ApiToken{text_at(item, "service"),
                                  std::move(token),
                                  text_at(item, "endpoint"),
                                  text_at(item, "key_id"),
                                  split_scopes(text_at(item, "scopes").value_or("")),
                                  text_at(item, "expires_at"),
                                  notes};
    }
    case ItemKind::Database:
      return ItemBodyDto_Database{text_at(item, "host").value_or(""),
                                  number_at<std::uint16_t>(item, "port"),
                                  item.username,
                                  item.password,
                                  text_at(item, "database"),
                                  notes,
                                  text_at(item, "db_type"),
                                  secret_at(item, "connection_string")};
    case ItemKind::Server:
      // A server without a `host` entry takes the item's own host, which the summary fills. The
      // database case above has no such fallback.
      return ItemBodyDto_Server{text_at(item, "host").value_or(item.host.value_or("")),
                                number_at<std::uint16_t>(item, "port"),
                                item.username,
                                item.password,
                                text_at(item, "protocol"),
                                notes};
    case ItemKind::SshKey:
      return ItemBodyDto_SshKey{
          secret_or_empty(item, "private_key"), secret_at(item, "passphrase"), text_at(item, "public_key"),
          text_at(item, "fingerprint"),         text_at(item, "key_type"),     notes};
    case ItemKind::SoftwareLicense:
      // A licence without a `product` entry is saved under the item's title. An entry that is
      // present but empty is kept empty.
      return ItemBodyDto_SoftwareLicense{text_at(item, "product").value_or(item.title),
                                         secret_or_empty(item, "license_key"),
                                         text_at(item, "publisher"),
                                         text_at(item, "expires_at"),
                                         notes,
                                         text_at(item, "version"),
                                         text_at(item, "license_type"),
                                         text_at(item, "registered_email"),
                                         text_at(item, "purchased_at")};
    case ItemKind::BankAccount:
      return ItemBodyDto_BankAccount{text_at(item, "bank").value_or(""),
                                     secret_at(item, "account_number"),
                                     text_at(item, "account_type"),
                                     text_at(item, "routing_or_swift"),
                                     text_at(item, "iban"),
                                     secret_at(item, "pin"),
                                     text_at(item, "online_username"),
                                     secret_at(item, "online_password"),
                                     text_at(item, "expires_at"),
                                     notes};
    case ItemKind::Passport:
      return ItemBodyDto_Passport{text_at(item, "last_name"),           text_at(item, "first_name"),
                                  text_at(item, "number").value_or(""), text_at(item, "country"),
                                  text_at(item, "issued_at"),           text_at(item, "expires_at"),
                                  text_at(item, "date_of_birth"),       notes};
    case ItemKind::DriverLicense:
      return ItemBodyDto_DriverLicense{text_at(item, "holder_name"),
                                       text_at(item, "number").value_or(""),
                                       text_at(item, "class"),
                                       text_at(item, "country"),
                                       text_at(item, "issued_at"),
                                       text_at(item, "expires_at"),
                                       notes};
    case ItemKind::EmailAccount:
      // A username that is set is used even if it is empty; the `address` entry counts only when
      // there is none.
      return ItemBodyDto_EmailAccount{item.username ? *item.username : text_at(item, "address").value_or(""),
                                      item.password,
                                      text_at(item, "imap_host"),
                                      number_at<std::uint16_t>(item, "imap_port"),
                                      text_at(item, "smtp_host"),
                                      number_at<std::uint16_t>(item, "smtp_port"),
                                      notes};
    case ItemKind::Membership:
      return ItemBodyDto_Membership{text_at(item, "organization").value_or(""),
                                    text_at(item, "membership_number"),
                                    text_at(item, "tier"),
                                    text_at(item, "joined_at"),
                                    text_at(item, "expires_at"),
                                    notes};
    case ItemKind::RewardProgram:
      return ItemBodyDto_RewardProgram{text_at(item, "program").value_or(""), text_at(item, "member_number"),
                                       text_at(item, "tier"), number_at<std::uint64_t>(item, "points"), notes};
    // The entries in `extra` are not lost here: `custom_fields_of` sends them as text fields.
    case ItemKind::CustomItem: return ItemBodyDto_CustomItem{notes};
    case ItemKind::Project: return project_body(item);
  }
  // Reached only with a kind value outside the cases above. The switch has no default, so a
  // compiler that checks enum switches can point out a kind added later.
  return ItemBodyDto_CustomItem{notes};
}

// For a custom item `extra` goes out first, as text fields, since its body has no room for it. For
// the other kinds `body_of` carries the keys it knows, and only the visible custom fields are
// listed here.
std::vector<bridge::CustomFieldDto> custom_fields_of(const VaultItem& item) {
  std::vector<bridge::CustomFieldDto> fields;
  const bool custom = item.kind == ItemKind::CustomItem;
  if (custom) {
    std::uint32_t order = 0;
    // Numbered from 0 in list order. When read back, the hidden keys return to `extra`, and any
    // other key becomes a visible custom field.
    for (const auto& [key, value] : item.extra) fields.push_back({key, value, "text", order++});
  }
  // Fields without a position of their own are numbered from here, which puts them after the usual
  // small orders. Orders 0, 5, 0 go out as 1000, 5, 1001.
  std::uint32_t next_default = 1000;
  for (const auto& field : item.custom_fields) {
    const bool text = field.type == models::CustomFieldType::Text;
    // A hidden key's label belongs to `extra`, already sent above. Sending this one too would put
    // the same label in the list twice, and on reading the later would replace the earlier.
    if (custom && text && is_hidden_legacy_key(field.label)) continue;
    const std::uint32_t order = field.order < 1 ? next_default++ : static_cast<std::uint32_t>(field.order);
    fields.push_back({field.label, field.value, std::string(models::custom_field_type_name(field.type)), order});
  }
  return fields;
}

// A text made of blanks counts as missing, so a caller can go on to its next choice.
std::optional<std::string> trimmed_extra(const VaultItem& item, std::string_view key) {
  const auto* value = extra_of(item, key);
  if (value == nullptr) return std::nullopt;
  const auto trimmed = models::trim_text(value->view());
  return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// The last `count` code points of `text`.
std::string last_code_points(std::string_view text, std::size_t count) {
  // Walks back over the bytes and counts each one that starts a UTF-8 character, so no character
  // is cut in half. For "aé" and a count of 1 it passes the second byte of "é", stops at its first
  // and returns "é". A shorter text comes back whole.
  std::size_t at = text.size();
  while (at > 0 && count > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --count;
  }
  return std::string(text.substr(at));
}

// Counts the bytes that don't continue a UTF-8 character, so "é1" is 2 although it takes three
// bytes. This agrees with how `last_code_points` counts.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::optional<std::uint64_t> parse_bounded(std::string_view text, std::uint64_t max) noexcept {
  // `std::from_chars` doesn't accept a leading plus, so one is taken off first: "+12" gives 12,
  // while "+" and "++12" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits and the value within `max`. Signs, blanks and trailing
  // characters fail, and so does a number too large for 64 bits, which `from_chars` reports as an
  // error instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

ItemKind kind_from_string(std::string_view text) noexcept { return models::item_kind_from_core_text(text); }

namespace {

bool in_set(const std::set<std::string>& set, const std::string& id) {
  return !set.empty() && set.contains(id);  // the sets are empty until a scan: no hash for them
}

// Shared by the copying and the moving overload below. The item is marked as a summary because it
// has no body, custom fields or attachments; those come with `detail_to_item`.
template <class Summary>
VaultItem listed_item(Summary&& summary, const app_core::services::WatchtowerFlagSets& sets) {
  VaultItem item;
  item.two_factor_supported = summary.supports_two_factor;
  item.summary_only = true;
  item.vault_id = std::forward<Summary>(summary).vault_id;
  take_summary_fields(item, std::forward<Summary>(summary));
  // The id is read from the item, not from the summary, whose text may have been moved out one
  // line earlier.
  const auto& id = item.id;
  // The flags are fixed at this moment from the sets passed in. A later scan's sets don't change
  // an item already made.
  item.flags = {.reused = in_set(sets.reused, id),
                .weak = in_set(sets.weak, id),
                .pwned = in_set(sets.pwned, id),
                .expiring = in_set(sets.expiring, id),
                .expired = in_set(sets.expired, id),
                .ai_chat_exposed = in_set(sets.ai_chat_exposed, id)};
  return item;
}

}  // namespace

// Leaves the summary as it was, for callers that hold it as const, such as the reminder list in
// `FfiVaultService`.
VaultItem summary_to_item(const bridge::ItemSummary& summary, const app_core::services::WatchtowerFlagSets& sets) {
  return listed_item(summary, sets);
}

// Moves the texts out, so the summary must not be read afterwards. It saves copying every title
// and tag of a long list.
VaultItem summary_to_item(bridge::ItemSummary&& summary, const app_core::services::WatchtowerFlagSets& sets) {
  return listed_item(std::move(summary), sets);
}

// The steps build on each other: the summary sets the kind, the body fills `extra`, and the custom
// fields are then sorted by looking at both. Neither the vault id nor the list's flags are set
// here.
VaultItem detail_to_item(const bridge::ItemDetail& detail) {
  VaultItem item;
  take_summary_fields(item, detail.summary);
  item.reminder = reminder_from_dto(detail.reminder);
  for (const auto& a : detail.attachments)
    item.attachments.push_back({.id = a.id, .name = a.filename, .mime_type = a.mime_type, .size = a.size_bytes});
  std::visit(BodyReader(item), detail.body.value());
  read_custom_fields(item, detail.custom_fields);
  item.policy = {.require_reauth = detail.security.require_reauth,
                 .block_clipboard = detail.security.block_clipboard,
                 .disable_autofill = detail.security.disable_autofill,
                 .local_only = detail.security.local_only};
  return item;
}

// Works out the subtitle to store from the item's present fields, so it follows an edit of the
// username or host. For kinds not listed the result is empty, whatever subtitle the item had; a
// passkey keeps its own.
std::optional<std::string> auto_subtitle(const VaultItem& item) {
  if (item.is_passkey()) return item.subtitle;
  switch (item.kind) {
    case ItemKind::Login:
    // A username that is set but empty is still chosen over the host.
    case ItemKind::EmailAccount: return item.username ? item.username : item.host;
    case ItemKind::Password: return item.host;
    case ItemKind::CreditCard: {
      const auto* number = extra_of(item, "number");
      // With fewer than four characters there are no last four to show, and the subtitle is left
      // out. Otherwise "4111222233334444" gives four bullets followed by "4444". Blanks in the
      // stored number count as characters.
      if (number == nullptr || code_points(number->view()) < 4) return std::nullopt;
      return "\u2022\u2022\u2022\u2022" + last_code_points(number->view(), 4);
    }
    case ItemKind::Wifi: return text_at(item, "ssid");
    case ItemKind::ApiToken:
      // A service name made of blanks is passed over for the key id, and the token itself is never
      // used.
      if (auto service = trimmed_extra(item, "service")) return service;
      return trimmed_extra(item, "key_id");
    case ItemKind::Database:
    case ItemKind::Server:
      if (auto host = text_at(item, "host")) return host;
      return item.username;
    case ItemKind::SshKey: return text_at(item, "fingerprint");
    default: return std::nullopt;
  }
}

// Gathers what an edit may change. Reminder, attachments, use times and AI access are not part of
// this input, so changing them on the item alone has no effect through it.
bridge::ItemInput item_to_input(const VaultItem& item) {
  bridge::ItemInput input;
  input.title = item.title;
  input.subtitle = auto_subtitle(item);
  input.favorite = item.favorite;
  input.tags = item.tags;
  input.security = {.require_reauth = item.policy.require_reauth,
                    .block_clipboard = item.policy.block_clipboard,
                    .disable_autofill = item.policy.disable_autofill,
                    .local_only = item.policy.local_only};
  input.body = body_of(item);
  // Goes together with the body: for a custom item this list is the one place where `extra` is
  // sent.
  input.custom_fields = custom_fields_of(item);
  return input;
}

std::optional<models::ItemReminder> reminder_from_dto(const std::optional<bridge::ReminderDto>& dto) {
  if (!dto) return std::nullopt;
  models::ItemReminder reminder{
      .kind = dto->kind == bridge::ReminderKindDto::recurring ? models::ReminderKind::Recurring
                                                              : models::ReminderKind::Expiry,
      .anchor = std::nullopt,
      .due_at = dto->due_at,
      .interval_days = dto->interval_days ? std::optional<int>(static_cast<int>(*dto->interval_days)) : std::nullopt,
      .lead_days = static_cast<int>(dto->lead_days),
      .last_done_at = dto->last_done_at,
      .note = dto->note};
  if (const auto& a = dto->anchor) {
    auto small = [](const std::optional<std::uint8_t>& v) { return v ? std::optional<int>(*v) : std::nullopt; };
    // The unit is carried over by number, here and in `reminder_to_dto`, so both enumerations must
    // list their units in the same order. The small unsigned numbers of the record widen to int
    // without loss.
    reminder.anchor = models::ReminderAnchor{.unit = static_cast<models::ReminderAnchorUnit>(a->unit),
                                             .weekday = small(a->weekday),
                                             .month = small(a->month),
                                             .day = small(a->day),
                                             .weekdays = {a->weekdays.begin(), a->weekdays.end()},
                                             .days = {a->days.begin(), a->days.end()},
                                             .utc_offset_min = a->utc_offset_min,
                                             .next_at = a->next_at};
  }
  return reminder;
}

// The model uses plain ints where the bridge has unsigned and one-byte types. Each value is
// checked before the cast, because a negative or large one would otherwise wrap into a different
// valid number.
bridge::ReminderDto reminder_to_dto(const models::ItemReminder& reminder) {
  auto unsigned32 = [](const std::optional<int>& v) {
    // A negative interval is sent as absent: -1 cast directly would become 4294967295 days.
    return v && *v >= 0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
  };
  bridge::ReminderDto dto{.kind = reminder.kind == models::ReminderKind::Recurring ? bridge::ReminderKindDto::recurring
                                                                                   : bridge::ReminderKindDto::expiry,
                          .due_at = reminder.due_at,
                          .interval_days = unsigned32(reminder.interval_days),
                          .lead_days = static_cast<std::uint32_t>(std::max(reminder.lead_days, 0)),
                          .last_done_at = reminder.last_done_at,
                          .note = reminder.note,
                          .anchor = std::nullopt};
  if (const auto& a = reminder.anchor) {
    auto byte = [](const std::optional<int>& v) {
      // 256 would wrap to 0 in a byte; it is sent as absent instead. This checks the width only,
      // not whether the value is a real weekday or month.
      return v && *v >= 0 && *v <= 255 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v)) : std::nullopt;
    };
    // Values outside a byte are left out one by one and the others keep their order: {1, 300, 5}
    // becomes {1, 5}.
    auto bytes = [](const std::vector<int>& values) {
      std::vector<std::uint8_t> out;
      for (int v : values)
        if (v >= 0 && v <= 255) out.push_back(static_cast<std::uint8_t>(v));
      return out;
    };
    dto.anchor = bridge::ReminderAnchorDto{.unit = static_cast<bridge::AnchorUnitDto>(a->unit),
                                           .weekday = byte(a->weekday),
                                           .month = byte(a->month),
                                           .day = byte(a->day),
                                           .weekdays = bytes(a->weekdays),
                                           .days = bytes(a->days),
                                           .utc_offset_min = a->utc_offset_min,
                                           .next_at = a->next_at};
  }
  return dto;
}

}  // namespace apps::orbalen::services
