// The item around the body: title, addresses, notes, tags, favourite mark
// and the custom fields made of whatever the body did not take.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/uuid.hpp"
#include "vault_core/import/one_pux/convert.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::one_pux {

namespace {

using Secret = base::SecretString;

// The last resort for both label functions, so a custom field made from an unnamed field still has
// a label in the user's language.
Secret default_label(const Texts& texts) { return Secret(texts.label_additional_info()); }

// Ids 1Password makes up itself (long runs of small letters and digits) mean
// nothing to the user.
bool is_generated_id(std::string_view id) {
  // Both conditions must hold. "username" is too short and "membership_no" has an underscore, so
  // both serve as labels; "k3v8m2x7qzab" does not.
  return id.size() >= 12 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The title comes first, then an id a person can read. The chosen text is kept as it is; the blank
// test only decides whether it counts.
Secret section_field_label(const PxSectionField& field, const Texts& texts) {
  if (field.title && !is_blank(field.title->view())) return *field.title;
  if (field.id && !is_blank(field.id->view()) && !is_generated_id(field.id->view())) return *field.id;
  return default_label(texts);
}

// A value with the custom field type that fits the member it came from.
struct TypedValue {
  Secret value;
  CustomFieldType type;
};

// Unlike value_text, this reads one-time codes and concealed values first and keeps their kind, so
// a hidden value stays hidden as a custom field. The first member that is not blank decides, and
// one section field gives at most one custom field.
std::optional<TypedValue> section_field_value(const PxFieldValue& v) {
  const std::array<std::pair<const one_pux::Text*, CustomFieldType>, 3> plain{{
      {&v.totp, CustomFieldType::Otp},
      {&v.concealed, CustomFieldType::Concealed},
      {&v.string, CustomFieldType::Text},
  }};
  for (const auto& [member, type] : plain)
    if (auto t = trimmed(*member)) return TypedValue{std::move(*t), type};
  if (v.email)
    if (auto t = trimmed(v.email->email_address)) return TypedValue{std::move(*t), CustomFieldType::Email};
  if (auto t = trimmed(v.url)) return TypedValue{std::move(*t), CustomFieldType::Url};
  if (auto t = trimmed(v.phone)) return TypedValue{std::move(*t), CustomFieldType::Phone};
  if (v.date) return TypedValue{day_text(*v.date), CustomFieldType::Date};
  // Year first here, "2025-03" for 202503, because the value goes into a date field; the text for
  // bodies is "03/2025".
  if (v.month_year)
    return TypedValue{Secret(fmt::format("{:04}-{:02}", *v.month_year / 100, *v.month_year % 100)),
                      CustomFieldType::Date};
  // What the body did not take of these would otherwise be lost.
  if (auto t = trimmed(v.credit_card_number)) return TypedValue{std::move(*t), CustomFieldType::Concealed};
  for (const one_pux::Text* member : {&v.credit_card_type, &v.menu, &v.gender})
    if (auto t = trimmed(*member)) return TypedValue{std::move(*t), CustomFieldType::Text};
  if (v.address)
    if (auto t = address_text(*v.address)) return TypedValue{std::move(*t), CustomFieldType::Text};
  // With no readable member there is nothing to keep, and add_section_customs skips the field.
  return std::nullopt;
}

// The only step in this conversion that reports an error: without random bytes there is no id, and
// the callers pass the error up instead of leaving the field out.
VaultResult<CustomField> make_custom_field(Secret label, TypedValue value) {
  auto id = base::generate_uuid_v7();
  if (!id) return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
  return CustomField{*id, std::move(label), value.type, std::move(value.value), 0};
}

// Login fields that are one-time page codes (captchas and the like) are
// worthless once the page is gone.
bool names_a_page_code(std::string_view label) {
  // Works on a lowered copy, ASCII letters only, and looks for the code anywhere in the label:
  // "Login_VCode" becomes "login_vcode", which holds "vcode".
  std::string lower(label);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  constexpr std::array<std::string_view, 6> codes{"imgcode", "captcha", "verifycode", "vcode", "checkcode", "authcode"};
  return std::any_of(codes.begin(), codes.end(),
                     [&](std::string_view code) { return lower.find(code) != std::string::npos; });
}

// Compares exactly, so a small "t" is not on the list.
bool is_taken_login_type(std::string_view type) {
  constexpr std::array<std::string_view, 7> types{"T", "P", "E", "U", "N", "A", "TEL"};
  return std::find(types.begin(), types.end(), type) != types.end();
}

Secret login_field_label(const PxLoginField& field, const Texts& texts) {
  if (field.name && !is_blank(field.name->view())) return *field.name;
  if (field.designation && !is_blank(field.designation->view())) return *field.designation;
  return default_label(texts);
}

// Views into the login body. They are valid only while that body is neither moved nor changed,
// which is why convert_item moves it into the payload after the custom fields are made.
struct LoginValues {
  std::optional<std::string_view> username;
  std::optional<std::string_view> password;
};

// For other kinds both stay empty, and an empty optional equals no text, so the comparison with
// the login's own values then drops nothing.
LoginValues login_values(const ItemBody& body) {
  const auto* login = body.get_if<LoginBody>();
  if (login == nullptr) return {};
  LoginValues values;
  if (login->username) values.username = login->username->view();
  if (login->password) values.password = login->password->view();
  return values;
}

// Turns the remaining page fields into custom fields, leaving out what is blank, already in the
// login body, repeated or only of use to the page. The first field with a given value supplies the
// label.
VaultResult<void> add_login_field_customs(const std::vector<PxLoginField>& fields, const ItemBody& body,
                                          List<CustomField>& out, const Texts& texts) {
  const LoginValues login = login_values(body);
  std::vector<Secret> taken;
  for (const PxLoginField& field : fields) {
    // A field without a type counts as "T" and is kept.
    const std::string_view type = field.type ? field.type->view() : std::string_view("T");
    if (!is_taken_login_type(type)) continue;
    Secret label = login_field_label(field, texts);
    if (names_a_page_code(label.view())) continue;
    auto value = trimmed(field.value);
    if (!value) continue;
    const std::string_view v = value->view();
    if (v == login.username || v == login.password) continue;
    // Compares values, not labels: two fields that both hold "Anna" give one custom field.
    if (std::find(taken.begin(), taken.end(), *value) != taken.end()) continue;
    if (v == "0" || v == "1") continue;
    // Copied before the value is moved into the custom field below; later fields are compared with
    // this copy.
    taken.push_back(*value);
    const auto kind = type == "P" ? CustomFieldType::Concealed : CustomFieldType::Text;
    auto made = make_custom_field(std::move(label), TypedValue{std::move(*value), kind});
    if (!made) return std::unexpected(made.error());
    out.push_back(std::move(*made));
  }
  return {};
}

// `used` must have one entry for each field in the same order, as convert_item builds it.
VaultResult<void> add_section_customs(const FieldList& fields, const std::vector<bool>& used, List<CustomField>& out,
                                      const Texts& texts) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const PxSectionField& field = fields[i];
    // Fields with a file are left to add_field_files, which turns them into file references.
    if (used[i] || !field.value || field.value->file) continue;
    auto value = section_field_value(*field.value);
    if (!value) continue;
    auto made = make_custom_field(section_field_label(field, texts), std::move(*value));
    if (!made) return std::unexpected(made.error());
    out.push_back(std::move(*made));
  }
  return {};
}

