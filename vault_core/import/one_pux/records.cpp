/*
 * Describes how the export's JSON maps onto the Px structs and offers the functions that read
 * them. Each Record specialization pairs JSON keys with members, and the generic reader works from
 * these tables; only the trash mark has a hand-written Codec, because its value comes in two
 * kinds. read_root and read_item enter the same tables from text and from a value in memory. The
 * tables also answer which position a key has, and a small cursor hands out the fields of all
 * sections as one sequence.
 */
#include "vault_core/import/one_pux/records.hpp"

#include <utility>

#include "vault_core/import/read_impl.hpp"

namespace px = vault_core::import::one_pux;

namespace base::json {

// A text or a boolean, as the exports of different years write "trashed".
template <>
struct Codec<px::PxTrashMark> {
  // Peeking tells the kind without consuming the value, so the matching reader still finds it
  // whole. Whatever isn't a boolean goes to the SecretString codec, which accepts it or reports
  // the error.
  static std::expected<void, JsonError> read(Source& s, px::PxTrashMark& out) {
    auto kind = s.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == ValueKind::boolean) {
      auto flag = s.read_bool();
      if (!flag) return std::unexpected(std::move(flag.error()));
      // Replaces the whole mark, clearing any text left in out. is_set looks at the text first, so
      // a leftover "N" would hide a true flag.
      out = px::PxTrashMark{std::nullopt, *flag};
      return {};
    }
    // The string has to exist before the codec can read into it. flag may keep its old value,
    // since it isn't consulted while text is present.
    out.text.emplace();
    return Codec<SecretString>::read(s, *out.text);
  }
  // Prefers the text as is_set does, so a mark read as "Y" is written as a string again and one
  // read as true as a boolean.
  static void write(Writer& w, const px::PxTrashMark& v) {
    if (v.text)
      w.string(v.text->view());
    else
      w.boolean(v.flag);
  }
  static Value to_value(const px::PxTrashMark& v) { return v.text ? Value(*v.text) : Value(v.flag); }
  static std::string expected() { return "a string or a boolean"; }
};

template <>
struct Record<px::PxDocAttrs> {
  using T = px::PxDocAttrs;
  static constexpr std::string_view name = "PxDocAttrs";
  // The order here is also that of the positional array form and must follow the struct: from an
  // array, the first element becomes file_name and the second document_id. Swapping the two
  // entries would swap those values without an error.
  static constexpr auto fields =
      std::make_tuple(optional("fileName", &T::file_name), optional("documentId", &T::document_id));
};

template <>
struct Record<px::PxFileRef> {
  using T = px::PxFileRef;
  static constexpr std::string_view name = "PxFileRef";
  // The file can be named here directly or inside "documentAttributes". Both are kept, and the
  // importer's file_name_of prefers the direct one.
  static constexpr auto fields = std::make_tuple(optional("uuid", &T::uuid), optional("name", &T::name),
                                                 optional("documentAttributes", &T::document_attributes));
};

template <>
struct Record<px::PxAddress> {
  using T = px::PxAddress;
  static constexpr std::string_view name = "PxAddress";
  // Each part is optional by itself, so an address with just a city still reads.
  static constexpr auto fields =
      std::make_tuple(optional("street", &T::street), optional("city", &T::city), optional("state", &T::state),
                      optional("zip", &T::zip), optional("country", &T::country));
};

template <>
struct Record<px::PxSshKeyMeta> {
  using T = px::PxSshKeyMeta;
  static constexpr std::string_view name = "PxSshKeyMeta";
  static constexpr auto fields =
      std::make_tuple(optional("publicKey", &T::public_key), optional("fingerprint", &T::fingerprint),
                      optional("keyType", &T::key_type));
};

template <>
struct Record<px::PxSshKey> {
  using T = px::PxSshKey;
  static constexpr std::string_view name = "PxSshKey";
  // A private key without "metadata" is accepted; the public key, fingerprint and type are then
  // absent as a group.
  static constexpr auto fields =
      std::make_tuple(optional("privateKey", &T::private_key), optional("metadata", &T::metadata));
};

template <>
struct Record<px::PxEmail> {
  using T = px::PxEmail;
  static constexpr std::string_view name = "PxEmail";
  // The one key in these tables written with an underscore. Keys match exactly, so bringing it in
  // line with the others would lose the address.
  static constexpr auto fields = std::make_tuple(optional("email_address", &T::email_address));
};

