// The flattened Credential Exchange items, as the Credential Exchange
// importer reads them: the document, its items and their typed parts. Keys
// are lower case with underscores, matched exactly; members are in
// declaration order, the order of the array form.
#pragma once

#include <cstddef>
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

namespace vault_core::import::cxf {

// These documents may nest one level deeper than the reader's default.
inline constexpr std::size_t max_depth = 128;

using Text = std::optional<base::SecretString>;

struct CxfPasskey {
  base::SecretString rp_id;          // required
  base::SecretString user_name;      // empty when absent
  base::SecretString user_handle;    // empty when absent
  base::SecretString credential_id;  // required
  base::SecretString private_key;    // required
  std::int32_t algorithm = 0;        // required: a COSE algorithm identifier
  friend bool operator==(const CxfPasskey&, const CxfPasskey&) = default;
};

struct CxfWifi {
  Text ssid;
  Text password;
  Text security;
  bool hidden = false;
  friend bool operator==(const CxfWifi&, const CxfWifi&) = default;
};

struct CxfCard {
  Text number;
  Text cardholder;
  Text cvv;
  Text pin;
  Text brand;
  Text expiry;  // free text
  friend bool operator==(const CxfCard&, const CxfCard&) = default;
};

struct CxfApiKey {
  Text key;
  Text user_name;
  Text key_type;
  Text url;
  Text expiry;
  friend bool operator==(const CxfApiKey&, const CxfApiKey&) = default;
};

struct CxfSshKey {
  Text private_key;
  Text key_type;
  Text comment;
  friend bool operator==(const CxfSshKey&, const CxfSshKey&) = default;
};

struct CxfField {
  base::SecretString label;
  base::SecretString value;
  bool concealed = false;
  friend bool operator==(const CxfField&, const CxfField&) = default;
};

struct CxfItem {
  base::SecretString title;
  Text subtitle;
  bool favorite = false;
  std::vector<base::SecretString> tags;
  std::vector<base::SecretString> urls;
  Text username;
  Text password;
  Text totp;
  Text notes;
  std::optional<CxfCard> card;
  std::optional<CxfWifi> wifi;
  std::optional<CxfApiKey> api_key;
  std::optional<CxfSshKey> ssh_key;
  std::vector<CxfPasskey> passkeys;
  std::vector<CxfField> fields;
  friend bool operator==(const CxfItem&, const CxfItem&) = default;
};

// An object whose "items" holds the list, or the array form holding it; a
// bare array of items is not a document.
struct CxfExport {
  std::vector<CxfItem> items;
  friend bool operator==(const CxfExport&, const CxfExport&) = default;
};

// The whole document text, nested at most `max_depth` levels.
std::expected<CxfExport, base::json::JsonError> read_export(std::string_view text);

// The item array at the reader (whose depth limit the caller chose).
std::expected<std::vector<CxfItem>, base::json::JsonError> read_items(base::json::Source& source);

}  // namespace vault_core::import::cxf
