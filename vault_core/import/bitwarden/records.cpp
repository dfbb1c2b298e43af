/*
 * Binds the JSON keys of an export to the members of plain structs and gives the importer typed
 * entry points for reading them. Each Record specialisation is a compile-time table of key and
 * member pointer, and nested parts go through the tables of their own types. The tables check no
 * meaning: members are optional or defaulted, so judging whether an item is complete falls to
 * whoever receives the records. One entry point takes the whole text, while two take a single list
 * from a source that already stands at it.
 */
#include "vault_core/import/bitwarden/records.hpp"

#include "vault_core/import/read_impl.hpp"

namespace bw = vault_core::import::bitwarden;

namespace base::json {

// The four nested parts take their array form only whole.
template <>
struct Record<bw::BwUri> {
  using T = bw::BwUri;
  static constexpr std::string_view name = "BwUri";
  // One of the two elements is enough in the array form: uri comes first, and match may be left
  // off the end.
  static constexpr std::size_t min_elements = 1;
  static constexpr auto fields = std::make_tuple(optional("uri", &T::uri), optional("match", &T::match));
};

template <>
struct Record<bw::BwField> {
  using T = bw::BwField;
  static constexpr std::string_view name = "BwField";
  static constexpr std::size_t min_elements = 3;
  // The tuple order is the order of the array form as well, so swapping two entries would put a
  // value's text into the name without a type error, both being Text.
  static constexpr auto fields =
      std::make_tuple(optional("name", &T::name), optional("value", &T::value), optional("type", &T::type));
};

template <>
struct Record<bw::BwCard> {
  using T = bw::BwCard;
  static constexpr std::string_view name = "BwCard";
  static constexpr std::size_t min_elements = 6;
  // Month and year are bound to text members, so "04" keeps its leading zero and a year keeps the
  // number of digits it was written with.
  static constexpr auto fields = std::make_tuple(
      optional("cardholderName", &T::cardholder_name), optional("number", &T::number), optional("brand", &T::brand),
      optional("expMonth", &T::exp_month), optional("expYear", &T::exp_year), optional("code", &T::code));
};

template <>
struct Record<bw::BwIdentity> {
  using T = bw::BwIdentity;
  static constexpr std::string_view name = "BwIdentity";
  // The first eleven entries run from firstName to country; the seven from title onwards may be
  // missing from an array. Inserting a key among the first eleven would shift this boundary as
  // well as the positions.
  static constexpr std::size_t min_elements = 11;
  static constexpr auto fields = std::make_tuple(
      optional("firstName", &T::first_name), optional("lastName", &T::last_name), optional("email", &T::email),
      optional("phone", &T::phone), optional("address1", &T::address1), optional("address2", &T::address2),
      optional("address3", &T::address3), optional("city", &T::city), optional("state", &T::state),
      optional("postalCode", &T::postal_code), optional("country", &T::country), optional("title", &T::title),
      optional("middleName", &T::middle_name), optional("company", &T::company), optional("ssn", &T::ssn),
      optional("username", &T::username), optional("passportNumber", &T::passport_number),
      optional("licenseNumber", &T::license_number));
};

template <>
struct Record<bw::BwPasskey> {
  using T = bw::BwPasskey;
  static constexpr std::string_view name = "BwPasskey";
  static constexpr auto fields = std::make_tuple(
      optional("credentialId", &T::credential_id), optional("keyAlgorithm", &T::key_algorithm),
      optional("keyCurve", &T::key_curve), optional("keyValue", &T::key_value), optional("rpId", &T::rp_id),
      optional("userHandle", &T::user_handle), optional("userName", &T::user_name));
};

template <>
struct Record<bw::BwLogin> {
  using T = bw::BwLogin;
  static constexpr std::string_view name = "BwLogin";
  // uris is a plain vector and so defaulted: no list and an empty list look the same afterwards.
  // fido2Credentials is an optional vector, which keeps those two cases apart.
  static constexpr auto fields = std::make_tuple(optional("username", &T::username), optional("password", &T::password),
                                                 optional("totp", &T::totp), defaulted("uris", &T::uris),
                                                 optional("fido2Credentials", &T::passkeys));
};

template <>
struct Record<bw::BwSshKey> {
  using T = bw::BwSshKey;
  static constexpr std::string_view name = "BwSshKey";
  static constexpr auto fields =
      std::make_tuple(optional("privateKey", &T::private_key), optional("publicKey", &T::public_key),
                      optional("keyFingerprint", &T::key_fingerprint));
};

template <>
struct Record<bw::BwItem> {
  using T = bw::BwItem;
  static constexpr std::string_view name = "BwItem";
  // Nothing ties type to the part that is present: an item may carry several of login, card and
  // identity, or none, and still read. Code that uses a BwItem has to test the part it wants
  // before opening it.
  static constexpr auto fields = std::make_tuple(
      optional("type", &T::type), optional("name", &T::name), optional("notes", &T::notes),
      optional("favorite", &T::favorite), optional("folderId", &T::folder_id), optional("fields", &T::fields),
      optional("login", &T::login), optional("card", &T::card), optional("identity", &T::identity),
      optional("secureNote", &T::secure_note), optional("collectionIds", &T::collection_ids),
      optional("sshKey", &T::ssh_key), optional("reprompt", &T::reprompt), optional("bankAccount", &T::bank_account),
      optional("driversLicense", &T::drivers_license), optional("passport", &T::passport));
};

template <>
struct Record<bw::BwFolder> {
  using T = bw::BwFolder;
  static constexpr std::string_view name = "BwFolder";
  static constexpr auto fields = std::make_tuple(optional("id", &T::id), optional("name", &T::name));
};

template <>
struct Record<bw::BwExport> {
  using T = bw::BwExport;
  static constexpr std::string_view name = "BwExport";
  // collections goes through the BwFolder table, like folders. The two sealing marks are bound to
  // raw JSON values, since a plain bool member could not hold the text form "true".
  static constexpr auto fields = std::make_tuple(
      defaulted("folders", &T::folders), defaulted("items", &T::items), defaulted("collections", &T::collections),
      optional("encrypted", &T::encrypted), optional("passwordProtected", &T::password_protected));
};

}  // namespace base::json