template <>
struct Record<px::PxFieldValue> {
  using T = px::PxFieldValue;
  static constexpr std::string_view name = "PxFieldValue";
  // The place in this list is what variant_from_str returns: "string" is 0, "totp" is 7, "sshKey"
  // is 14. Inserting a kind in the middle shifts all later positions, for key lookups and the
  // array form alike.
  static constexpr auto fields = std::make_tuple(
      optional("string", &T::string), optional("concealed", &T::concealed), optional("date", &T::date),
      optional("monthYear", &T::month_year), optional("email", &T::email), optional("phone", &T::phone),
      optional("url", &T::url), optional("totp", &T::totp), optional("file", &T::file),
      optional("creditCardNumber", &T::credit_card_number), optional("creditCardType", &T::credit_card_type),
      optional("menu", &T::menu), optional("gender", &T::gender), optional("address", &T::address),
      optional("sshKey", &T::ssh_key));
};

template <>
struct Record<px::PxSectionField> {
  using T = px::PxSectionField;
  static constexpr std::string_view name = "PxSectionField";
  static constexpr auto fields =
      std::make_tuple(optional("title", &T::title), optional("id", &T::id), optional("value", &T::value));
};

template <>
struct Record<px::PxSection> {
  using T = px::PxSection;
  static constexpr std::string_view name = "PxSection";
  // Only the fields are taken from a section. A section without them gets an empty list, which
  // next_section_field steps over.
  static constexpr auto fields = std::make_tuple(defaulted("fields", &T::fields));
};

template <>
struct Record<px::PxLoginField> {
  using T = px::PxLoginField;
  static constexpr std::string_view name = "PxLoginField";
  static constexpr std::size_t min_elements = 4;
  static constexpr auto fields = std::make_tuple(optional("designation", &T::designation), optional("name", &T::name),
                                                 optional("value", &T::value), optional("type", &T::type));
};

template <>
struct Record<px::PxDetails> {
  using T = px::PxDetails;
  static constexpr std::string_view name = "PxDetails";
  // The two lists are empty when their keys are absent, so they can be looped over without a test,
  // while an absent text stays distinct from an empty one.
  static constexpr auto fields =
      std::make_tuple(defaulted("loginFields", &T::login_fields), optional("notesPlain", &T::notes_plain),
                      defaulted("sections", &T::sections), optional("password", &T::password),
                      optional("documentAttributes", &T::document_attributes));
};

template <>
struct Record<px::PxOverviewUrl> {
  using T = px::PxOverviewUrl;
  static constexpr std::string_view name = "PxOverviewUrl";
  // Both spellings are stored side by side; the choice between them is left to the code that uses
  // the record.
  static constexpr auto fields = std::make_tuple(optional("u", &T::u), optional("url", &T::url));
};

template <>
struct Record<px::PxOverview> {
  using T = px::PxOverview;
  static constexpr std::string_view name = "PxOverview";
  static constexpr std::size_t min_elements = 2;
  // The single "url" and the list "urls" are separate members, and reading one doesn't fill the
  // other.
  static constexpr auto fields = std::make_tuple(optional("title", &T::title), optional("url", &T::url),
                                                 defaulted("urls", &T::urls), defaulted("tags", &T::tags));
};

template <>
struct Record<px::PxItem> {
  using T = px::PxItem;
  static constexpr std::string_view name = "PxItem";
  static constexpr std::size_t min_elements = 1;
  // "trashed" goes through the Codec above. When the key is absent the optional stays empty, and
  // import_item treats the item as not trashed.
  static constexpr auto fields = std::make_tuple(optional("categoryUuid", &T::category_uuid),
                                                 optional("overview", &T::overview), optional("details", &T::details),
                                                 optional("favIndex", &T::fav_index), optional("trashed", &T::trashed),
                                                 defaulted("filesRefs", &T::files_refs), optional("state", &T::state));
};

template <>
struct Record<px::PxVaultAttrs> {
  using T = px::PxVaultAttrs;
  static constexpr std::string_view name = "PxVaultAttrs";
  static constexpr std::size_t min_elements = 1;
  static constexpr auto fields = std::make_tuple(optional("name", &T::name));
};

template <>
struct Record<px::PxVault> {
  using T = px::PxVault;
  static constexpr std::string_view name = "PxVault";
  // The only required key in these tables. A vault without "attrs" fails the read of the whole
  // document, which open_bundle refuses as damaged, whereas "attrs" without a name is accepted.
  static constexpr auto fields = std::make_tuple(required("attrs", &T::attrs), defaulted("items", &T::items));
};

