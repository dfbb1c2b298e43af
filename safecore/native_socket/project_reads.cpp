/*
 * Answers project listings and environment reads, and decides what an AI caller gets to see of
 * them. A listing walks every open session and keeps the projects that the caller may see, or just
 * the granted stages of one that is otherwise closed. A read first finds the vault that holds the
 * project, then enters that session and runs ProjectGetRun, which looks the project up again,
 * resolves the stage and settles whether values are hidden. That one decision steers the reply:
 * secrets are withheld as use-only and their texts blotted out of the remaining values. Timed
 * grants open single stages and are checked against the resolved stage name.
 */
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "pipe_records/record_forms.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/project_grant.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/cli_items.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"
#include "safecore/totp/codes.hpp"
#include "vault_core/project/operations.hpp"
#include "vault_core/resolve/environment.hpp"

namespace safecore::native_socket {

namespace {

using vault_core::ItemKind;
using vault_core::ItemPayload;
using vault_core::resolve::ResolvedEnvironment;
using vault_core::resolve::ResolvedEnvLink;
using vault_core::resolve::ResolvedEnvVariable;

// Blank text counts as absent: " db1 " gives "db1", while "   " gives nullopt, so a link detail is
// either missing or has visible content.
std::optional<std::string> present_text(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = vault_core::trim_white_space(text->view());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::string> texts_of(const vault_core::TextList& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& text : list) out.emplace_back(text.view());
  return out;
}

// With granted_stages_only set, a stage without a running grant is dropped altogether, names and
// keys included. If dev has a grant and prod has none, the summary lists dev alone. Without the
// flag every stage is listed, and granted_until is still filled where a grant exists.
ProjectSummary project_summary_of(const vault_core::project::ProjectOverview& overview,
                                  const std::vector<socket_requests::TimedGrant>& timed, bool granted_stages_only) {
  ProjectSummary summary{overview.id.to_string(),
                         std::string(overview.title.view()),
                         std::nullopt,
                         overview.ai_readable,
                         overview.version,
                         {}};
  if (overview.repo) summary.repo = std::string(overview.repo->view());
  for (const auto& stage : overview.stages) {
    const auto until = grant_end(timed, overview.id, stage.stage.view());
    if (granted_stages_only && !until) continue;
    summary.stages.push_back(ProjectStageSummary{.stage = std::string(stage.stage.view()),
                                                 .is_protected = false,
                                                 .granted_until = until,
                                                 .keys = texts_of(stage.keys)});
  }
  return summary;
}

void log_skipped_project_vault(std::string_view vault_id, const vault_core::VaultError& error) {
  // The error is wrapped only to log it in the debug form of FfiError; it isn't returned, and the
  // listing goes on with the next vault.
  const FfiError logged(FfiError::Internal{"list_projects: " + error.describe()});
  base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
}

bool is_totp_field(const vault_core::OptionalText& field) {
  return field && vault_core::equals_ignoring_ascii_case(field->view(), "totp");
}

// Turns a stored seed into the code for the given second. A seed that doesn't parse, or a code
// that can't be computed, yields nullopt and not the seed, so the variable ends up without a
// value.
std::optional<base::SecretString> current_totp_code(std::string_view seed, std::int64_t unix_seconds) {
  auto secret = totp::parse_secret_text(seed);
  if (!secret) return std::nullopt;
  // Clamped before the cast because a negative time would wrap: -1 would become
  // 18446744073709551615 as an unsigned value.
  auto code = totp::code_at_time(*secret, static_cast<std::uint64_t>(std::max<std::int64_t>(unix_seconds, 0)));
  if (!code) return std::nullopt;
  return std::move(code->code);
}

// A variable is secret when it is marked so, or when it refers to an item field whose name is in
// the secret field list, ignoring ASCII case. An unmarked literal without a reference is therefore
// not secret.
bool counts_as_secret(const ResolvedEnvVariable& variable) {
  if (variable.secret) return true;
  if (!variable.ref_field) return false;
  return std::any_of(items::secret_field_names.begin(), items::secret_field_names.end(), [&](std::string_view name) {
    return vault_core::equals_ignoring_ascii_case(variable.ref_field->view(), name);
  });
}

// The environment's secret values, longest first, to be blotted out of the
// values an AI caller may see (a URL that embeds a password).
std::vector<base::SecretString> hidden_secret_texts(const ResolvedEnvironment& resolved) {
  // Copies value, field and secret mark into the record form that next_secret_value understands.
  // All variables go in, also those the caller didn't ask for, because a requested URL may embed
  // the password of another variable.
  std::vector<socket_requests::VariableRecord> records;
  for (const auto& variable : resolved.variables) {
    socket_requests::VariableRecord record;
    if (variable.value) record.value = base::SecretString(variable.value->view());
    if (variable.ref_field) record.field = std::string(variable.ref_field->view());
    record.secret = variable.secret;
    records.push_back(std::move(record));
  }
  std::vector<base::SecretString> secrets;
  // The cursor is advanced by next_secret_value, and the loop ends when no secret value is left.
  std::size_t at = 0;
  while (auto value = next_secret_value(records, at)) secrets.emplace_back(*value);
  // Longest first matters when one secret contains another: with "abc" and "abcdef", blotting out
  // "abc" first would break up the longer one and leave "def" readable.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const base::SecretString& a, const base::SecretString& b) { return a.size() > b.size(); });
  return secrets;
}

// Settings shared by all variables of one reply. The secrets pointer is borrowed and is followed
// only when hidden is set and a value exists, so a view with hidden set needs a list that outlives
// it.
struct VariableView {
  bool with_values = false;
  bool hidden = false;
  std::int64_t unix_seconds = 0;
  const std::vector<base::SecretString>* secrets = nullptr;
};

// Fills the descriptive parts first, so key, reference and secret mark are present even when the
// value is not. The value follows in steps: none if not asked for, "use_only" if it is a hidden
// secret, otherwise the stored text or a current code.
ProjectVariableReply variable_reply(const ResolvedEnvVariable& variable, const VariableView& view) {
  ProjectVariableReply reply;
  reply.key = std::string(variable.key.view());
  reply.secret = counts_as_secret(variable);
  if (variable.description) reply.description = std::string(variable.description->view());
  reply.error = variable.error;
  if (variable.ref_item_id) reply.ref_item_id = variable.ref_item_id->to_string();
  if (variable.ref_field) reply.ref_field = std::string(variable.ref_field->view());
  reply.also_set_in = texts_of(variable.also_set_in);
  if (!view.with_values) return reply;
  if (view.hidden && reply.secret) {
    // Replaces any resolution error, so for a hidden secret the caller learns only that it is
    // use-only.
    reply.error = "use_only";
    return reply;
  }
  if (!variable.value) return reply;
  if (is_totp_field(variable.ref_field)) {
    // A reference to a totp field hands out the momentary code in place of the seed. If no code
    // can be made the value stays empty, and a secret reference to it is then answered with
    // field_empty unless the variable has an error of its own.
    reply.value = current_totp_code(variable.value->view(), view.unix_seconds);
  } else {
    reply.value = base::SecretString(variable.value->view());
  }
  // Done last, on the finished value, so that a non-secret text such as a connection URL loses the
  // secrets embedded in it. The value test is needed because the code branch can leave it empty.
  if (reply.value && view.hidden) socket_requests::scrub_secrets(*reply.value, *view.secrets);
  return reply;
}

// Copies only descriptive and connection details of the linked item. API tokens, databases and
// servers have their own address fields; every other kind falls back to the general username and
// URLs, of which just the first URL is used.
void fill_link_details(ProjectLinkReply& link, const ItemPayload& payload) {
  link.title = std::string(payload.title.view());
  link.kind = std::string(vault_core::item_kind_name(payload.body.kind()));
  if (const auto* token = payload.body.get_if<vault_core::ApiTokenBody>()) {
    link.url = present_text(token->endpoint);
  } else if (const auto* database = payload.body.get_if<vault_core::DatabaseBody>()) {
    link.host = present_text(database->host);
    link.port = database->port;
    link.database = present_text(database->database);
    link.username = present_text(database->username);
  } else if (const auto* server = payload.body.get_if<vault_core::ServerBody>()) {
    link.host = present_text(server->host);
    link.port = server->port;
    link.username = present_text(server->username);
  } else {
    const socket_requests::UsernameAndUrls account = socket_requests::body_username_and_urls(payload.body);
    link.username = present_text(account.username);
    if (!account.urls.empty()) link.url = present_text(account.urls.front());
  }
}

ProjectLinkReply link_reply(const session::Session& session, const ResolvedEnvLink& link) {
  ProjectLinkReply reply;
  reply.item_id = link.item_id.to_string();
  reply.label = std::string(link.label.view());
  // An item that can't be loaded doesn't fail the read: its link is still listed, with id and
  // label only.
  if (auto payload = session.manager.get_item(session.keys, link.item_id)) fill_link_details(reply, *payload);
  return reply;
}

// No pointer or no list means that every key is wanted, whereas a list that is present but empty
// wants none. Keys are compared exactly, including case.
bool wanted_key(const std::optional<std::vector<std::string>>* keys, std::string_view key) {
  if (keys == nullptr || !keys->has_value()) return true;
  return std::find((*keys)->begin(), (*keys)->end(), key) != (*keys)->end();
}

std::string stage_missing(std::string_view requested, const std::vector<std::string>& stages) {
  const std::string hint = project_hint_text(stages);
  return l10n::reply_texts().stage_missing(requested, hint);
}

// A payload that isn't a project gives an empty list, which project_hint_text turns into its
// no-stages hint.
std::vector<std::string> stage_names(const ItemPayload& payload) {
  std::vector<std::string> stages;
  if (const auto* body = payload.body.get_if<vault_core::ProjectBody>())
    for (const auto& environment : body->environments)
      stages.emplace_back(vault_core::trim_white_space(environment.stage.view()));
  return stages;
}

// One read of one environment inside an open session. It holds references to the session, the read
// and the grants, so it must be used up within the with_session callback that creates it.
class ProjectGetRun {
 public:
  ProjectGetRun(const session::Session& session, const ProjectRead& read, const socket_requests::GrantedItems& grants,
                std::int64_t unix_seconds)
      : session_(session), read_(read), grants_(grants), unix_seconds_(unix_seconds) {}

