/*
 * Adds or removes the link between a vault item and a project environment. Both handlers take the
 * same course: locate resolves the names to ids inside the vault, a terminal caller's change is
 * put to the desktop user, and change_project then enters the same vault again to apply it. The
 * LinkTarget carries the ids, the vault and the project version from the first visit to the
 * second, so the question is asked between the two and not inside either. An AI caller is not
 * asked here; it is limited by what its grants let it find and, when linking, by the AI link
 * rules.
 */
#include "safecore/native_socket/project_links.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <fmt/format.h>

#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/project/operations.hpp"

namespace safecore::native_socket {

namespace {

// What the lookups found, read under the lock and used after the question.
struct LinkTarget {
  base::Uuid project_id;
  std::string project_title;
  // The version seen by the lookup. It is handed to the link or unlink operation, which runs after
  // the question, when the project may have moved on.
  std::uint32_t project_version = 0;
  std::optional<std::string> stage;
  base::Uuid item_id;
  std::string item_title;
  std::string vault_id;  // where the lookups found them; the change goes there too
};

// Holds views only, so the request or string behind them must outlive it. The two flags are
// separate because unlinking searches with the AI caller's view but skips the link rules.
struct LinkAsk {
  std::string_view name;
  std::string_view stage;
  std::string_view item;
  bool is_ai = false;
  bool check_ai_rules = false;
};

// Trimming serves only the test for blank; a stage with text is returned as it came.
std::optional<std::string> stage_or_none(std::string_view stage) {
  if (vault_core::trim_white_space(stage).empty()) return std::nullopt;
  return std::string(stage);
}

// Finds the project before the item, so a request with both names wrong reports the project. The
// AI rules come last because they need both ids.
std::expected<LinkTarget, std::string> find_target(const session::Session& session, const LinkAsk& ask,
                                                   const socket_requests::GrantedItems& grants) {
  auto found = socket_requests::find_project(session, ask.name, stage_or_none(ask.stage), ask.is_ai, grants);
  if (!found) return std::unexpected(std::move(found.error()));
  auto item = socket_requests::find_listed_item(session, ask.item);
  if (!item) return std::unexpected(std::move(item.error()));
  if (ask.check_ai_rules)
    if (auto refused = ai_link_check(session, grants, found->project.id, item->id)) return std::unexpected(*refused);
  return LinkTarget{found->project.id,
                    std::string(found->project.title.view()),
                    found->project.version,
                    found->stage,
                    item->id,
                    item->title,
                    {}};
}

// Picks the vault by the project name, then looks up both project and item there. The caller's
// grants are gathered once and used for choosing the vault and for the search inside it.
std::expected<LinkTarget, std::string> locate(const ProjectWriteServices& s, const LinkAsk& ask) {
  const socket_requests::GrantedItems grants =
      ask.is_ai ? verified_caller_grants(s.temp_grants) : socket_requests::GrantedItems{};
  const std::string vault_id = vault_of_visible_project(s.state, ask.name, ask.is_ai, grants);
  std::string selector(ask.item);
  // An AI caller's selector is first resolved to an item id with its grants, so the search below
  // gets that id and not the caller's text. A terminal caller's text goes to the search unchanged.
  if (ask.is_ai) {
    auto id = resolve_item_selector(s.state, s.temp_grants, ask.item);
    if (!id) return std::unexpected(std::move(id.error()));
    selector = std::move(*id);
  }
  // Views the local selector, which stays alive until the lookup has returned.
  const LinkAsk resolved{ask.name, ask.stage, selector, ask.is_ai, ask.check_ai_rules};
  auto target =
      in_vault(s.state, vault_id, [&](session::Session& session) { return find_target(session, resolved, grants); });
  if (!target) return target;
  target->vault_id = vault_id;
  return std::move(*target);
}

// The change itself under the lock of the vault the lookups chose; the
// error is the change's own text.
template <class Change>
std::expected<void, std::string> change_project(const ProjectWriteServices& s, const std::string& vault_id,
                                                Change&& change) {
  auto changed = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<bool, std::string> {
    // The change returns an error text or nothing, so a true result here means failure. The bool
    // returned below only marks success.
    if (auto error = change(session)) return std::unexpected(std::move(*error));
    return true;
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

// Worded like a failure of the link operation itself, with the same "set_project_link" prefix.
std::string link_label_empty_text() {
  return socket_requests::failure_reply("set_project_link",
                                        vault_core::VaultError::invalid_argument("link label is empty"));
}

}  // namespace

// Links the item under the request's role. Stage and role are checked before the question, and the
// write uses the ids from the lookup, so the link goes to the very project and item the user was
// shown.
std::expected<CliWriteReply, std::string> handle_project_link(const ProjectWriteServices& s,
                                                              const socket_requests::ProjectLink& request, bool is_ai) {
  const LinkAsk ask{request.name, request.stage, request.item, is_ai, is_ai};
  auto target = locate(s, ask);
  if (!target) return std::unexpected(std::move(target.error()));
  // The stage is optional in the lookup but not for a link. This return also guards each later
  // dereference of it.
  if (!target->stage) return std::unexpected(std::string(l10n::reply_texts().link_stage_required()));
  // A link needs its role; refused here so that nobody is asked in vain.
  if (vault_core::trim_white_space(request.label).empty()) return std::unexpected(link_label_empty_text());
  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string headline = texts.confirm_link_item(target->item_title);
    const cli_confirm::SummaryLine lines[] = {{texts.confirm_label_project(), target->project_title},
                                              {texts.confirm_label_environment(), *target->stage},
                                              {texts.confirm_label_role(), request.label}};
    if (auto confirmed = confirm_change(s, headline, lines); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }
  auto linked = change_project(s, target->vault_id, [&](session::Session& session) -> std::optional<std::string> {
    auto saved = vault_core::project::link_item(session.manager, session.keys, target->project_id, *target->stage,
                                                target->item_id, request.label, target->project_version);
    if (saved) return std::nullopt;
    // Something found earlier can be gone by the time of the write. That case gets a text of its
    // own; other errors carry the operation's name and cause.
    if (saved.error().kind() == vault_core::VaultError::Kind::NotFound)
      return std::string(l10n::reply_texts().link_target_missing());
    return socket_requests::failure_reply("set_project_link", saved.error());
  });
  if (!linked) return std::unexpected(std::move(linked.error()));
  // Called only after the change succeeded; a refused or failed link returns earlier and signals
  // nothing.
  mark_external_mutation();
  // The id is the project's, while the title is the linked item's.
  CliWriteReply reply = cli_write_reply(target->project_id.to_string(), target->item_title);
  reply.stage = *target->stage;
  reply.key = request.label;
  // For example "Shop/prod/database": project, environment, role.
  reply.address = fmt::format("{}/{}/{}", target->project_title, *target->stage, request.label);
  return reply;
}

// Follows the same course as linking, but without a role and without the AI link rules. An AI
// caller still has to find the project and the item with its own grants.
std::expected<CliWriteReply, std::string> handle_project_unlink(const ProjectWriteServices& s,
                                                                const pipe_records::ProjectUnlink& request,
                                                                bool is_ai) {
  const LinkAsk ask{request.name, request.stage, request.item, is_ai, false};
  auto target = locate(s, ask);
  if (!target) return std::unexpected(std::move(target.error()));
  // Without a stage it would be open which environment's link to remove, so the request is refused
  // before anyone is asked.
  if (!target->stage) return std::unexpected(std::string(l10n::reply_texts().unlink_stage_required()));
  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string headline = texts.confirm_unlink_item(target->item_title);
    const cli_confirm::SummaryLine lines[] = {{texts.confirm_label_project(), target->project_title},
                                              {texts.confirm_label_environment(), *target->stage}};
    if (auto confirmed = confirm_change(s, headline, lines); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }
  auto unlinked = change_project(s, target->vault_id, [&](session::Session& session) -> std::optional<std::string> {
    auto saved = vault_core::project::unlink_item(session.manager, session.keys, target->project_id, *target->stage,
                                                  target->item_id, target->project_version);
    if (saved) return std::nullopt;
    // Covers an item that exists but has no link in this environment: the lookup accepts it, and
    // the lack of a link shows only here.
    if (saved.error().kind() == vault_core::VaultError::Kind::NotFound)
      return std::string(l10n::reply_texts().unlink_item_not_linked());
    return socket_requests::failure_reply("remove_project_link", saved.error());
  });
  if (!unlinked) return std::unexpected(std::move(unlinked.error()));
  mark_external_mutation();
  CliWriteReply reply = cli_write_reply(target->project_id.to_string(), target->item_title);
  reply.stage = *target->stage;
  // Two parts only, such as "Shop/prod": the request names no role, and the reply's key is not set
  // here either.
  reply.address = fmt::format("{}/{}", target->project_title, *target->stage);
  return reply;
}

}  // namespace safecore::native_socket
