#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/project/operations.hpp"
#include "vault_core/resolve/stage.hpp"

namespace safecore::socket_requests {

namespace {

using vault_core::ItemMetadata;
using vault_core::manager::ItemListFilter;

std::string project_not_found_text(bool for_ai) {
  if (for_ai) return ai_project_not_found_text();
  return std::string(l10n::reply_texts().project_missing());
}

ItemListFilter projects_with_archived() {
  ItemListFilter filter;
  filter.kinds = std::vector<vault_core::ItemKind>{vault_core::ItemKind::Project};
  filter.include_archived = true;
  return filter;
}

bool open_to_ai(const ItemMetadata& project, const GrantedItems& grants) {
  return project.ai_readable || caller_is_ai(grants, project.id);
}

std::string joined(const vault_core::TextList& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += " / ";
    out += name.view();
  }
  return out;
}

std::string stage_ambiguous_text(std::string_view requested, const vault_core::TextList& candidates) {
  return l10n::reply_texts().stage_ambiguous(requested, joined(candidates));
}

std::string stage_missing_text(std::string_view requested, const vault_core::TextList& stages) {
  const std::string listed = stages.empty() ? std::string(l10n::reply_texts().stages_none_yet()) : joined(stages);
  return l10n::reply_texts().stage_missing_listed(requested, listed);
}

std::expected<ItemMetadata, std::string> project_by_id(const session::Session& session, const base::Uuid& id,
                                                       bool for_ai) {
  auto listed = session.manager.listing().list_items(session.keys, projects_with_archived());
  if (!listed) return std::unexpected(failure_reply("list_items", listed.error()));
  for (auto& project : *listed)
    if (project.id == id) return std::move(project);
  return std::unexpected(project_not_found_text(for_ai));
}

std::expected<ItemMetadata, std::string> project_by_name(const session::Session& session, std::string_view name,
                                                         bool for_ai, const GrantedItems& grants) {
  // An AI caller's name passes run over what it may see: a hidden project
  // neither makes the name ambiguous nor hides a visible one of that title.
  auto found = for_ai ? vault_core::project::find_project_by_name(
                            session.manager, session.keys, name,
                            [&](const ItemMetadata& project) { return open_to_ai(project, grants); })
                      : vault_core::project::find_project_by_name(session.manager, session.keys, name);
  if (found) return std::move(*found);
  if (found.error().ambiguous) return std::unexpected(std::string(l10n::reply_texts().project_ambiguous()));
  const auto& error = found.error().error;
  if (error.kind() == vault_core::VaultError::Kind::NotFound) return std::unexpected(project_not_found_text(for_ai));
  return std::unexpected(failure_reply("find_project", error));
}

void log_skipped_vault(std::string_view vault_id, const vault_core::VaultError& error) {
  const FfiError logged(FfiError::Internal{"list_items: " + error.describe()});
  base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
}

}  // namespace

std::string ai_item_not_found_text() { return std::string(l10n::reply_texts().ai_item_not_found()); }

std::string ai_project_not_found_text() { return std::string(l10n::reply_texts().ai_project_not_found()); }

bool caller_is_ai(const GrantedItems& grants, const base::Uuid& item_id) {
  const auto& caller = session::thread_caller();
  if (!caller.name || !caller.verified) return false;
  return grants.contains(item_id);
}

std::expected<ItemMetadata, std::string> find_visible_project(const session::Session& session, std::string_view name,
                                                              bool for_ai, const GrantedItems& grants) {
  const std::string_view trimmed = vault_core::trim_white_space(name);
  auto candidate = [&]() -> std::expected<ItemMetadata, std::string> {
    if (auto id = base::parse_uuid(trimmed)) return project_by_id(session, *id, for_ai);
    return project_by_name(session, name, for_ai, grants);
  }();
  if (!candidate) return candidate;
  if (for_ai && !open_to_ai(*candidate, grants)) return std::unexpected(ai_project_not_found_text());
  return candidate;
}

std::expected<FoundProject, std::string> find_project(const session::Session& session, std::string_view name,
                                                      const std::optional<std::string>& stage, bool for_ai,
                                                      const GrantedItems& grants) {
  auto project = find_visible_project(session, name, for_ai, grants);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!stage) return FoundProject{std::move(*project), std::nullopt};
  auto payload = session.manager.get_item(session.keys, project->id);
  if (!payload) return std::unexpected(failure_reply("get_item", payload.error()));
  const auto* body = payload->body.get_if<vault_core::ProjectBody>();
  if (body == nullptr) return std::unexpected(project_not_found_text(false));
  vault_core::TextList stages;
  for (const auto& environment : body->environments) stages.push_back(environment.stage);
  const auto match = vault_core::resolve::resolve_stage(stages, *stage);
  if (const auto* found = std::get_if<vault_core::resolve::StageFound>(&match))
    return FoundProject{std::move(*project), std::string(found->stage.view())};
  if (const auto* several = std::get_if<vault_core::resolve::StageAmbiguous>(&match))
    return std::unexpected(stage_ambiguous_text(*stage, several->candidates));
  vault_core::TextList trimmed;
  for (const auto& s : stages) trimmed.emplace_back(vault_core::trim_white_space(s.view()));
  return std::unexpected(stage_missing_text(*stage, trimmed));
}

std::expected<std::string, std::string> resolve_item_selector(session::CoreState& state, TempGrants& grants,
                                                              std::string_view selector) {
  const GrantedItems granted = verified_caller_grants(grants);
  if (auto id = base::parse_uuid(selector)) {
    auto open = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<bool, FfiError> {
      for (auto& [vault_id, session] : sessions)
        if (ai_open_entry_of(session, *id, granted)) return true;
      return false;
    });
    if (!open && open.error().is_aborted()) return std::unexpected(failure_reply("find_item", open.error()));
    if (open && *open) return std::string(selector);
    return std::unexpected(ai_item_not_found_text());
  }
  // A title named in full that one open item bears is that item, whatever
  // else contains it (the rule of resolve_unique_match): the index's title
  // table finds it. Only otherwise is every title that contains it looked at.
  const std::string lowered(vault_core::manager::lower_case(selector).view());
  std::vector<ItemMetadata> exact;
  std::vector<ItemMetadata> kept;
  const auto collect = [&](session::SessionMap& sessions, std::vector<ItemMetadata>& into, const auto& titled) {
    for (auto& [vault_id, session] : sessions) {
      auto listed = titled(session);
      if (!listed) {
        log_skipped_vault(vault_id, listed.error());
        continue;
      }
      for (auto& entry : ai_open_among(session, std::move(*listed), granted)) into.push_back(std::move(entry));
    }
  };
  auto collected = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    collect(sessions, exact, [&](const session::Session& session) {
      return session.manager.listing().entries_titled_exactly(session.keys, ItemListFilter{}, lowered);
    });
    if (exact.size() == 1) return {};
    collect(sessions, kept, [&](const session::Session& session) {
      return session.manager.listing().entries_titled(session.keys, ItemListFilter{}, lowered);
    });
    return {};
  });
  if (!collected) return std::unexpected(failure_reply("list_items", collected.error()));
  if (exact.size() == 1) return exact.front().id.to_string();
  auto match = resolve_unique_match(kept, lowered);
  if (match) return match->id.to_string();
  if (match.error().kind == SelectionFailure::Kind::ambiguous) return std::unexpected(std::move(match.error().text));
  return std::unexpected(ai_item_not_found_text());
}

}  // namespace safecore::socket_requests
