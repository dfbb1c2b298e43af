// Smart paste's recognition of one item of a specific kind in pasted text:
// an SSH private key, a database URL, an ssh command line, a payment card,
// a bank account, an API token, or a labelled server or database. Pure
// functions of the text over the labelled pairs of the account parser.
// A secret a detector took leaves the notes as well, so it is stored once,
// in its concealed field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_core/models/item_kind.hpp"
#include "app_core/services/smart_paste.hpp"
#include "base/encoding.hpp"
#include "base/secret.hpp"

namespace app_core::services {

struct TypedItemPrefill {
  models::ItemKind kind = models::ItemKind::SecureNote;
  std::optional<std::string> title{};
  std::optional<std::string> username{};
  std::optional<base::SecretString> password{};
  std::optional<base::SecretString> notes{};
  // Kind-specific values by storage key, in insertion order; never empty.
  std::vector<std::pair<std::string, base::SecretString>> extras{};
  // Labelled lines no detector used: custom text fields.
  std::vector<LabeledPair> fields{};
  friend bool operator==(const TypedItemPrefill&, const TypedItemPrefill&) = default;

  const base::SecretString* extra(std::string_view key) const {
    for (const auto& [name, value] : extras)
      if (name == key) return &value;
    return nullptr;
  }
};

// The first detector that recognises the text; `chinese` picks the cloud
// vendor's name of a key id.
std::optional<TypedItemPrefill> detect_typed_item(std::string_view text, bool chinese);
// Any non-blank text as a secure note titled by its first line.
std::optional<TypedItemPrefill> secure_note_from_text(std::string_view text);

namespace smart_paste_typed_detail {

// Lower case without white space, '_', '-', '.', '/', parentheses, colons
// and '#', so "Access Key ID" and "access_key_id" read alike.
std::string normalise_label(std::string_view label);
bool luhn_valid(std::string_view digits);
std::optional<std::pair<int, std::string>> parse_expiry(std::string_view value);  // month, year
std::optional<std::string> card_brand(std::string_view digits);
using base::percent_decode;

}  // namespace smart_paste_typed_detail

}  // namespace app_core::services
