// The command-line and AI requests of the local socket: the records that the
// command-line client and its MCP server write and the core's socket server
// reads, with the one descriptor both use. Reading follows the server's
// rules (optional members absent or null, defaulted ones absent); writing
// follows the client's (members it leaves unset are not sent at all, flags
// only when set). Texts that may be secret are wiping strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/secret.hpp"

namespace pipe_records {

struct GetStatus {};
// A listing may be asked for a page at a time: from `offset` (the position in
// the whole listing), at most `limit` items. Without either, the whole
// listing in one reply.
// A page after the first names the stamp of the listing the first was cut
// from, so the core cuts it from the same listing while it still holds it.
struct CliList {
  std::optional<std::string> kind;
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;
  std::optional<std::string> stamp;
};
struct CliSearch {
  base::SecretString query;
  std::optional<std::uint32_t> offset;
  std::optional<std::uint32_t> limit;
  std::optional<std::string> stamp;
};
struct AiFillLogin {
  std::string selector;
  std::optional<std::string> url;
  std::optional<bool> open;  // absent: open the website
};
struct AiFillApp {
  std::string selector;
  std::string field;
  std::optional<std::string> device;
  std::optional<std::string> platform;
};
struct CliGet {
  std::string selector;
  std::optional<std::string> field;
  bool for_run = false;
};
struct CliRemotePoll {
  std::string wake_id;
};
struct CliResolveRef {
  base::SecretString reference;
  bool for_run = false;
};
// Several references in one request (inject's template), each resolved and
// checked as CliResolveRef alone, in order, up to the first that fails.
struct CliResolveRefs {
  std::vector<base::SecretString> references;
  bool for_run = false;
};
struct CliCreate {
  std::string title;
  std::optional<base::SecretString> username;
  std::optional<base::SecretString> password;
  std::optional<std::string> url;
  std::optional<base::SecretString> notes;
  std::optional<base::SecretString> totp;
  std::optional<base::SecretString> body_json;
  std::optional<std::vector<std::string>> tags;
};
struct CliUpdate {
  std::string selector;
  std::string field;
  base::SecretString value;
  std::optional<base::SecretString> body_json;
};
struct CliDelete {
  std::string selector;
};
struct ProjectList {};
struct ProjectGet {
  std::string name;
  std::string stage;
  bool with_values = false;
  std::optional<std::vector<std::string>> keys;
  bool for_run = false;
};
struct ProjectSetVar {
  std::string name;
  std::string key;
  std::optional<std::string> stage;
  std::optional<base::SecretString> literal;
  std::optional<std::string> ref_item;
  std::optional<std::string> ref_field;
  std::optional<bool> secret;
  std::optional<std::string> description;
};
struct ProjectRemoveVar {
  std::string name;
  std::string key;
  std::optional<std::string> stage;
};
struct ProjectSetEnv {
  std::string name;
  std::string stage;
  std::optional<std::string> base_url;
};
struct ProjectLink {
  std::string name;
  std::string stage;
  std::string item;
  std::string label;
};
struct ProjectUnlink {
  std::string name;
  std::string stage;
  std::string item;
};
struct ProjectCapture {
  std::string name;
  std::string stage;
  std::string title;
  base::SecretString body_json;
  std::string label;
  std::optional<std::string> as_variable;
  std::optional<std::string> ref_field;
};
struct ProjectGrant {
  std::string name;
  std::string stage;
  std::optional<std::uint64_t> seconds;  // absent: an hour
};
// One thing an AI client asks for; every member may be absent. `query`, a
// free search text, counts only when name, host and username are all absent;
// the command-line client never sends it.
struct AccessNeedIn {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::string> username;
  std::optional<std::string> query;
  std::optional<std::string> reason;
};
struct LinkToIn {
  std::string name;
  std::string stage;
  std::optional<std::string> label;
};
struct AiRequestAccess {
  std::vector<AccessNeedIn> needs;
  std::optional<LinkToIn> link_to;
};
// Every member absent takes the generator's default when the request runs.
struct CliGenerate {
  std::optional<std::uint32_t> length;
  std::optional<bool> lowercase;
  std::optional<bool> uppercase;
  std::optional<bool> digits;
  std::optional<bool> symbols;
  std::optional<bool> exclude_ambiguous;
};

// Read as absent or null, written only when set (found by argument-dependent
// lookup from the descriptors below).
template <class Owner, class M>
constexpr base::json::Field<Owner, M> left_out(std::string_view key, M Owner::*member) {
  return base::json::optional(key, member).omitted_when_empty();
}
// Read as absent (false), written only when set.
template <class Owner>
constexpr base::json::Field<Owner, bool> flag(std::string_view key, bool Owner::*member) {
  return base::json::defaulted(key, member).omitted_when_default();
}

}  // namespace pipe_records

