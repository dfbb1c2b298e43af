// The records of a 1Password 1PUX export's "export.data", from the root down
// to a section field's value, as the 1PUX and 1PIF importers read them. Keys
// are the export's own, matched exactly; members are in declaration order,
// which is also the order of the positional array form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "vault_core/import/read.hpp"

namespace vault_core::import::one_pux {

using Text = std::optional<base::SecretString>;

struct PxDocAttrs {
  Text file_name;    // "fileName"
  Text document_id;  // "documentId": the entry "files/<id>__<name>" in the archive
  friend bool operator==(const PxDocAttrs&, const PxDocAttrs&) = default;
};

struct PxFileRef {
  Text uuid;
  Text name;
  std::optional<PxDocAttrs> document_attributes;  // "documentAttributes"
  friend bool operator==(const PxFileRef&, const PxFileRef&) = default;
};

struct PxAddress {
  Text street;
  Text city;
  Text state;
  Text zip;
  Text country;
  friend bool operator==(const PxAddress&, const PxAddress&) = default;
};

struct PxSshKeyMeta {
  Text public_key;   // "publicKey"
  Text fingerprint;  // "fingerprint"
  Text key_type;     // "keyType"
  friend bool operator==(const PxSshKeyMeta&, const PxSshKeyMeta&) = default;
};

struct PxSshKey {
  Text private_key;  // "privateKey"
  std::optional<PxSshKeyMeta> metadata;
  friend bool operator==(const PxSshKey&, const PxSshKey&) = default;
};

struct PxEmail {
  Text email_address;  // "email_address"
  friend bool operator==(const PxEmail&, const PxEmail&) = default;
};

// One member per kind of value; every kind present in the object is kept.
struct PxFieldValue {
  Text string;
  Text concealed;
  std::optional<std::int64_t> date;
  std::optional<std::int64_t> month_year;  // "monthYear"
  std::optional<PxEmail> email;
  Text phone;
  Text url;
  Text totp;
  std::optional<base::json::Value> file;  // taken whole; only its presence matters
  Text credit_card_number;                // "creditCardNumber"
  Text credit_card_type;                  // "creditCardType"
  Text menu;
  Text gender;
  std::optional<PxAddress> address;
  std::optional<PxSshKey> ssh_key;  // "sshKey"

  // The position of the member a key names, or none for a key not read.
  static std::optional<std::size_t> variant_from_str(std::string_view key);

  friend bool operator==(const PxFieldValue&, const PxFieldValue&) = default;
};

struct PxSectionField {
  Text title;
  Text id;
  std::optional<PxFieldValue> value;
  friend bool operator==(const PxSectionField&, const PxSectionField&) = default;
};

struct PxSection {
  std::vector<PxSectionField> fields;
  friend bool operator==(const PxSection&, const PxSection&) = default;
};

struct PxLoginField {
  Text designation;
  Text name;
  Text value;
  Text type;
  friend bool operator==(const PxLoginField&, const PxLoginField&) = default;
};

struct PxDetails {
  std::vector<PxLoginField> login_fields;  // "loginFields"
  Text notes_plain;                        // "notesPlain"
  std::vector<PxSection> sections;
  Text password;                                  // the password category's own password
  std::optional<PxDocAttrs> document_attributes;  // "documentAttributes": a document item's file
  friend bool operator==(const PxDetails&, const PxDetails&) = default;
};

// Older exports name the address "u", current ones "url".
struct PxOverviewUrl {
  Text u;
  Text url;
  friend bool operator==(const PxOverviewUrl&, const PxOverviewUrl&) = default;
};

struct PxOverview {
  Text title;
  Text url;
  std::vector<PxOverviewUrl> urls;
  std::vector<base::SecretString> tags;
  friend bool operator==(const PxOverview&, const PxOverview&) = default;
};

// "trashed": a text ("Y") in current exports, a JSON boolean in older ones.
struct PxTrashMark {
  std::optional<base::SecretString> text;
  bool flag = false;
  // "Y" or true.
  bool is_set() const noexcept { return text ? text->view() == "Y" : flag; }
  friend bool operator==(const PxTrashMark&, const PxTrashMark&) = default;
};

struct PxItem {
  Text category_uuid;  // "categoryUuid"
  std::optional<PxOverview> overview;
  std::optional<PxDetails> details;
  std::optional<std::uint32_t> fav_index;  // "favIndex"
  std::optional<PxTrashMark> trashed;
  std::vector<PxFileRef> files_refs;  // "filesRefs"
  Text state;                         // "active" or "archived"

  // The position of the member a key names, or none for a key not read.
  static std::optional<std::size_t> field_from_str(std::string_view key);

  friend bool operator==(const PxItem&, const PxItem&) = default;
};

struct PxVaultAttrs {
  Text name;
  friend bool operator==(const PxVaultAttrs&, const PxVaultAttrs&) = default;
};

struct PxVault {
  PxVaultAttrs attrs;  // required
  std::vector<PxItem> items;
  friend bool operator==(const PxVault&, const PxVault&) = default;
};

struct PxAccount {
  std::vector<PxVault> vaults;
  friend bool operator==(const PxAccount&, const PxAccount&) = default;
};

struct PxRoot {
  std::vector<PxAccount> accounts;
  friend bool operator==(const PxRoot&, const PxRoot&) = default;
};

// The whole text of "export.data".
std::expected<PxRoot, base::json::JsonError> read_root(std::string_view export_data);

// An item held in memory (the 1PIF importer builds one per record).
std::expected<PxItem, base::json::JsonError> read_item(const base::json::Value& item);

// The fields of all sections of an item's details as one sequence: every
// field of the first section in order, then of the next, and so on.
struct SectionFields {
  std::vector<PxSection> sections;
  std::size_t section = 0;
  std::size_t field = 0;
};

// The next field (moved out of the walk), or none once all are consumed.
std::optional<PxSectionField> next_section_field(SectionFields& walk);

}  // namespace vault_core::import::one_pux
