// The item records of command-line and AI replies: an item's summary in a
// listing, a listing, an item with its custom fields in a read, and the
// answer to an AI's access request, with
// the one descriptor of each that the core's socket server writes, the
// client reads and --json prints (pipe_records/record_forms.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace pipe_records {

struct CliItemSummary {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> username;
  std::vector<std::string> urls;
  std::int64_t updated_at = 0;
  std::vector<std::string> tags;
  bool ai_readable = false;
  std::optional<std::string> access;  // set by the AI visibility filter only
};

struct CliListReply {
  std::vector<CliItemSummary> items;
  std::uint32_t count = 0;
};

// The answer to a listing asked for a page at a time: the page's items and
// their number, where the next page starts (none: this was the last), a
// stamp of the whole listing it was cut from, which differs when the vault
// changed between two pages, and the whole listing's number of items. A
// core that does not page answers with the whole listing: no next page, no
// stamp and no total.
struct CliListPage {
  std::vector<CliItemSummary> items;
  std::uint32_t count = 0;
  std::optional<std::uint32_t> next;
  std::optional<std::string> stamp;
  std::optional<std::uint32_t> total;
};

// An AI's access request: each need with what it found, and the items it may now read.
struct AccessNeedReply {
  std::string query;
  std::string status;
  std::vector<std::string> item_ids;
};

struct AccessReply {
  std::string status;
  std::optional<std::string> request_id;
  std::vector<CliItemSummary> items;
  std::vector<AccessNeedReply> needs;
  std::string hint;
  std::optional<std::uint32_t> retry_after_seconds;
};

struct CliCustomField {
  std::string label;
  std::string type;
  base::SecretString value;
  bool is_secret = false;  // the server's own judgement; never on the wire
};

// One item as a read gives it; the server fills `selected_field` and its
// value when one field was asked for.
struct CliItemDetail {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<base::SecretString> username;
  std::optional<base::SecretString> password;
  std::vector<base::SecretString> urls;
  std::optional<base::SecretString> totp_seed;
  std::optional<base::SecretString> notes;
  std::optional<std::string> selected_field;
  std::optional<base::SecretString> selected_field_value;
  base::json::Value body;
  std::vector<std::string> tags;
  bool ai_readable = false;
  bool ai_use_only = false;
  std::vector<CliCustomField> custom_fields;
  bool selected_value_secret = false;  // the server's own judgement; never on the wire
};

}  // namespace pipe_records

namespace base::json {

// Marks: required and defaulted members are always written; nullable ones
// are null when absent in the printed form and, like every optional member,
// left out on the wire; `access`, empty `custom_fields` and the access
// reply's `request_id` and `retry_after_seconds` are left out of both. The array form needs the elements up to the last
// nullable member.
#define ORBALEN_ITEM_REPLY(Type, ...)                            \
  template <>                                                    \
  struct Record<pipe_records::Type> {                            \
    using R = pipe_records::Type;                                \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

ORBALEN_ITEM_REPLY(CliItemSummary, required("id", &R::id), required("title", &R::title), required("kind", &R::kind),
                   nullable("username", &R::username), required("urls", &R::urls),
                   required("updated_at", &R::updated_at), defaulted("tags", &R::tags),
                   defaulted("ai_readable", &R::ai_readable), optional("access", &R::access).omitted_when_empty())
ORBALEN_ITEM_REPLY(CliListReply, required("items", &R::items), required("count", &R::count))
ORBALEN_ITEM_REPLY(CliListPage, required("items", &R::items), required("count", &R::count),
                   optional("next", &R::next).omitted_when_empty(), optional("stamp", &R::stamp).omitted_when_empty(),
                   optional("total", &R::total).omitted_when_empty())
ORBALEN_ITEM_REPLY(CliCustomField, required("label", &R::label), required("type", &R::type),
                   required("value", &R::value))
ORBALEN_ITEM_REPLY(CliItemDetail, required("id", &R::id), required("title", &R::title), required("kind", &R::kind),
                   nullable("username", &R::username), nullable("password", &R::password), required("urls", &R::urls),
                   nullable("totp_seed", &R::totp_seed), nullable("notes", &R::notes),
                   nullable("selected_field", &R::selected_field),
                   nullable("selected_field_value", &R::selected_field_value), defaulted("body", &R::body),
                   defaulted("tags", &R::tags), defaulted("ai_readable", &R::ai_readable),
                   defaulted("ai_use_only", &R::ai_use_only),
                   defaulted("custom_fields", &R::custom_fields).omitted_when_empty())
ORBALEN_ITEM_REPLY(AccessNeedReply, required("query", &R::query), required("status", &R::status),
                   defaulted("item_ids", &R::item_ids))
ORBALEN_ITEM_REPLY(AccessReply, required("status", &R::status),
                   optional("request_id", &R::request_id).omitted_when_empty(), defaulted("items", &R::items),
                   defaulted("needs", &R::needs), required("hint", &R::hint),
                   optional("retry_after_seconds", &R::retry_after_seconds).omitted_when_empty())

#undef ORBALEN_ITEM_REPLY

}  // namespace base::json