// The login fields sorted into the two the body takes and the rest, which may become custom
// fields.
struct LoginParts {
  OptionalText username;
  OptionalText password;
  std::vector<PxLoginField> others;
};

// The value of a designated field; a password is a secret and kept as given.
OptionalText designated_value(const one_pux::Text& value, bool secret) {
  // A user name of blanks only counts as absent, but a password of blanks is kept.
  if (!secret) return trimmed(value);
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

// Designated fields do not reach `others`, so they cannot show up again as custom fields.
LoginParts split_login_fields(std::vector<PxLoginField> fields) {
  LoginParts parts;
  for (PxLoginField& field : fields) {
    const std::string_view designation = field.designation ? field.designation->view() : std::string_view();
    if (field.designation && designation == "username")
      parts.username = designated_value(field.value, false);
    else if (field.designation && designation == "password")
      parts.password = designated_value(field.value, true);
    else
      parts.others.push_back(std::move(field));
  }
  return parts;
}

// Within an entry, "url" is read only when "u" is absent. The single address of the overview is a
// fallback for an empty result, so it is not added next to the list.
List<LoginUrl> address_list(const PxOverview& overview) {
  List<LoginUrl> urls;
  for (const PxOverviewUrl& entry : overview.urls)
    if (auto u = trimmed(entry.u ? entry.u : entry.url))
      urls.push_back(LoginUrl{std::move(*u), UrlMatchMode::BaseDomain});
  if (urls.empty())
    if (auto u = trimmed(overview.url)) urls.push_back(LoginUrl{std::move(*u), UrlMatchMode::BaseDomain});
  return urls;
}

bool kind_is_one_of(ItemKind kind, std::initializer_list<ItemKind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

using Label = std::string_view (l10n::ImportLocalizations::*)() const noexcept;

// The label comes in as a member function pointer, so callers name the text and the language is
// applied here.
VaultResult<void> keep_as_custom(Label label, const Secret& value, CustomFieldType type, List<CustomField>& out,
                                 const Texts& texts) {
  auto made = make_custom_field(Secret((texts.*label)()), TypedValue{value, type});
  if (!made) return std::unexpected(made.error());
  out.push_back(std::move(*made));
  return {};
}

// The addresses, user name, password and notes that the item's kind has no
// place for stay with the item as custom fields, rather than going without
// a word (a password item's website, a note's user name).
VaultResult<void> keep_unplaced_inputs(const BodyInputs& inputs, ItemKind kind, List<CustomField>& out,
                                       const Texts& texts) {
  using K = ItemKind;
  // A login has its own address list; for any other kind each address becomes a field of its own.
  if (kind != K::Login)
    for (const LoginUrl& url : inputs.urls)
      if (auto kept =
              keep_as_custom(&l10n::ImportLocalizations::label_website, url.url, CustomFieldType::Url, out, texts);
          !kept)
        return kept;
  // These kinds are the ones whose makers move the user name into the body. The list must follow
  // the makers: a kind missing here gets the name twice, one listed wrongly loses it.
  if (inputs.username && !kind_is_one_of(kind, {K::Login, K::Database, K::Server}))
    if (auto kept = keep_as_custom(&l10n::ImportLocalizations::label_username, *inputs.username, CustomFieldType::Text,
                                   out, texts);
        !kept)
      return kept;
  // The same rule for the password, with more kinds because more makers take it.
  if (inputs.password && !inputs.password->empty() &&
      !kind_is_one_of(kind, {K::Login, K::Password, K::BankAccount, K::Database, K::Wifi, K::Server, K::EmailAccount}))
    if (auto kept = keep_as_custom(&l10n::ImportLocalizations::label_password, *inputs.password,
                                   CustomFieldType::Concealed, out, texts);
        !kept)
      return kept;
  // The identity maker is the only one that leaves the notes behind.
  if (inputs.notes && kind == K::Identity)
    if (auto kept =
            keep_as_custom(&l10n::ImportLocalizations::label_notes, *inputs.notes, CustomFieldType::Text, out, texts);
        !kept)
      return kept;
  return {};
}

// The vault name becomes a tag, so the grouping is still visible after the import. Tags " home "
// and "" in vault "Work" give "home" and "Work". The comparison is exact, so a tag "work" would
// not stop "Work" from being added.
TextList tag_list(const PxOverview& overview, const std::optional<std::string_view>& vault_name) {
  TextList tags;
  for (const Secret& tag : overview.tags)
    if (auto t = trimmed(tag)) tags.push_back(std::move(*t));
  if (vault_name && *vault_name != "Personal" &&
      std::none_of(tags.begin(), tags.end(), [&](const Secret& t) { return t.view() == *vault_name; }))
    tags.emplace_back(*vault_name);
  return tags;
}

// A file given as {"fileName", "documentId"}: by a document item's details
// or by a "file" section field.
std::optional<PxFileRef> document_ref(const PxDocAttrs& attrs) {
  // One of the two is enough: a reference may have only a name or only a document id.
  if (!attrs.document_id && !attrs.file_name) return std::nullopt;
  return PxFileRef{attrs.document_id, std::nullopt, attrs};
}

void add_field_files(const FieldList& fields, std::vector<PxFileRef>& out) {
  for (const PxSectionField& field : fields) {
    // Only a JSON object can hold the file attributes; any other value is skipped without failing
    // the item.
    if (!field.value || !field.value->file || !field.value->file->if_object()) continue;
    auto attrs = import::from_value<PxDocAttrs>(*field.value->file);
    if (!attrs) continue;
    if (auto ref = document_ref(*attrs)) out.push_back(std::move(*ref));
  }
}

// Keeps the order of the sections and of their fields. Positions in this list are what the `used`
// marks refer to.
FieldList flatten_sections(std::vector<PxSection> sections) {
  FieldList fields;
  SectionFields walk{std::move(sections)};
  while (auto field = next_section_field(walk)) fields.push_back(std::move(*field));
  return fields;
}

}  // namespace

// Sorts the login fields, builds the body, finds out which section fields it took, and only then
// makes custom fields of the rest. An item without overview or title gives an empty optional,
// which is not an error.
VaultResult<std::optional<ConvertedItem>> convert_item(PxItem item, const std::optional<std::string_view>& vault_name,
                                                       Language language) {
  const Texts& texts = Texts::of(language);
  if (!item.overview) return std::nullopt;
  auto title = trimmed(item.overview->title);
  if (!title) return std::nullopt;
  PxDetails details = item.details ? std::move(*item.details) : PxDetails{};
  LoginParts login = split_login_fields(std::move(details.login_fields));
  // The password in the details is asked only when the login fields gave none.
  if (!login.password) login.password = designated_value(details.password, true);

  BodyInputs inputs{item.category_uuid ? std::string(item.category_uuid->view()) : std::string(),
                    flatten_sections(std::move(details.sections)),
                    std::move(login.username),
                    std::move(login.password),
                    address_list(*item.overview),
                    trimmed(details.notes_plain)};
  // Passes a copy on purpose: the checks below and keep_unplaced_inputs still need the fields,
  // user name, password and notes that a maker would have moved away.
  ItemBody body = build_body(inputs);
  std::vector<bool> used(inputs.fields.size());
  // Builds the body once more for each field, so the cost grows with the square of the field
  // count.
  for (std::size_t i = 0; i < used.size(); ++i) used[i] = field_is_used(inputs, body, i);

  ConvertedItem converted;
  ItemPayload& payload = converted.payload;
  payload.title = std::move(*title);
  payload.tags = tag_list(*item.overview, vault_name);
  // The order of the three calls is the order of the custom fields in the item: section fields,
  // login fields, then unplaced inputs.
  if (auto made = add_section_customs(inputs.fields, used, payload.custom_fields, texts); !made)
    return std::unexpected(made.error());
  if (auto made = add_login_field_customs(login.others, body, payload.custom_fields, texts); !made)
    return std::unexpected(made.error());
  if (auto kept = keep_unplaced_inputs(inputs, body.kind(), payload.custom_fields, texts); !kept)
    return std::unexpected(kept.error());
  // An absent index and an index of 0 both mean no favourite.
  payload.favorite = item.fav_index && *item.fav_index != 0;
  // Moved only now, since the steps above still read the body and its kind.
  payload.body = std::move(body);
  converted.files_refs = std::move(item.files_refs);
  if (details.document_attributes)
    if (auto ref = document_ref(*details.document_attributes)) converted.files_refs.push_back(std::move(*ref));
  add_field_files(inputs.fields, converted.files_refs);
  converted.archived = item.state && item.state->view() == "archived";
  return converted;
}

// Needs the final body in the payload, as the subtitle is taken from it.
void set_body_subtitle(ItemPayload& payload) {
  switch (payload.body.kind()) {
    case ItemKind::Login:
    case ItemKind::CreditCard:
    case ItemKind::Wifi:
    case ItemKind::ApiToken:
    case ItemKind::Database:
    case ItemKind::Server:
    case ItemKind::SshKey:
    case ItemKind::EmailAccount: payload.subtitle = payload.body.subtitle(); return;
    // Because of this default the compiler does not point out a new kind, so one whose list line
    // comes from the body has to be added above by hand.
    default: return;
  }
}

}  // namespace vault_core::import::one_pux
