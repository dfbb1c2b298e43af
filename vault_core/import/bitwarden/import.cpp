/*
 * Reads a Bitwarden JSON export and stores its items one by one through a create function,
 * counting what was imported and noting what was left out. The file is checked as a whole first:
 * bad UTF-8, unreadable JSON or sealed content ends the import before anything is stored. After
 * that a failing item is skipped and the rest go on. Each item becomes a typed body, then a
 * payload with tags and custom fields; its passkeys follow as payloads of their own.
 */
#include "vault_core/import/bitwarden/import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/encoding.hpp"
#include "base/uuid.hpp"
#include "vault_core/import/bitwarden/records.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::bitwarden {

namespace {

using Secret = base::SecretString;
using FolderNames = std::unordered_map<std::string, Secret>;

// Why an item is left out, in the language of the moment.
struct SkipReason {
  std::string text;
};

// Maps ids to names, for folders and for collections alike. An entry without an id or a name is
// left out, and where an id occurs twice the later name wins.
FolderNames folder_names(const std::vector<BwFolder>& folders) {
  FolderNames names;
  for (const BwFolder& folder : folders)
    if (folder.id && folder.name) names.insert_or_assign(std::string(folder.id->view()), *folder.name);
  return names;
}

// The address's own match setting where the item model has the same one. A
// login meant for one host must not be offered on its siblings, so the
// settings it has not are held narrower, never widened to the domain: a
// "starts with" to its host, a regular expression (whose text is no
// address) to never.
UrlMatchMode match_mode_of(const std::optional<std::uint32_t>& match) {
  if (!match) return UrlMatchMode::BaseDomain;
  switch (*match) {
    case 1:
    case 2: return UrlMatchMode::Host;
    case 3: return UrlMatchMode::Exact;
    case 4:
    case 5: return UrlMatchMode::Never;
    default: return UrlMatchMode::BaseDomain;
  }
}

LoginBody bw_login_body(BwItem& item, OptionalText notes) {
  LoginBody body;
  if (item.login) {
    BwLogin& login = *item.login;
    body.username = trimmed_text(login.username);
    // The password does not go through trimmed_text as the user name does: a space at either end
    // can be part of it.
    body.password = kept_secret(login.password);
    // A blank address is dropped together with its match setting. The others keep their order,
    // which matters because item_primary_host takes the host from the first one.
    for (const BwUri& uri : login.uris)
      if (auto url = trimmed_text(uri.uri)) body.urls.push_back(LoginUrl{std::move(*url), match_mode_of(uri.match)});
    body.totp = kept_secret(login.totp);
  }
  body.notes = std::move(notes);
  return body;
}

CreditCardBody bw_card_body(const BwItem& item, OptionalText notes) {
  CreditCardBody body;
  if (item.card) {
    const BwCard& card = *item.card;
    body.cardholder = trimmed_text(card.cardholder_name);
    if (auto number = trimmed_text(card.number)) body.number = std::move(*number);
    // The limit of 255 is what keeps the cast to uint8_t lossless. A month that parse_decimal
    // turns down leaves the field unset without failing the card.
    if (auto month = trimmed_text(card.exp_month))
      if (auto value = parse_decimal(month->view(), 255)) body.expiry_month = static_cast<std::uint8_t>(*value);
    if (auto year = trimmed_text(card.exp_year))
      if (auto value = parse_decimal(year->view(), 65'535))
        body.expiry_year = static_cast<std::uint16_t>(*value < 100 ? *value + 2000 : *value);
    body.cvv = trimmed_text(card.code);
    body.brand = trimmed_text(card.brand);
  }
  body.notes = std::move(notes);
  return body;
}

SshKeyBody bw_ssh_key_body(const BwItem& item, OptionalText notes) {
  SshKeyBody body;
  if (item.ssh_key) {
    body.private_key = kept_secret(item.ssh_key->private_key).value_or(Secret());
    body.public_key = trimmed_text(item.ssh_key->public_key);
    body.fingerprint = trimmed_text(item.ssh_key->key_fingerprint);
    complete_ssh_key(body);
  }
  body.notes = std::move(notes);
  return body;
}

IdentityBody bw_identity_body(const BwItem& item) {
  IdentityBody body;
  if (!item.identity) return body;
  const BwIdentity& id = *item.identity;
  body.first_name = trimmed_text(id.first_name);
  body.last_name = trimmed_text(id.last_name);
  body.email = trimmed_text(id.email);
  body.phone = trimmed_text(id.phone);
  body.nationality = trimmed_text(id.country);
  Secret address;
  // Blank parts are left out, so no stray comma appears: address1 "1 High Street", city "Leeds"
  // and country "GB" give "1 High Street, Leeds, GB". The country is used here as well as for the
  // nationality.
  for (const Text* part : {&id.address1, &id.address2, &id.address3, &id.city, &id.state, &id.postal_code, &id.country})
    if (auto piece = trimmed_text(*part)) {
      if (!address.empty()) address.append(", ");
      address.append(piece->view());
    }
  if (!address.empty()) body.address = std::move(address);
  return body;
}

// The texts of a bank account, driver's licence or passport part, taken
// one by one; what no body field takes stays behind for custom fields.
class PartTexts {
 public:
  // Points into the item's JSON, so the item must outlive this object. An absent part, or one that
  // is not a JSON object, leaves the pointer null: take then finds nothing and add_rest succeeds
  // without adding a field.
  explicit PartTexts(const base::json::Value* part) : object_(part != nullptr ? part->if_object() : nullptr) {}

  // The first of `keys` the part holds as a text that is not blank.
  OptionalText take(std::initializer_list<std::string_view> keys) {
    if (object_ == nullptr) return std::nullopt;
    for (const std::string_view key : keys) {
      const base::json::Value* value = object_->find(key);
      if (value == nullptr || value->if_string() == nullptr) continue;
      // A key counts as used once it holds a text, even a blank one, after which the search goes
      // on. Keys after the hit are not marked: with both routingNumber and swiftCode filled, the
      // first is returned and swiftCode is left for add_rest.
      used_.push_back(key);
      if (auto text = trimmed_text(value->if_string()->view())) return text;
    }
    return std::nullopt;
  }
  // The part's other texts, each as a field labelled with its key.
  VaultResult<void> add_rest(ItemPayload& payload) const {
    if (object_ == nullptr) return {};
    for (const base::json::Member& member : *object_) {
      if (std::find(used_.begin(), used_.end(), member.key.view()) != used_.end()) continue;
      const Secret* value = member.value.if_string();
      // Numbers, booleans and nested values are passed over along with blank texts. The trimmed
      // text serves only as the test; the field gets the value as written.
      if (value == nullptr || !trimmed_text(value->view())) continue;
      auto made = new_custom_field(Secret(member.key.view()), *value, CustomFieldType::Text);
      if (!made) return std::unexpected(std::move(made.error()));
      payload.custom_fields.push_back(std::move(*made));
    }
    return {};
  }

 private:
  const base::json::Object* object_;
  // Views, not copies: the keys given to take must outlive this object, as the string literals in
  // the body builders do.
  std::vector<std::string_view> used_;
};

BankAccountBody bw_bank_body(PartTexts& part, OptionalText notes) {
  BankAccountBody body;
  body.bank = part.take({"bankName", "bank"}).value_or(Secret());
  body.account_number = part.take({"accountNumber"});
  body.account_type = part.take({"accountType"});
  body.routing_or_swift = part.take({"routingNumber", "swiftCode", "bic"});
  body.iban = part.take({"iban", "ibanNumber"});
  body.pin = part.take({"pin"});
  body.notes = std::move(notes);
  return body;
}

DriverLicenseBody bw_license_body(PartTexts& part, OptionalText notes) {
  DriverLicenseBody body;
  body.holder_name = part.take({"holderName", "name"});
  // The single name fields come first. Only without them are the parts joined, with absent ones
  // skipped: "Ann", no middle name and "Lee" give "Ann Lee". When a full name is present the parts
  // are not taken, so they end up as custom fields.
  if (!body.holder_name) {
    Secret name;
    for (auto piece : {part.take({"firstName"}), part.take({"middleName"}), part.take({"lastName"})})
      if (piece) {
        if (!name.empty()) name.append(" ");
        name.append(piece->view());
      }
    if (!name.empty()) body.holder_name = std::move(name);
  }
  body.number = part.take({"licenseNumber", "number"}).value_or(Secret());
  body.license_class = part.take({"licenseClass", "class"});
  body.country = part.take({"issuingCountry", "country", "state"});
  body.issued_at = part.take({"issueDate"});
  body.expires_at = part.take({"expirationDate", "expiryDate"});
  body.notes = std::move(notes);
  return body;
}

PassportBody bw_passport_body(PartTexts& part, OptionalText notes) {
  PassportBody body;
  body.last_name = part.take({"surname", "lastName"});
  body.first_name = part.take({"givenName", "firstName"});
  body.number = part.take({"passportNumber", "number"}).value_or(Secret());
  body.country = part.take({"issuingCountry", "nationality", "country"});
  body.issued_at = part.take({"issueDate"});
  body.expires_at = part.take({"expirationDate", "expiryDate"});
  body.date_of_birth = part.take({"dateOfBirth", "birthDate"});
  body.notes = std::move(notes);
  return body;
}

// The part of a type 6, 7 or 8 item; none for other types or when absent.
const base::json::Value* document_part(const BwItem& item) {
  const std::optional<base::json::Value>* part = nullptr;
  switch (item.type.value_or(1)) {
    case 6: part = &item.bank_account; break;
    case 7: part = &item.drivers_license; break;
    case 8: part = &item.passport; break;
    default: return nullptr;
  }
  return *part ? &**part : nullptr;
}

// Builds the body that fits the item's type, or gives the reason to skip it. part must belong to
// this same item; types 1 to 5 leave it untouched.
std::variant<ItemBody, SkipReason> bw_body(BwItem& item, OptionalText notes, PartTexts& part, const Texts& texts) {
  switch (item.type.value_or(1)) {
    case 1: return ItemBody(bw_login_body(item, std::move(notes)));
    case 2: return ItemBody(SecureNoteBody{notes ? std::move(*notes) : Secret()});
    case 3: return ItemBody(bw_card_body(item, std::move(notes)));
    case 4: return ItemBody(bw_identity_body(item));
    case 5: return ItemBody(bw_ssh_key_body(item, std::move(notes)));
    case 6: return ItemBody(bw_bank_body(part, std::move(notes)));
    case 7: return ItemBody(bw_license_body(part, std::move(notes)));
    case 8: return ItemBody(bw_passport_body(part, std::move(notes)));
    // Reading item.type is valid here: an absent type was taken as 1 above, so this branch is
    // reached only with a number present.
    default: return SkipReason{texts.bitwarden_unknown_type(static_cast<std::int64_t>(*item.type))};
  }
}

VaultResult<void> add_bw_custom_fields(const std::vector<BwField>& fields, ItemPayload& payload) {
  for (const BwField& field : fields) {
    auto label = trimmed_text(field.name);
    // A field without a label is kept under the name "field" as long as it has a value; with
    // neither it is dropped. A labelled field without a value is kept, with an empty text.
    if (!label) {
      if (!field.value || field.value->empty()) continue;
      label = Secret("field");
    }
    const auto type = field.type == 1u ? CustomFieldType::Concealed : CustomFieldType::Text;
    auto made = new_custom_field(std::move(*label), field.value ? *field.value : Secret(), type);
    if (!made) return std::unexpected(std::move(made.error()));
    payload.custom_fields.push_back(std::move(*made));
  }
  return {};
}

// What an identity holds beyond the identity body (and its notes, which the
// body has no room for), as custom fields.
VaultResult<void> add_identity_extras(const BwItem& item, const OptionalText& notes, ItemPayload& payload,
                                      const Texts& texts) {
  if (!item.identity) return {};
  const BwIdentity& id = *item.identity;
  struct Extra {
    const Text* value;
    // Labels are held as member function pointers and called on texts only for values that are
    // present, which gives each label in the import's language. The ssn entry is the only one
    // concealed.
    std::string_view (l10n::ImportLocalizations::*label)() const noexcept;
    CustomFieldType type;
  };
  const Extra extras[] = {
      {&id.title, &l10n::ImportLocalizations::label_title, CustomFieldType::Text},
      {&id.middle_name, &l10n::ImportLocalizations::label_middle_name, CustomFieldType::Text},
      {&id.company, &l10n::ImportLocalizations::label_company, CustomFieldType::Text},
      {&id.ssn, &l10n::ImportLocalizations::label_ssn, CustomFieldType::Concealed},
      {&id.username, &l10n::ImportLocalizations::label_username, CustomFieldType::Text},
      {&id.passport_number, &l10n::ImportLocalizations::label_passport_number, CustomFieldType::Text},
      {&id.license_number, &l10n::ImportLocalizations::label_license_number, CustomFieldType::Text},
  };
  for (const Extra& extra : extras)
    if (auto value = trimmed_text(*extra.value)) {
      auto made = new_custom_field(Secret((texts.*extra.label)()), std::move(*value), extra.type);
      if (!made) return std::unexpected(std::move(made.error()));
      payload.custom_fields.push_back(std::move(*made));
    }
  if (notes) {
    auto made = new_custom_field(Secret(texts.label_notes()), *notes, CustomFieldType::Text);
    if (!made) return std::unexpected(std::move(made.error()));
    payload.custom_fields.push_back(std::move(*made));
  }
  return {};
}

// The item's folder name, when it has one.
OptionalText folder_of(const BwItem& item, const FolderNames& folders) {
  if (!item.folder_id) return std::nullopt;
  const auto found = folders.find(std::string(item.folder_id->view()));
  return found == folders.end() ? std::nullopt : trimmed_text(found->second.view());
}

// COSE's numbers for the two kinds of key a passkey here can have; 0 for others.
std::int32_t cose_algorithm(const BwPasskey& passkey) {
  const std::string_view algorithm = passkey.key_algorithm ? passkey.key_algorithm->view() : "";
  const std::string_view curve = passkey.key_curve ? passkey.key_curve->view() : "";
  // ECDSA needs its curve named too, as the number is returned for that pair. For Ed25519 either
  // the algorithm or the curve is enough.
  if (equals_ignoring_ascii_case(algorithm, "ECDSA") && equals_ignoring_ascii_case(curve, "P-256")) return -7;
  if (equals_ignoring_ascii_case(algorithm, "EdDSA") || equals_ignoring_ascii_case(curve, "Ed25519")) return -8;
  return 0;
}

// The credential id in base64url, as passkeys of other files are kept: a
// UUID is its 16 bytes; "b64." marks one written in base64url already.
Secret credential_id_of(const Text& text) {
  if (!text) return Secret();
  const std::string_view id = text->view();
  // The prefix is looked for first and cut off. A UUID becomes 16 bytes and so 22 characters
  // without padding, and any other text is passed on unchanged.
  if (id.starts_with("b64.")) return Secret(id.substr(4));
  if (const auto uuid = base::parse_uuid(id)) {
    std::string encoded;
    base::append_base64(encoded, uuid->bytes, base::Base64Form::url_unpadded);
    return Secret(encoded);
  }
  return Secret(id);
}

// A login's passkey as an item of its own beside the login, as the
// Credential Exchange and KeePass importers keep theirs.
void import_passkey(BwPasskey passkey, const OptionalText& title, const CreateItem& create, ImportResultDto& result,
                    const Texts& texts) {
  // Missing texts become empty secrets; whether the passkey can be kept is left to
  // cxf::passkey_payload, which answers with an error, a message saying why it is left out, or a
  // payload to store. The login, stored already, stays in each case.
  cxf::CxfPasskey kept;
  kept.rp_id = passkey.rp_id.value_or(Secret());
  kept.user_name = passkey.user_name.value_or(Secret());
  kept.user_handle = passkey.user_handle.value_or(Secret());
  kept.credential_id = credential_id_of(passkey.credential_id);
  kept.private_key = passkey.key_value.value_or(Secret());
  kept.algorithm = cose_algorithm(passkey);
  // A copy, made before kept is moved from: without a title the text comes from kept.rp_id, and
  // the messages below still need it.
  const std::string name(title ? title->view() : kept.rp_id.view());
  auto made = cxf::passkey_payload(std::move(kept), title, texts);
  if (!made) return result.skip(texts.titled_save_failed(name, made.error().describe()));
  if (auto* left_out = std::get_if<std::string>(&*made)) return result.skip(std::move(*left_out));
  if (auto stored = create(std::move(std::get<ItemPayload>(*made))); !stored)
    return result.skip(texts.titled_save_failed(name, stored.error().describe()));
  result.count_imported();
}

// Takes one item from record to stored payload. An early return records the item as skipped, with
// its reason, and leaves the next items unaffected.
void import_item(BwItem item, std::uint64_t number, const FolderNames& folders, const FolderNames& collections,
                 const CreateItem& create, ImportResultDto& result, const Texts& texts) {
  auto title = trimmed_text(item.name);
  const OptionalText folder = folder_of(item, folders);
  if (!title) return result.skip(item_line(texts, number, std::nullopt, folder, texts.reason_no_title()));
  // Only an identity needs its notes past the body (as a field).
  OptionalText notes = trimmed_text(std::move(item.notes));
  // One PartTexts serves the whole function: bw_body takes texts from it and add_rest later adds
  // what remains. With a fresh object there, texts already in the body would appear again as
  // custom fields.
  PartTexts part(document_part(item));
  // For an identity the body gets no notes and the local notes keep their value for
  // add_identity_extras. For other types they are moved into the body and must not be read again.
  auto body = bw_body(item, item.type == 4u ? OptionalText() : std::move(notes), part, texts);
  if (auto* reason = std::get_if<SkipReason>(&body))
    return result.skip(item_label(texts, number, title, folder) + std::string(texts.reason_separator()) + reason->text);

  ItemPayload payload;
  payload.title = *title;
  payload.body = std::move(std::get<ItemBody>(body));
  payload.favorite = item.favorite.value_or(false);
  if (folder) payload.tags.push_back(*folder);
  // An organisation's collections are its folders.
  if (item.collection_ids)
    for (const Text& id : *item.collection_ids)
      if (auto found = id ? collections.find(std::string(id->view())) : collections.end(); found != collections.end())
        if (auto tag = trimmed_text(found->second.view());
            tag && std::none_of(payload.tags.begin(), payload.tags.end(), [&](const Secret& t) { return t == *tag; }))
          payload.tags.push_back(std::move(*tag));
  // A code this program cannot make (counter-based, Steam, damaged) stays as
  // text beside the login, with a word, rather than as a code that never works.
  if (auto* login = payload.body.get_if<LoginBody>(); login && login->totp && !is_time_code(login->totp->view())) {
    auto kept = new_custom_field(Secret("TOTP"), std::move(*login->totp), CustomFieldType::Concealed);
    // Moving from the value leaves the optional engaged, so it has to be reset for the login to
    // have no code at all.
    login->totp.reset();
    if (!kept)
      return result.skip(item_label(texts, number, title, folder) + std::string(texts.save_failed()) +
                         kept.error().describe());
    payload.custom_fields.push_back(std::move(*kept));
    result.messages.push_back(texts.kdbx_otp_as_text(title->view()));
  }
  // Asking for the master password again is the item's own setting here.
  payload.security_flags.require_reauth = item.reprompt == 1u;
  // From here each step runs only while stored holds no error, so one custom field that cannot be
  // made skips the whole item before create is called. Fields are appended in this order: the
  // item's own, identity extras, then the rest of the document part.
  VaultResult<void> stored = item.fields ? add_bw_custom_fields(*item.fields, payload) : VaultResult<void>();
  if (stored && item.type == 4u) stored = add_identity_extras(item, notes, payload, texts);
  if (stored) stored = part.add_rest(payload);
  if (stored) {
    if (payload.body.kind() == ItemKind::Login || payload.body.kind() == ItemKind::CreditCard)
      payload.subtitle = payload.body.subtitle();
    stored = create(std::move(payload));
  }
  if (!stored)
    return result.skip(item_label(texts, number, title, folder) + std::string(texts.save_failed()) +
                       stored.error().describe());
  result.count_imported();
  // Reached only once the item itself is stored, so a skipped login takes its passkeys with it.
  // Each passkey is counted separately: a login with two of them can add three to the imported
  // count.
  if (item.login && item.login->passkeys)
    for (BwPasskey& passkey : *item.login->passkeys) import_passkey(std::move(passkey), title, create, result, texts);
}

// Accepts the flag as a JSON boolean or as the text "true" in any letter case. An absent flag and
// values of other types, such as null or 1, count as not set.
bool is_set(const std::optional<base::json::Value>& flag) {
  if (!flag) return false;
  if (const bool* b = flag->if_bool()) return *b;
  if (const auto* text = flag->if_string()) return equals_ignoring_ascii_case(text->view(), "true");
  return false;
}

// A text Bitwarden sealed with a key ("2.<iv>|<data>|<mac>").
bool is_cipher_string(const Text& text) {
  if (!text) return false;
  const std::string_view t = text->view();
  const std::size_t dot = t.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 2) return false;
  if (!std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(dot),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // The rest must contain a "|" and otherwise only base64 characters. "2.QUJD|REVG" is taken as
  // sealed; "2.0 notes" is not, as it has a space and no "|".
  const std::string_view rest = t.substr(dot + 1);
  return rest.find('|') != std::string_view::npos && std::all_of(rest.begin(), rest.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                  c == '=' || c == '|';
         });
}

VaultError sealed_export(bool password_protected, const Texts& texts) {
  const std::string_view what =
      password_protected ? texts.bitwarden_password_protected() : texts.bitwarden_account_encrypted();
  return VaultError::invalid_argument(fmt::format("{}{}", what, texts.bitwarden_plain_export_hint()));
}

}  // namespace

VaultResult<ImportResultDto> import_json(std::string_view text, const CreateItem& create_item, Language language) {
  const Texts& texts = Texts::of(language);
  ImportResultDto result;
  const CreateItem create = with_valid_utf8(create_item, result, texts);
  // Some tools write a byte-order mark before the JSON.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A file that does not read is named by what it looks like: another
  // format's export, or this one damaged.
  const auto refused = [&](VaultError error) {
    return std::unexpected(std::move(error).refused_as(
        refusal_of(text, {FileShape::bitwarden_json, FileShape::json}, ImportRefusal::damaged_document)));
  };
  if (auto invalid = refuse_invalid_utf8(text, texts)) return refused(std::move(*invalid));
  auto exported = read_export(text);
  if (!exported) return refused(VaultError::serialization(exported.error()));
  // Sealed texts imported as they are would be items named "2.AAAA…|…".
  if (is_set(exported->password_protected)) return std::unexpected(sealed_export(true, texts));
  // The password flag is tested above, so a file with both flags set gets the password message.
  // One sealed item name is enough to refuse the file, even when no flag is set.
  if (is_set(exported->encrypted) || std::any_of(exported->items.begin(), exported->items.end(),
                                                 [](const BwItem& i) { return is_cipher_string(i.name); }))
    return std::unexpected(sealed_export(false, texts));
  const FolderNames folders = folder_names(exported->folders);
  const FolderNames collections = folder_names(exported->collections);
  // Counts every item from 1, skipped ones included, so the number in a message is the item's
  // position in the file.
  std::uint64_t number = 0;
  for (BwItem& item : exported->items) {
    import_item(std::move(item), ++number, folders, collections, create, result, texts);
    item = BwItem{};  // each item's secrets go as soon as it is stored
  }
  return result;
}

VaultResult<ImportResultDto> import_json(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                         std::string_view text, Language language) {
  return import_json(text, create_in(vault, keys), language);
}

}  // namespace vault_core::import::bitwarden
