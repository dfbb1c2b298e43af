/*
 * Opens one project environment to AI clients for a limited time and answers which grants still
 * run. A request is clamped to the permitted duration, resolved to a stored project and stage,
 * confirmed by the desktop user, and only then entered in the shared TimedGrants. Readers first
 * call running_grants to drop ended entries and then search the resulting list, because the search
 * functions do not look at the clock themselves.
 */
#include "safecore/native_socket/project_grant.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/socket_requests/lookups.hpp"

namespace safecore::native_socket {

namespace {

using cli_confirm::SummaryLine;

struct GrantTarget {
  base::Uuid project_id;
  std::string title;
  std::string stage;
};

}  // namespace

std::expected<ProjectGrantReply, std::string> handle_project_grant(const ProjectWriteServices& s,
                                                                   socket_requests::TimedGrants& grants,
                                                                   std::string_view name, std::string_view stage,
                                                                   std::uint64_t seconds) {
  // A duration outside the limits is moved to the nearest one, not refused: 0 becomes the shortest
  // grant. The question and the grant both use the clamped value.
  const std::uint64_t clamped =
      std::clamp(seconds, socket_requests::shortest_grant_seconds, socket_requests::longest_grant_seconds);
  const std::string vault_id = vault_of_visible_project(s.state, name, false, {});
  auto target = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<GrantTarget, std::string> {
    // Looked up as a non-AI caller with no grants, since the desktop user decides on the outcome.
    auto found = socket_requests::find_project(session, name, std::string(stage), false, {});
    if (!found) return std::unexpected(std::move(found.error()));
    return GrantTarget{found->project.id, std::string(found->project.title.view()),
                       found->stage.value_or(std::string(stage))};
  });
  if (!target) return std::unexpected(std::move(target.error()));

  // Whole minutes for display only: 900 seconds read as "15". A remainder under a minute is left
  // out of the text, while the grant runs for the full seconds.
  const std::string minutes = std::to_string(clamped / 60);
  const auto& texts = l10n::desktop_texts();
  const std::string duration = texts.confirm_grant_minutes(minutes);
  const SummaryLine lines[] = {{texts.confirm_label_project(), target->title},
                               {texts.confirm_label_environment(), target->stage},
                               {texts.confirm_label_duration(), duration}};
  if (auto confirmed = confirm_change(s, texts.confirm_grant_ai(), lines); !confirmed)
    return std::unexpected(confirmed.error());

  // Reached only after the user agreed. The end time in the reply is the one the grant store
  // returned, not one computed here.
  auto until = grants.grant(target->project_id, target->stage, clamped);
  if (!until) return std::unexpected(until.error().message);
  return ProjectGrantReply{target->project_id.to_string(), target->title, target->stage, *until};
}

// Writes a complete object, so the writer must be at a place where a value may stand.
void write_project_grant(base::json::Writer& writer, const ProjectGrantReply& reply) {
  writer.begin_object();
  writer.key("project_id");
  writer.string(reply.project_id);
  writer.key("project");
  writer.string(reply.project);
  writer.key("stage");
  writer.string(reply.stage);
  writer.key("until");
  writer.integer(reply.until);
  writer.end_object();
}

std::vector<socket_requests::TimedGrant> running_grants(socket_requests::TimedGrants& grants, std::int64_t now_ms) {
  auto entries = grants.entries();
  // Grants that cannot be read count as none, so a failure here opens nothing.
  if (!entries) return {};
  // The end itself is already outside the grant: at now_ms 1000 an entry ending at 1000 is dropped
  // and one ending at 1001 stays.
  std::erase_if(*entries, [now_ms](const socket_requests::TimedGrant& g) { return g.expires_at_ms <= now_ms; });
  return std::move(*entries);
}

// Expects a list already filtered by running_grants; an ended entry would be returned like a live
// one. The first match wins.
std::optional<std::int64_t> grant_end(const std::vector<socket_requests::TimedGrant>& running,
                                      const base::Uuid& project, std::string_view stage) {
  // Entries hold a scope key and not the plain stage name, so the stage is converted before
  // comparing.
  const std::string key = socket_requests::grant_scope_key(stage);
  for (const socket_requests::TimedGrant& g : running)
    if (g.item_id == project && g.scope_key == key) return g.expires_at_ms;
  return std::nullopt;
}

// Ignores the stage: a grant on one environment is enough, which does not mean that the others are
// open.
bool any_grant_on(const std::vector<socket_requests::TimedGrant>& running, const base::Uuid& project) {
  return std::ranges::any_of(running, [&](const socket_requests::TimedGrant& g) { return g.item_id == project; });
}

}  // namespace safecore::native_socket