namespace base::json {

// Marks: required(...) and defaulted(...) are always written; optional(...)
// is written as null when absent; left_out(...) and flag(...) only when set.
#define ORBALEN_PIPE_REQUEST(Type, ...)                          \
  template <>                                                    \
  struct Record<pipe_records::Type> {                            \
    using R = pipe_records::Type;                                \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

ORBALEN_PIPE_REQUEST(GetStatus)
ORBALEN_PIPE_REQUEST(ProjectList)
ORBALEN_PIPE_REQUEST(CliList, optional("kind", &R::kind), left_out("offset", &R::offset), left_out("limit", &R::limit),
                     left_out("stamp", &R::stamp))
ORBALEN_PIPE_REQUEST(CliSearch, required("query", &R::query), left_out("offset", &R::offset),
                     left_out("limit", &R::limit), left_out("stamp", &R::stamp))
ORBALEN_PIPE_REQUEST(AiFillLogin, required("selector", &R::selector), left_out("url", &R::url),
                     left_out("open", &R::open))
ORBALEN_PIPE_REQUEST(AiFillApp, required("selector", &R::selector), required("field", &R::field),
                     left_out("device", &R::device), left_out("platform", &R::platform))
ORBALEN_PIPE_REQUEST(CliGet, required("selector", &R::selector), optional("field", &R::field),
                     flag("for_run", &R::for_run))
ORBALEN_PIPE_REQUEST(CliRemotePoll, required("wake_id", &R::wake_id))
ORBALEN_PIPE_REQUEST(CliResolveRef, required("reference", &R::reference), flag("for_run", &R::for_run))
ORBALEN_PIPE_REQUEST(CliResolveRefs, required("references", &R::references), flag("for_run", &R::for_run))
ORBALEN_PIPE_REQUEST(CliCreate, required("title", &R::title), optional("username", &R::username),
                     optional("password", &R::password), optional("url", &R::url), optional("notes", &R::notes),
                     left_out("totp", &R::totp), left_out("body_json", &R::body_json), left_out("tags", &R::tags))
ORBALEN_PIPE_REQUEST(CliUpdate, required("selector", &R::selector), defaulted("field", &R::field),
                     defaulted("value", &R::value), left_out("body_json", &R::body_json))
ORBALEN_PIPE_REQUEST(CliDelete, required("selector", &R::selector))
ORBALEN_PIPE_REQUEST(ProjectGet, required("name", &R::name), required("stage", &R::stage),
                     defaulted("with_values", &R::with_values), left_out("keys", &R::keys),
                     flag("for_run", &R::for_run))
ORBALEN_PIPE_REQUEST(ProjectSetVar, required("name", &R::name), required("key", &R::key), left_out("stage", &R::stage),
                     left_out("literal", &R::literal), left_out("ref_item", &R::ref_item),
                     left_out("ref_field", &R::ref_field), left_out("secret", &R::secret),
                     left_out("description", &R::description))
ORBALEN_PIPE_REQUEST(ProjectRemoveVar, required("name", &R::name), required("key", &R::key),
                     left_out("stage", &R::stage))
ORBALEN_PIPE_REQUEST(ProjectSetEnv, required("name", &R::name), required("stage", &R::stage),
                     left_out("base_url", &R::base_url))
ORBALEN_PIPE_REQUEST(ProjectLink, required("name", &R::name), required("stage", &R::stage), required("item", &R::item),
                     required("label", &R::label))
ORBALEN_PIPE_REQUEST(ProjectUnlink, required("name", &R::name), required("stage", &R::stage),
                     required("item", &R::item))
ORBALEN_PIPE_REQUEST(ProjectCapture, required("name", &R::name), required("stage", &R::stage),
                     required("title", &R::title), required("body_json", &R::body_json), required("label", &R::label),
                     left_out("as_variable", &R::as_variable), left_out("ref_field", &R::ref_field))
ORBALEN_PIPE_REQUEST(ProjectGrant, required("name", &R::name), required("stage", &R::stage),
                     left_out("seconds", &R::seconds))
ORBALEN_PIPE_REQUEST(AccessNeedIn, left_out("name", &R::name), left_out("host", &R::host),
                     left_out("username", &R::username), left_out("query", &R::query), left_out("reason", &R::reason))
ORBALEN_PIPE_REQUEST(LinkToIn, required("name", &R::name), required("stage", &R::stage), left_out("label", &R::label))
ORBALEN_PIPE_REQUEST(AiRequestAccess, required("needs", &R::needs), left_out("link_to", &R::link_to))
ORBALEN_PIPE_REQUEST(CliGenerate, optional("length", &R::length), optional("lowercase", &R::lowercase),
                     optional("uppercase", &R::uppercase), optional("digits", &R::digits),
                     optional("symbols", &R::symbols), optional("exclude_ambiguous", &R::exclude_ambiguous))

#undef ORBALEN_PIPE_REQUEST

}  // namespace base::json