  std::expected<ProjectGetReply, std::string> run() {
    // The ordinary lookup comes first, under the caller's own visibility. Only when it fails for
    // an AI caller is the timed-grant route tried, so a project already open to AI callers is
    // never treated as read through a grant.
    auto project = socket_requests::find_visible_project(session_, read_.name, read_.is_ai, grants_);
    // A project closed to AI callers is still read through a running grant
    // on the environment asked for, and on no other.
    bool through_grant = false;
    if (!project && read_.is_ai && read_.timed != nullptr) {
      // Searches as if for a terminal caller, just to learn the id. The result is used only if
      // some timed grant names that project; otherwise the first lookup's error stands and doesn't
      // reveal that the project exists.
      auto any = socket_requests::find_visible_project(session_, read_.name, false, {});
      if (any && any_grant_on(*read_.timed, any->id)) {
        through_grant = true;
        project = std::move(*any);
      }
    }
    if (!project) return std::unexpected(socket_requests::internal_error(std::move(project.error())));
    auto payload = session_.manager.get_item(session_.keys, project->id);
    if (!payload) return std::unexpected(socket_requests::failure_reply("get_item", payload.error()));
    auto resolved = vault_core::resolve::resolve_environment(session_.manager, session_.keys, project->id, read_.stage);
    // A grant on dev doesn't open prod: the stage must resolve and have a grant under its resolved
    // name. Otherwise the AI lookup is repeated to return the same error as for a project it can't
    // see. This has to come before the next check, whose stage_missing text would list the names
    // of the other stages.
    if (through_grant && (!resolved || !granted_until(project->id, resolved->stage.view())))
      return std::unexpected(socket_requests::internal_error(
          socket_requests::find_visible_project(session_, read_.name, true, grants_).error()));
    if (!resolved) {
      // Only a stage that wasn't found gets the hint with the existing stages; other failures keep
      // their own cause.
      if (resolved.error().kind() == vault_core::VaultError::Kind::NotFound)
        return std::unexpected(socket_requests::internal_error(stage_missing(read_.stage, stage_names(*payload))));
      return std::unexpected(socket_requests::failure_reply("project_stage", resolved.error()));
    }
    // A read through a grant hides secrets unless it is for a run, without consulting the
    // project's own AI settings. For the other reads values_hidden decides.
    const bool hidden = through_grant ? !read_.for_run : values_hidden(project->id);
    ProjectGetReply reply = reply_of(*resolved, *payload, hidden);
    reply.granted_until = granted_until(project->id, resolved->stage.view());
    return reply;
  }

