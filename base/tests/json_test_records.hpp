// Records shaped like the item bodies, for the codec's tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/json/json.hpp"

namespace json_test {

namespace j = base::json;
using base::SecretString;

// The name table further down pairs with these by position alone, so a new or moved enumerator
// needs the same change there.
enum class MatchMode { base_domain, host, starts_with, exact, regex, never };
// Not parallel to Body: wifi has a name here but no alternative in that variant.
enum class Kind { login, secure_note, server, project, wifi };

struct UrlEntry {
  SecretString url;
  // Also the enumerator with value zero, so a value-initialized MatchMode gives the same answer.
  MatchMode match = MatchMode::base_domain;
};

struct LoginBody {
  SecretString username;
  SecretString password;
  std::vector<UrlEntry> urls;
  std::optional<SecretString> totp;
  std::optional<SecretString> notes;
};

struct NoteBody {
  SecretString content;
};

// Tests build this with positional braces, as in ServerBody{"h", std::nullopt, "root"}, so
// reordering the members changes what those initializers mean.
struct ServerBody {
  SecretString host;
  std::optional<std::uint16_t> port;
  SecretString username;
};

struct LiteralSource {
  SecretString value;
};
struct RefSource {
  // Reads from text with or without hyphens; the union tests use both spellings.
  base::Uuid item_id;
  SecretString field;
};
using VariableSource = std::variant<LiteralSource, RefSource>;

// Puts a second tagged union inside a project, so tag handling is exercised at two levels of one
// document.
struct VariableValue {
  std::optional<SecretString> stage;
  VariableSource value;
};

struct ProjectBody {
  SecretString repo;
  std::vector<VariableValue> values;
};

using Body = std::variant<LoginBody, NoteBody, ServerBody, ProjectBody>;

// A union held inside a wrapper type rather than being the variant itself.
struct WrappedBody {
  // The Union specialization points at this member, and its name does not appear in the JSON.
  Body value;
};

// The same union whose tag reports every wrong kind as a variant identifier.
struct IdentifiedSource {
  VariableSource value;
};

// The two members differ when written: an empty list is left out, while day carries no such
// modifier.
struct Anchor {
  std::optional<std::uint8_t> day;
  std::vector<std::uint8_t> days;
};

// A request as a client sends it: unset members left out, a flag only when set.
struct Sparse {
  std::string name;
  std::optional<std::string> label;
  bool flag = false;
  // Left out when it equals its default, so output for an explicit zero looks the same as for a
  // count that was never set.
  std::uint32_t count = 0;
  std::vector<Anchor> anchors;
};

// One field of every value kind and presence.
struct Sample {
  SecretString text;                  // required
  SecretString text_or_empty;         // defaulted
  std::optional<SecretString> maybe;  // optional
  bool flag = false;                  // defaulted
  // Required, so a document aimed at another field still has to supply it, or the missing field
  // becomes a failure of its own.
  std::uint8_t small = 0;             // required
  std::optional<std::uint16_t> port;  // optional
  std::int64_t when = 0;              // defaulted
  std::vector<SecretString> tags;     // defaulted
  UrlEntry entry;                     // defaulted record
  // Deliberately distinct from the zero enumerator: host has value 1, so a default taken from here
  // can be told apart from a value-initialized enumeration.
  MatchMode mode = MatchMode::host;   // defaulted enumeration
  base::Uuid id;                      // defaulted
  base::SecretBytes bytes;            // defaulted byte string
  j::Value extra;                     // defaulted raw value
  std::optional<Anchor> anchor;       // optional, left out when absent
};

}  // namespace json_test

// Specializations like this must be declared before the codec is first instantiated for the type.
// Keeping them in the header with the types ensures that for each test that includes it.
template <>
struct base::json::Enum<json_test::MatchMode> {
  static constexpr std::string_view name = "MatchMode";
  // Position is the link to the enumerator: "exact" is at index 3, as MatchMode::exact is. The
  // fixed array size does not catch two names that have been swapped.
  static constexpr std::array<std::string_view, 6> members = {"base_domain", "host",  "starts_with",
                                                              "exact",       "regex", "never"};
};

template <>
struct base::json::Enum<json_test::Kind> {
  static constexpr std::string_view name = "ItemKind";
  static constexpr std::array<std::string_view, 5> members = {"login", "secure_note", "server", "project", "wifi"};
  static constexpr bool accepts_empty_object = false;
};

template <>
struct base::json::Record<json_test::UrlEntry> {
  using T = json_test::UrlEntry;
  static constexpr std::string_view name = "LoginUrl";
  static constexpr auto fields = std::make_tuple(required("url", &T::url), defaulted("match_mode", &T::match));
};

template <>
struct base::json::Record<json_test::LoginBody> {
  using T = json_test::LoginBody;
  static constexpr std::string_view name = "LoginBody";
  // The tuple order decides both the order of written keys and the meaning of each array position,
  // so moving an entry changes the format.
  static constexpr auto fields =
      std::make_tuple(defaulted("username", &T::username), defaulted("password", &T::password),
                      defaulted("urls", &T::urls), optional("totp", &T::totp), optional("notes", &T::notes));
};

template <>
struct base::json::Record<json_test::NoteBody> {
  using T = json_test::NoteBody;
  // Errors quote this name rather than the C++ one, as in "expected struct SecureNoteBody with 1
  // element".
  static constexpr std::string_view name = "SecureNoteBody";
  // The tag is not counted as an element: ["secure_note"] is reported as length 0, and
  // ["secure_note","a","b"] as length 2.
  static constexpr auto fields = std::make_tuple(required("content", &T::content));
};