namespace vault_core::import {

// The Record specialisations have to stay above this point, because C++ requires a specialisation
// to be declared before the first use that would instantiate the template.
ORBALEN_IMPORT_READERS(bitwarden::BwExport);
ORBALEN_IMPORT_READERS(bitwarden::BwItem);
ORBALEN_IMPORT_READERS(bitwarden::BwLogin);
ORBALEN_IMPORT_READERS(bitwarden::BwFolder);
ORBALEN_IMPORT_READERS(bitwarden::BwCard);
ORBALEN_IMPORT_READERS(bitwarden::BwIdentity);
ORBALEN_IMPORT_READERS(bitwarden::BwField);
ORBALEN_IMPORT_READERS(bitwarden::BwUri);
// An optional or a vector of a record is a type of its own to a template, so it is named
// separately from the bare record.
ORBALEN_IMPORT_READERS(std::optional<bitwarden::BwLogin>);
ORBALEN_IMPORT_READERS(std::optional<bitwarden::BwCard>);
ORBALEN_IMPORT_READERS(std::optional<bitwarden::BwIdentity>);
ORBALEN_IMPORT_READERS(std::vector<bitwarden::BwItem>);
ORBALEN_IMPORT_READERS(std::vector<bitwarden::BwFolder>);
ORBALEN_IMPORT_READERS(std::vector<bitwarden::BwField>);
ORBALEN_IMPORT_READERS(std::vector<bitwarden::BwUri>);

}  // namespace vault_core::import

namespace vault_core::import::bitwarden {

std::expected<BwExport, base::json::JsonError> read_export(std::string_view text) {
  return import::from_text<BwExport>(text);
}

// The source is taken by reference and read from where it stands, so the caller must already have
// passed the key. No BwExport is built around the list.
std::expected<std::vector<BwItem>, base::json::JsonError> read_items(base::json::Source& source) {
  return import::read_at<std::vector<BwItem>>(source);
}

std::expected<std::vector<BwFolder>, base::json::JsonError> read_folders(base::json::Source& source) {
  return import::read_at<std::vector<BwFolder>>(source);
}

}  // namespace vault_core::import::bitwarden