 private:
  std::optional<std::int64_t> granted_until(const base::Uuid& project_id, std::string_view stage) const {
    if (read_.timed == nullptr) return std::nullopt;
    return grant_end(*read_.timed, project_id, stage);
  }

  // Terminal callers and runs see values unmasked at this level. For a plain AI read the default
  // is to hide: a missing entry counts the same as one that doesn't show its secrets.
  bool values_hidden(const base::Uuid& project_id) const {
    if (!read_.is_ai || read_.for_run) return false;
    const auto found = socket_requests::ai_open_entry_of(session_, project_id, grants_);
    return !found || !found->show_secret;
  }

  ProjectGetReply reply_of(const ResolvedEnvironment& resolved, const ItemPayload& payload, bool hidden) const {
    ProjectGetReply reply;
    reply.project_id = resolved.project_id.to_string();
    reply.project = std::string(resolved.project.view());
    reply.stage = std::string(resolved.stage.view());
    if (resolved.base_url) reply.base_url = std::string(resolved.base_url->view());
    reply.is_protected = resolved.is_protected;
    // Gathered only when values are both requested and hidden, as nothing else uses them. The
    // vector must stay in scope for the loop below, because the view holds its address.
    const std::vector<base::SecretString> secrets =
        read_.with_values && hidden ? hidden_secret_texts(resolved) : std::vector<base::SecretString>{};
    const VariableView view{read_.with_values, hidden, unix_seconds_, &secrets};
    // The key filter comes after the secrets were taken from the whole environment, so asking for
    // fewer keys doesn't weaken the blotting out. Links are not filtered by key.
    for (const auto& variable : resolved.variables)
      if (wanted_key(read_.keys, variable.key.view())) reply.variables.push_back(variable_reply(variable, view));
    for (const auto& link : resolved.links) reply.links.push_back(link_reply(session_, link));
    if (const auto* body = payload.body.get_if<vault_core::ProjectBody>(); body != nullptr && body->repo)
      reply.repo = std::string(body->repo->view());
    return reply;
  }

