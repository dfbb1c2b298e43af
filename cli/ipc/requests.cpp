// The request writer lives here alone: the codec's templates are the
// heaviest of the client and every other file only needs the plain records.
#include "cli/ipc/requests.hpp"

#include <array>

#include "base/json/codec.hpp"

namespace cli::ipc {

namespace {

constexpr std::array<std::string_view, std::variant_size_v<CliRequest>> type_names = {
    "get_status",      "cli_list",        "cli_search",         "ai_fill_login",   "ai_fill_app",      "cli_get",
    "cli_remote_poll", "cli_resolve_ref", "cli_create",         "cli_update",      "cli_delete",       "project_list",
    "project_get",     "project_set_var", "project_remove_var", "project_set_env", "project_link",     "project_unlink",
    "project_capture", "project_grant",   "ai_request_access",  "cli_generate",    "cli_resolve_refs",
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