template <>
struct Record<px::PxAccount> {
  using T = px::PxAccount;
  static constexpr std::string_view name = "PxAccount";
  static constexpr auto fields = std::make_tuple(defaulted("vaults", &T::vaults));
};

template <>
struct Record<px::PxRoot> {
  using T = px::PxRoot;
  static constexpr std::string_view name = "PxRoot";
  // An empty object reads as a root without accounts, so importing it gives a result with no items
  // instead of an error.
  static constexpr auto fields = std::make_tuple(defaulted("accounts", &T::accounts));
};

}  // namespace base::json

namespace vault_core::import {

// These lines must stay below the specializations: C++ requires an explicit specialization to be
// declared before the first use that would instantiate the general template.
ORBALEN_IMPORT_READERS(one_pux::PxRoot);
ORBALEN_IMPORT_READERS(one_pux::PxAccount);
ORBALEN_IMPORT_READERS(one_pux::PxVault);
ORBALEN_IMPORT_READERS(one_pux::PxVaultAttrs);
ORBALEN_IMPORT_READERS(one_pux::PxItem);
ORBALEN_IMPORT_READERS(one_pux::PxOverview);
ORBALEN_IMPORT_READERS(one_pux::PxOverviewUrl);
ORBALEN_IMPORT_READERS(one_pux::PxDetails);
ORBALEN_IMPORT_READERS(one_pux::PxLoginField);
ORBALEN_IMPORT_READERS(one_pux::PxSection);
ORBALEN_IMPORT_READERS(one_pux::PxSectionField);
ORBALEN_IMPORT_READERS(one_pux::PxFieldValue);
ORBALEN_IMPORT_READERS(one_pux::PxEmail);
ORBALEN_IMPORT_READERS(one_pux::PxAddress);
ORBALEN_IMPORT_READERS(one_pux::PxSshKey);
ORBALEN_IMPORT_READERS(one_pux::PxSshKeyMeta);
ORBALEN_IMPORT_READERS(one_pux::PxFileRef);
ORBALEN_IMPORT_READERS(one_pux::PxDocAttrs);
// The optional forms, as a field holds them (null gives none).
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxFieldValue>);
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxEmail>);
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxAddress>);
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxSshKey>);
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxOverview>);
ORBALEN_IMPORT_READERS(std::optional<one_pux::PxDocAttrs>);

}  // namespace vault_core::import

namespace vault_core::import::one_pux {

namespace {

// Finds a key by comparing it with each one in turn, case included: for PxItem "overview" gives 1
// and "Overview" gives none.
template <class T>
std::optional<std::size_t> key_position(std::string_view key) {
  // Built at compile time, one table for each record type, from the same field list the reader
  // uses, so positions can't drift from it.
  static constexpr auto keys = base::json::detail::field_keys<T>();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> PxFieldValue::variant_from_str(std::string_view key) {
  return key_position<PxFieldValue>(key);
}

// For example "categoryUuid" gives 0, "trashed" 4 and "state" 6.
std::optional<std::size_t> PxItem::field_from_str(std::string_view key) { return key_position<PxItem>(key); }

std::expected<PxRoot, base::json::JsonError> read_root(std::string_view export_data) {
  return import::from_text<PxRoot>(export_data);
}

// Uses the same PxItem table as read_root, so an item built in memory follows the same rules on
// keys and missing values as one in a 1PUX document.
std::expected<PxItem, base::json::JsonError> read_item(const base::json::Value& item) {
  return import::from_value<PxItem>(item);
}

// The position lives in walk, so each call resumes where the last one stopped. Sections of 2, 0
// and 1 fields give three fields, the empty one being passed by the loop within a single call.
// After that each further call returns none.
std::optional<PxSectionField> next_section_field(SectionFields& walk) {
  while (walk.section < walk.sections.size()) {
    auto& fields = walk.sections[walk.section].fields;
    // The field is moved out and the position advanced in one step. What stays behind in sections
    // is a moved-from element and must not be read again.
    if (walk.field < fields.size()) return std::move(fields[walk.field++]);
    ++walk.section;
    // Goes together with the step to the next section: if field stayed at 2, the first two fields
    // of that section would be missed.
    walk.field = 0;
  }
  return std::nullopt;
}

}  // namespace vault_core::import::one_pux