  const session::Session& session_;
  const ProjectRead& read_;
  const socket_requests::GrantedItems& grants_;
  std::int64_t unix_seconds_;
};

}  // namespace

// Joins the names into the hint, so "dev" and "prod" read "dev / prod"; an empty list gets its own
// text.
std::string project_hint_text(const std::vector<std::string>& stages) {
  if (stages.empty()) return std::string(l10n::reply_texts().no_stages_hint());
  std::string listed;
  for (const auto& stage : stages) {
    if (!listed.empty()) listed += " / ";
    listed += stage;
  }
  return l10n::reply_texts().existing_stages_hint(listed);
}

std::expected<std::vector<ProjectSummary>, std::string> handle_project_list(
    session::CoreState& state, socket_requests::TempGrants& grants, bool is_ai,
    const std::vector<socket_requests::TimedGrant>& timed) {
  // Terminal callers get an empty grant set, which is enough because the filter below lets them
  // see every project anyway.
  const socket_requests::GrantedItems granted =
      is_ai ? verified_caller_grants(grants) : socket_requests::GrantedItems{};
  auto listed = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::vector<ProjectSummary>, FfiError> {
        std::vector<ProjectSummary> out;
        for (auto& [vault_id, session] : sessions) {
          auto projects = vault_core::project::list_projects(session.manager, session.keys);
          if (!projects) {
            // One unreadable vault is logged and skipped, so the projects of the other vaults
            // still get listed.
            log_skipped_project_vault(vault_id, projects.error());
            continue;
          }
          for (const auto& project : *projects) {
            // Full view for terminal callers, for projects readable by AI and for those granted to
            // this caller. A project open merely through timed grants shows its granted stages
            // alone, and any other is left out without a trace.
            if (!is_ai || project.ai_readable || socket_requests::caller_is_ai(granted, project.id))
              out.push_back(project_summary_of(project, timed, false));
            else if (any_grant_on(timed, project.id))
              out.push_back(project_summary_of(project, timed, true));
          }
        }
        return out;
      });
  if (!listed) return std::unexpected(socket_requests::failure_reply("list_projects", listed.error()));
  return std::move(*listed);
}

