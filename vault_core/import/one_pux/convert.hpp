// Turns one 1Password item (from a 1PUX document or a reshaped 1PIF record)
// into the content of a new vault item: the kind from the category code, the
// body from the fields by their ids, every field the body did not take as a
// custom field. It writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "vault_core/error.hpp"
#include "vault_core/import/one_pux/records.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace vault_core::import::one_pux {

using FieldList = std::vector<PxSectionField>;
using IdList = std::initializer_list<std::string_view>;

// What a body is built from; build_body consumes it.
struct BodyInputs {
  std::string category;  // "categoryUuid", empty when absent
  FieldList fields;      // every section's fields, in order
  OptionalText username;
  OptionalText password;  // as given: a secret is never trimmed
  List<LoginUrl> urls;
  OptionalText notes;
};

ItemBody build_body(BodyInputs inputs);

// Whether the body took the field at `position`: built again without it, the
// body differs.
bool field_is_used(const BodyInputs& inputs, const ItemBody& body, std::size_t position);

// Lookups over the field list: the ids in priority order, for each id the
// matching fields in list order; the first result wins.
// Trimmed, or nothing when absent or blank.
OptionalText trimmed(const Text& text);
OptionalText field_text(const FieldList& fields, IdList ids);
OptionalText field_date(const FieldList& fields, IdList ids);
// A secret as given (not trimmed); an empty one gives nothing.
OptionalText field_secret(const FieldList& fields, IdList ids);

// "+"? digits, at most 65535; anything else gives nothing.
std::optional<std::uint16_t> parse_port(const OptionalText& text);
// Cut at every comma, each piece trimmed; empty pieces stay.
TextList split_list(std::string_view text);

// The address as one line, or nothing when every part is blank.
OptionalText address_text(const PxAddress& address);

// Unix seconds as a UTC day, "2025-03-07".
base::SecretString day_text(std::int64_t unix_seconds);

struct ConvertedItem {
  ItemPayload payload;
  // "filesRefs", then the document item's own file and the files of "file"
  // section fields, each as a reference by its document id.
  std::vector<PxFileRef> files_refs;
  bool archived = false;  // "state" "archived"
};

// None when the item has no usable title. Fails only when the random source
// gives no id for a custom field.
VaultResult<std::optional<ConvertedItem>> convert_item(PxItem item, const std::optional<std::string_view>& vault_name,
                                                       Language language);

// For the kinds whose list line comes from the body (login, card, Wi-Fi, API
// token, database, server, SSH key, e-mail account) the subtitle becomes the
// body's, absent when it has none; other kinds keep theirs.
void set_body_subtitle(ItemPayload& payload);

}  // namespace vault_core::import::one_pux
