// The request descriptors live here alone: they are the heaviest templates
// of the client and every other file only needs the plain records.
#include "cli/ipc/requests.hpp"

#include <array>
#include <tuple>

#include "base/json/codec.hpp"

namespace base::json {

template <>
struct Codec<cli::ipc::Flag> {
  static std::expected<void, JsonError> read(Source& s, cli::ipc::Flag& out) {
    auto r = detail::read_boolean(s);
    if (!r) return std::unexpected(std::move(r.error()));
    out.set = *r;
    return {};
  }
  static void write(Writer& w, const cli::ipc::Flag&) { w.boolean(true); }
  static Value to_value(const cli::ipc::Flag& v) { return Value(v.set); }
  static std::string expected() { return "a boolean"; }
};

// Marks: required(...) is always written; optional(...) is written as null
// when absent; `left_out` is written only when present.
#define ORBALEN_RECORD(Type, Name, ...)                          \
  template <>                                                    \
  struct Record<cli::ipc::Type> {                                \
    using R = cli::ipc::Type;                                    \
    static constexpr std::string_view name = Name;               \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

template <class Owner, class M>
constexpr Field<Owner, M> left_out(std::string_view key, M Owner::*member) {
  if constexpr (detail::is_std_optional<M>::value)
    return optional(key, member).omitted_when_empty();
  else
    return defaulted(key, member).omitted_when_empty();
}

template <>
struct Record<cli::ipc::GetStatus> {
  static constexpr std::string_view name = "GetStatus";
  static constexpr auto fields = std::make_tuple();
};
template <>
struct Record<cli::ipc::ProjectList> {
  static constexpr std::string_view name = "ProjectList";
  static constexpr auto fields = std::make_tuple();
};
ORBALEN_RECORD(CliList, "CliList", optional("kind", &R::kind))
ORBALEN_RECORD(CliSearch, "CliSearch", required("query", &R::query))
ORBALEN_RECORD(AiFillLogin, "AiFillLogin", required("selector", &R::selector), left_out("url", &R::url),
               left_out("open", &R::open))
ORBALEN_RECORD(AiFillApp, "AiFillApp", required("selector", &R::selector), required("field", &R::field),
               left_out("device", &R::device), left_out("platform", &R::platform))
ORBALEN_RECORD(CliGet, "CliGet", required("selector", &R::selector), optional("field", &R::field),
               left_out("for_run", &R::for_run))
ORBALEN_RECORD(CliRemotePoll, "CliRemotePoll", required("wake_id", &R::wake_id))
ORBALEN_RECORD(CliResolveRef, "CliResolveRef", required("reference", &R::reference), left_out("for_run", &R::for_run))
ORBALEN_RECORD(CliCreate, "CliCreate", required("title", &R::title), optional("username", &R::username),
               optional("password", &R::password), optional("url", &R::url), optional("notes", &R::notes),
               left_out("totp", &R::totp), left_out("body_json", &R::body_json), left_out("tags", &R::tags))
ORBALEN_RECORD(CliUpdate, "CliUpdate", required("selector", &R::selector), required("field", &R::field),
               required("value", &R::value), left_out("body_json", &R::body_json))
ORBALEN_RECORD(CliDelete, "CliDelete", required("selector", &R::selector))
ORBALEN_RECORD(ProjectGet, "ProjectGet", required("name", &R::name), required("stage", &R::stage),
               required("with_values", &R::with_values), left_out("keys", &R::keys), left_out("for_run", &R::for_run))
ORBALEN_RECORD(ProjectSetVar, "ProjectSetVar", required("name", &R::name), required("key", &R::key),
               left_out("stage", &R::stage), left_out("literal", &R::literal), left_out("ref_item", &R::ref_item),
               left_out("ref_field", &R::ref_field), left_out("secret", &R::secret),
               left_out("description", &R::description))
ORBALEN_RECORD(ProjectRemoveVar, "ProjectRemoveVar", required("name", &R::name), required("key", &R::key),
               left_out("stage", &R::stage))
ORBALEN_RECORD(ProjectSetEnv, "ProjectSetEnv", required("name", &R::name), required("stage", &R::stage),
               left_out("base_url", &R::base_url))
ORBALEN_RECORD(ProjectLink, "ProjectLink", required("name", &R::name), required("stage", &R::stage),
               required("item", &R::item), required("label", &R::label))
ORBALEN_RECORD(ProjectUnlink, "ProjectUnlink", required("name", &R::name), required("stage", &R::stage),
               required("item", &R::item))
ORBALEN_RECORD(ProjectCapture, "ProjectCapture", required("name", &R::name), required("stage", &R::stage),
               required("title", &R::title), required("body_json", &R::body_json), required("label", &R::label),
               left_out("as_variable", &R::as_variable), left_out("ref_field", &R::ref_field))
ORBALEN_RECORD(ProjectGrant, "ProjectGrant", required("name", &R::name), required("stage", &R::stage),
               required("seconds", &R::seconds))
ORBALEN_RECORD(AccessNeedIn, "AccessNeedIn", left_out("name", &R::name), left_out("host", &R::host),
               left_out("username", &R::username), left_out("reason", &R::reason))
ORBALEN_RECORD(LinkToIn, "LinkToIn", required("name", &R::name), required("stage", &R::stage),
               left_out("label", &R::label))
ORBALEN_RECORD(AiRequestAccess, "AiRequestAccess", required("needs", &R::needs), left_out("link_to", &R::link_to))
ORBALEN_RECORD(CliGenerate, "CliGenerate", optional("length", &R::length), optional("lowercase", &R::lowercase),
               optional("uppercase", &R::uppercase), optional("digits", &R::digits), optional("symbols", &R::symbols),
               optional("exclude_ambiguous", &R::exclude_ambiguous))

#undef ORBALEN_RECORD

}  // namespace base::json

namespace cli::ipc {

namespace {

constexpr std::array<std::string_view, std::variant_size_v<CliRequest>> type_names = {
    "get_status",      "cli_list",        "cli_search",         "ai_fill_login",   "ai_fill_app",  "cli_get",
    "cli_remote_poll", "cli_resolve_ref", "cli_create",         "cli_update",      "cli_delete",   "project_list",
    "project_get",     "project_set_var", "project_remove_var", "project_set_env", "project_link", "project_unlink",
    "project_capture", "project_grant",   "ai_request_access",  "cli_generate",
};

void text_member(base::json::Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

}  // namespace

std::string_view request_type_name(const CliRequest& request) noexcept { return type_names[request.index()]; }

base::SecretString encode_request(const EnvelopeIn& envelope) {
  base::SecretString out;
  out.reserve(128);
  base::json::Writer w(out, base::json::Layout::compact);
  w.begin_object();
  text_member(w, "id", envelope.id);
  if (envelope.token) text_member(w, "token", envelope.token->view());
  if (envelope.client) text_member(w, "client", *envelope.client);
  if (envelope.term) text_member(w, "term", *envelope.term);
  if (envelope.project) text_member(w, "project", *envelope.project);
  text_member(w, "lang", envelope.lang);
  text_member(w, "type", request_type_name(*envelope.request));
  // The operation's own members follow in the same object.
  std::visit([&](const auto& op) { base::json::detail::write_fields(w, op); }, *envelope.request);
  w.end_object();
  return out;
}

}  // namespace cli::ipc