template <>
struct base::json::Record<json_test::ServerBody> {
  using T = json_test::ServerBody;
  static constexpr std::string_view name = "ServerBody";
  // An empty port is written as null, because the field has no omission modifier. A missing host
  // is an error.
  static constexpr auto fields =
      std::make_tuple(required("host", &T::host), optional("port", &T::port), defaulted("username", &T::username));
};

template <>
struct base::json::Record<json_test::LiteralSource> {
  using T = json_test::LiteralSource;
  static constexpr std::string_view name = "LiteralSource";
  static constexpr auto fields = std::make_tuple(required("value", &T::value));
};

template <>
struct base::json::Record<json_test::RefSource> {
  using T = json_test::RefSource;
  static constexpr std::string_view name = "RefSource";
  // Array form after the tag is the identifier and then the field name, as in ["ref", id, "host"].
  static constexpr auto fields = std::make_tuple(required("item_id", &T::item_id), required("field", &T::field));
};

template <>
struct base::json::Union<json_test::VariableSource> {
  static constexpr std::string_view name = "VariableSource";
  static constexpr std::string_view tag = "kind";
  // Must keep the order of the variant's alternatives, since names and numeric tags both select by
  // it: "literal" or 0 gives LiteralSource, "ref" or 1 gives RefSource.
  static constexpr std::array<std::string_view, 2> members = {"literal", "ref"};
  // Lets the tag be an integer index. With two members 0 and 1 are accepted, 2 and -1 are out of
  // range, and 1.0 is refused as a floating-point number.
  static constexpr bool accepts_position = true;
};

template <>
struct base::json::Record<json_test::VariableValue> {
  using T = json_test::VariableValue;
  static constexpr std::string_view name = "VariableValue";
  // The value field is itself a tagged union, so its JSON is a nested object or array with its own
  // kind tag.
  static constexpr auto fields = std::make_tuple(optional("stage", &T::stage), required("value", &T::value));
};

template <>
struct base::json::Record<json_test::ProjectBody> {
  using T = json_test::ProjectBody;
  static constexpr std::string_view name = "ProjectBody";
  static constexpr auto fields = std::make_tuple(defaulted("repo", &T::repo), defaulted("values", &T::values));
};

template <>
struct base::json::Union<json_test::Body> {
  static constexpr std::string_view name = "ItemBody";
  static constexpr std::string_view tag = "type";
  // Listed in the order of Body's alternatives, and error messages repeat that order. Positions
  // are not enabled here, so a type of 2 is an invalid type even though server has index 2.
  static constexpr std::array<std::string_view, 4> members = {"login", "secure_note", "server", "project"};
};

template <>
struct base::json::Union<json_test::WrappedBody> {
  static constexpr std::string_view name = "ItemBody";
  static constexpr std::string_view tag = "type";
  static constexpr std::array<std::string_view, 4> members = {"login", "secure_note", "server", "project"};
  // Tells the codec where the variant sits. A NoteBody inside the wrapper is still written as
  // {"type":"secure_note","content":"c"}, with no extra level for value.
  static constexpr auto variant = &json_test::WrappedBody::value;
};

template <>
struct base::json::Union<json_test::IdentifiedSource> {
  static constexpr std::string_view name = "VariableSource";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> members = {"literal", "ref"};
  static constexpr bool accepts_position = true;
  // The one setting that separates this from the plain VariableSource union apart from the member
  // pointer; the tag, names and positions are the same.
  static constexpr bool identifier_tag = true;
  static constexpr auto variant = &json_test::IdentifiedSource::value;
};

template <>
struct base::json::Record<json_test::Anchor> {
  using T = json_test::Anchor;
  static constexpr std::string_view name = "ReminderAnchor";
  // The modifier on days affects writing; on reading, the field is already allowed to be absent
  // because it is defaulted.
  static constexpr auto fields =
      std::make_tuple(optional("day", &T::day), defaulted("days", &T::days).omitted_when_empty());
};

template <>
struct base::json::Record<json_test::Sample> {
  using T = json_test::Sample;
  static constexpr std::string_view name = "Sample";
  // Follows the declaration order of the struct, which lets array-form tests count positions from
  // either. Only anchor carries an omission modifier.
  static constexpr auto fields = std::make_tuple(
      required("text", &T::text), defaulted("text_or_empty", &T::text_or_empty), optional("maybe", &T::maybe),
      defaulted("flag", &T::flag), required("small", &T::small), optional("port", &T::port),
      defaulted("when", &T::when), defaulted("tags", &T::tags), defaulted("entry", &T::entry),
      defaulted("mode", &T::mode), defaulted("id", &T::id), defaulted("bytes", &T::bytes),
      defaulted("extra", &T::extra), optional("anchor", &T::anchor).omitted_when_empty());
};

template <>
struct base::json::Record<json_test::Sparse> {
  using T = json_test::Sparse;
  static constexpr std::string_view name = "Sparse";
  // Omission is by emptiness for label and anchors, and by default value for flag and count. A
  // record with none of the four set is written with name alone.
  static constexpr auto fields = std::make_tuple(
      required("name", &T::name), optional("label", &T::label).omitted_when_empty(),
      defaulted("flag", &T::flag).omitted_when_default(), defaulted("count", &T::count).omitted_when_default(),
      defaulted("anchors", &T::anchors).omitted_when_empty());
};
