// The records of a Bitwarden JSON export, as the Bitwarden importer reads
// them: the document, its folders and items, and the login, card, identity,
// custom-field and URI parts of an item. Keys are Bitwarden's own, matched
// exactly; members are in declaration order, the order of the array form.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "vault_core/import/read.hpp"

namespace vault_core::import::bitwarden {

using Text = std::optional<base::SecretString>;

struct BwUri {
  Text uri;
  // Bitwarden's match setting: 0 domain, 1 host, 2 starts with, 3 exact,
  // 4 regular expression, 5 never; none: the user's default (domain).
  std::optional<std::uint32_t> match;
  friend bool operator==(const BwUri&, const BwUri&) = default;
};

struct BwField {
  Text name;
  Text value;
  std::optional<std::uint32_t> type;
  friend bool operator==(const BwField&, const BwField&) = default;
};

struct BwCard {
  Text cardholder_name;  // "cardholderName"
  Text number;
  Text brand;
  Text exp_month;  // "expMonth", a text as written
  Text exp_year;   // "expYear", a text as written
  Text code;
  friend bool operator==(const BwCard&, const BwCard&) = default;
};

struct BwIdentity {
  Text first_name;  // "firstName"
  Text last_name;   // "lastName"
  Text email;
  Text phone;
  Text address1;
  Text address2;
  Text address3;
  Text city;
  Text state;
  Text postal_code;  // "postalCode"
  Text country;
  Text title;
  Text middle_name;  // "middleName"
  Text company;
  Text ssn;
  Text username;
  Text passport_number;  // "passportNumber"
  Text license_number;   // "licenseNumber"
  friend bool operator==(const BwIdentity&, const BwIdentity&) = default;
};

// A passkey of a login ("fido2Credentials"), its texts as Bitwarden writes them.
struct BwPasskey {
  Text credential_id;  // "credentialId": a UUID, or "b64." and base64url
  Text key_algorithm;  // "keyAlgorithm": "ECDSA" or "EdDSA"
  Text key_curve;      // "keyCurve": "P-256" or "Ed25519"
  Text key_value;      // "keyValue": the private key, base64url
  Text rp_id;          // "rpId"
  Text user_handle;    // "userHandle"
  Text user_name;      // "userName"
  friend bool operator==(const BwPasskey&, const BwPasskey&) = default;
};

struct BwLogin {
  Text username;
  Text password;
  Text totp;
  std::vector<BwUri> uris;
  std::optional<std::vector<BwPasskey>> passkeys;  // "fido2Credentials"
  friend bool operator==(const BwLogin&, const BwLogin&) = default;
};

struct BwSshKey {
  Text private_key;      // "privateKey"
  Text public_key;       // "publicKey"
  Text key_fingerprint;  // "keyFingerprint"
  friend bool operator==(const BwSshKey&, const BwSshKey&) = default;
};

struct BwItem {
  std::optional<std::uint32_t> type;
  Text name;
  Text notes;
  std::optional<bool> favorite;
  Text folder_id;                              // "folderId"
  std::optional<std::vector<BwField>> fields;  // null: none
  std::optional<BwLogin> login;
  std::optional<BwCard> card;
  std::optional<BwIdentity> identity;
  std::optional<base::json::Value> secure_note;     // "secureNote": only its presence matters
  std::optional<std::vector<Text>> collection_ids;  // "collectionIds": null, or [null], for personal items
  std::optional<BwSshKey> ssh_key;                  // "sshKey"
  std::optional<std::uint32_t> reprompt;            // 1: the master password is asked again
  // Types 6, 7 and 8: read whole, as their members are texts named by Bitwarden.
  std::optional<base::json::Value> bank_account;     // "bankAccount"
  std::optional<base::json::Value> drivers_license;  // "driversLicense"
  std::optional<base::json::Value> passport;
  friend bool operator==(const BwItem&, const BwItem&) = default;
};

struct BwFolder {
  Text id;
  Text name;
  friend bool operator==(const BwFolder&, const BwFolder&) = default;
};

struct BwExport {
  std::vector<BwFolder> folders;
  std::vector<BwItem> items;
  std::vector<BwFolder> collections;  // an organisation's, the same shape as folders
  // Whether the texts are sealed: true (or "true") in an encrypted export.
  std::optional<base::json::Value> encrypted;
  std::optional<base::json::Value> password_protected;  // "passwordProtected"
  friend bool operator==(const BwExport&, const BwExport&) = default;
};

// The whole export text, in one pass.
std::expected<BwExport, base::json::JsonError> read_export(std::string_view text);

// The value of the export's "items" / "folders" key at the reader.
std::expected<std::vector<BwItem>, base::json::JsonError> read_items(base::json::Source& source);
std::expected<std::vector<BwFolder>, base::json::JsonError> read_folders(base::json::Source& source);

}  // namespace vault_core::import::bitwarden