namespace {

// Returns the first vault, in the session map's order, in which the project is visible under the
// given rules. A failure to walk the sessions is reported as not found, since the callers have a
// fallback for that.
std::optional<std::string> vault_holding_project(session::CoreState& state, std::string_view name, bool is_ai,
                                                 const socket_requests::GrantedItems& grants) {
  auto found = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::optional<std::string>, FfiError> {
        for (auto& [vault_id, session] : sessions)
          if (socket_requests::find_visible_project(session, name, is_ai, grants))
            return std::optional<std::string>(vault_id);
        // A success holding an empty optional: no match is an answer here, not an error.
        return std::optional<std::string>();
      });
  return found ? std::move(*found) : std::nullopt;
}

}  // namespace

std::string vault_of_visible_project(session::CoreState& state, std::string_view name, bool is_ai,
                                     const socket_requests::GrantedItems& grants) {
  // With no match the name "default" is returned, so the caller always has a vault to open, and
  // the lookup there produces the actual not-found message.
  return vault_holding_project(state, name, is_ai, grants).value_or("default");
}

std::expected<ProjectGetReply, std::string> handle_project_get(session::CoreState& state,
                                                               socket_requests::TempGrants& grants,
                                                               const ProjectRead& read) {
  const socket_requests::GrantedItems granted =
      read.is_ai ? verified_caller_grants(grants) : socket_requests::GrantedItems{};
  auto holding = vault_holding_project(state, read.name, read.is_ai, granted);
  // This second search ignores AI visibility, but it only picks the vault to open. Whether the
  // caller may read the project is decided in ProjectGetRun, which needs a matching grant. It is
  // skipped when there are no timed grants that could help.
  if (!holding && read.is_ai && read.timed != nullptr && !read.timed->empty())
    holding = vault_holding_project(state, read.name, false, {});
  const std::string vault_id = holding.value_or("default");
  // Whole seconds for the code computation, with the milliseconds cut off: 1700000000999 becomes
  // 1700000000.
  const std::int64_t unix_seconds = state.clock().unix_ms() / 1000;
  // Carries the finished error text out of the callback, which can only return an FfiError. The
  // internal error returned there is just a signal to stop.
  std::optional<std::string> failed;
  auto reply = state.with_session(vault_id, [&](session::Session& session) -> std::expected<ProjectGetReply, FfiError> {
    auto built = ProjectGetRun(session, read, granted, unix_seconds).run();
    if (built) return std::move(*built);
    failed = std::move(built.error());
    return std::unexpected(FfiError(FfiError::Internal{}));
  });
  // Must be tested before reply, because a failed run sets both, and the placeholder error would
  // otherwise be reported as a failure to open the vault.
  if (failed) return std::unexpected(std::move(*failed));
  if (!reply) return std::unexpected(socket_requests::failure_reply("open_vault", reply.error()));
  return std::move(*reply);
}

void write_project_listing(base::json::Writer& writer, const ProjectListReply& listing) {
  pipe_records::write_wire(writer, listing);
}

void write_project_get(base::json::Writer& writer, const ProjectGetReply& reply) {
  pipe_records::write_wire(writer, reply);
}

}  // namespace safecore::native_socket
