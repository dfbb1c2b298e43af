/*
 * Tells the JSON reader how each flattened item struct is laid out, then offers the two ways in.
 * Each Record specialization pairs key names with struct members and says for each whether it is
 * required, optional or defaulted; the item record pulls in the records of its typed parts.
 * read_export takes a whole text and applies this format's own depth limit, while read_items reads
 * an item array from a source already positioned on it, under whatever limit that source carries.
 * Both end in the same CxfItem description, so a changed key or order affects both.
 */
#include "vault_core/import/cxf/records.hpp"

#include "vault_core/import/read_impl.hpp"

namespace cx = vault_core::import::cxf;

namespace base::json {

// The tuple must stay in the struct's declaration order: the array form has no keys, so position
// alone decides which member a value lands in.
template <>
struct Record<cx::CxfPasskey> {
  using T = cx::CxfPasskey;
  static constexpr std::string_view name = "CxfPasskey";
  // Equal to the number of members listed, including the two defaulted ones; a member added or
  // removed means changing this count too.
  static constexpr std::size_t min_elements = 6;
  // Of several missing keys the first required one in this order is named.
  static constexpr auto fields =
      std::make_tuple(required("rp_id", &T::rp_id), defaulted("user_name", &T::user_name),
                      defaulted("user_handle", &T::user_handle), required("credential_id", &T::credential_id),
                      required("private_key", &T::private_key), required("algorithm", &T::algorithm));
};

template <>
struct Record<cx::CxfWifi> {
  using T = cx::CxfWifi;
  static constexpr std::string_view name = "CxfWifi";
  // Three covers ssid, password and security, leaving out hidden, the last member. That works only
  // while hidden stays at the end of the tuple.
  static constexpr std::size_t min_elements = 3;
  static constexpr auto fields = std::make_tuple(optional("ssid", &T::ssid), optional("password", &T::password),
                                                 optional("security", &T::security), defaulted("hidden", &T::hidden));
};

template <>
struct Record<cx::CxfCard> {
  using T = cx::CxfCard;
  static constexpr std::string_view name = "CxfCard";
  static constexpr auto fields =
      std::make_tuple(optional("number", &T::number), optional("cardholder", &T::cardholder), optional("cvv", &T::cvv),
                      optional("pin", &T::pin), optional("brand", &T::brand), optional("expiry", &T::expiry));
};

template <>
struct Record<cx::CxfApiKey> {
  using T = cx::CxfApiKey;
  static constexpr std::string_view name = "CxfApiKey";
  static constexpr auto fields =
      std::make_tuple(optional("key", &T::key), optional("user_name", &T::user_name),
                      optional("key_type", &T::key_type), optional("url", &T::url), optional("expiry", &T::expiry));
};

template <>
struct Record<cx::CxfSshKey> {
  using T = cx::CxfSshKey;
  static constexpr std::string_view name = "CxfSshKey";
  static constexpr auto fields = std::make_tuple(optional("private_key", &T::private_key),
                                                 optional("key_type", &T::key_type), optional("comment", &T::comment));
};

template <>
struct Record<cx::CxfField> {
  using T = cx::CxfField;
  static constexpr std::string_view name = "CxfField";
  static constexpr auto fields = std::make_tuple(defaulted("label", &T::label), defaulted("value", &T::value),
                                                 defaulted("concealed", &T::concealed));
};

// Optional parts keep "absent" apart from "present but empty", so an item can have a card without
// a number. The defaulted lists make no such difference: a missing "passkeys" and an empty one
// both read as an empty vector.
template <>
struct Record<cx::CxfItem> {
  using T = cx::CxfItem;
  static constexpr std::string_view name = "CxfItem";
  static constexpr auto fields = std::make_tuple(
      defaulted("title", &T::title), optional("subtitle", &T::subtitle), defaulted("favorite", &T::favorite),
      defaulted("tags", &T::tags), defaulted("urls", &T::urls), optional("username", &T::username),
      optional("password", &T::password), optional("totp", &T::totp), optional("notes", &T::notes),
      optional("card", &T::card), optional("wifi", &T::wifi), optional("api_key", &T::api_key),
      optional("ssh_key", &T::ssh_key), defaulted("passkeys", &T::passkeys), defaulted("fields", &T::fields));
};

template <>
struct Record<cx::CxfExport> {
  using T = cx::CxfExport;
  static constexpr std::string_view name = "CxfExport";
  static constexpr auto fields = std::make_tuple(defaulted("items", &T::items));
};

}  // namespace base::json

namespace vault_core::import {

ORBALEN_IMPORT_READERS(cxf::CxfExport);
ORBALEN_IMPORT_READERS(cxf::CxfItem);
ORBALEN_IMPORT_READERS(cxf::CxfPasskey);
ORBALEN_IMPORT_READERS(cxf::CxfWifi);
ORBALEN_IMPORT_READERS(cxf::CxfCard);
ORBALEN_IMPORT_READERS(cxf::CxfApiKey);
ORBALEN_IMPORT_READERS(cxf::CxfSshKey);
ORBALEN_IMPORT_READERS(cxf::CxfField);
ORBALEN_IMPORT_READERS(std::optional<cxf::CxfWifi>);
// read_items reads this vector type directly, not through CxfExport.
ORBALEN_IMPORT_READERS(std::vector<cxf::CxfItem>);
ORBALEN_IMPORT_READERS(std::vector<cxf::CxfPasskey>);

}  // namespace vault_core::import

namespace vault_core::import::cxf {

std::expected<CxfExport, base::json::JsonError> read_export(std::string_view text) {
  // Passes the larger limit explicitly, because the reader's default is lower than these documents
  // may need.
  return import::from_text<CxfExport>(text, max_depth);
}

std::expected<std::vector<CxfItem>, base::json::JsonError> read_items(base::json::Source& source) {
  return import::read_at<std::vector<CxfItem>>(source);
}

}  // namespace vault_core::import::cxf
