/*
 * Works out which items are open to an AI caller, at what level, and whether their secret values
 * may be shown. An item is open through its own flag, through a temporary grant, or through a
 * project that is itself open in one of these two ways. The queries walk the listing index, note
 * the open projects, and load those only after the walk to add what they reach. The results are
 * merged into one AiOpenMap, where an id that is not in the map is closed. The grants are passed
 * in as a map from item id to "may show the secret", built by verified_caller_grants.
 */
#include "safecore/socket_requests/visibility.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "vault_core/resolve/stage.hpp"

namespace safecore::socket_requests {

namespace {

using vault_core::ItemMetadata;

std::optional<AiOpenEntry> own_entry(const ItemMetadata& item, const GrantedItems& grants) {
  const auto grant = grants.find(item.id);
  if (item.ai_readable) {
    // A readable use-only item shows its secret only when a grant says so; without one it is open
    // but hidden. The level stays permanent in both cases.
    const bool shown = !item.ai_use_only || (grant != grants.end() && grant->second);
    return AiOpenEntry{shown, AiAccessLevel::permanent};
  }
  // For an item that is not readable by itself, the grant alone decides whether the secret is
  // shown.
  if (grant != grants.end()) return AiOpenEntry{grant->second, AiAccessLevel::this_unlock};
  return std::nullopt;
}

bool stage_of_some_environment(const vault_core::ProjectBody& body, std::string_view stage) {
  for (const auto& environment : body.environments)
    if (vault_core::equals_ignoring_ascii_case(environment.stage.view(), stage)) return true;
  return false;
}

// The items a project opens along with itself: its links, and the items its
// variables refer to for a stage it has (or for all, when it has any).
void merge_project_reach(AiOpenMap& map, const vault_core::ProjectBody& body, const AiOpenEntry& project) {
  // What a project opens never gets the permanent level: a permanent project passes on
  // via_project, one opened by a grant passes on this_unlock.
  const AiAccessLevel level =
      project.level == AiAccessLevel::permanent ? AiAccessLevel::via_project : AiAccessLevel::this_unlock;
  for (const auto& environment : body.environments)
    for (const auto& link : environment.links) merge_ai_open_entry(map, link.item_id, project.show_secret, level);
  // Without environments no variable opens anything, not even one whose value has no stage.
  if (body.environments.empty()) return;
  for (const auto& variable : body.variables)
    for (const auto& value : variable.values) {
      const auto* ref = std::get_if<vault_core::RefSource>(&value.value);
      if (ref == nullptr) continue;
      // A value for "prod" in a project that has only "dev" is skipped, while a value without a
      // stage counts for all. Case is ignored, so "Prod" matches "prod".
      if (value.stage && !stage_of_some_environment(body, value.stage->view())) continue;
      // The id is added without a look at the item, and a project reached this way is not opened
      // further: the reach is one step deep.
      merge_ai_open_entry(map, ref->item_id, project.show_secret, level);
    }
}

// The item's own entry and what the projects open to the caller open, found
// through the index's tables: the item and the projects, never a walk over
// every entry, which would cost each read the whole vault. None when the
// index cannot be read.
std::optional<AiOpenMap> reach_with_item(const session::Session& session, const base::Uuid& id,
                                         const GrantedItems& grants) {
  // Besides the asked item, the map holds everything the open projects reach, which ai_open_among
  // relies on. A project's own entry is missing unless it is the asked item.
  AiOpenMap map;
  std::vector<std::pair<base::Uuid, AiOpenEntry>> projects;
  auto walked = session.manager.listing().visit_item_and_kind(
      session.keys, vault_core::manager::ItemListFilter::live_and_archived(), id, vault_core::ItemKind::Project,
      [&](const ItemMetadata& item) {
        auto entry = own_entry(item, grants);
        if (!entry) return;
        if (item.id == id) merge_ai_open_entry(map, item.id, entry->show_secret, entry->level);
        if (item.item_type == vault_core::ItemKind::Project) projects.emplace_back(item.id, *entry);
      });
  if (!walked) return std::nullopt;
  for (const auto& [project_id, entry] : projects) {
    auto project = session.manager.get_item(session.keys, project_id);
    // A project that cannot be loaded opens nothing, and the others still count.
    if (!project) continue;
    if (const auto* body = project->body.get_if<vault_core::ProjectBody>()) merge_project_reach(map, *body, entry);
  }
  return map;
}

}  // namespace

std::string_view access_label(AiAccessLevel level) noexcept {
  switch (level) {
    case AiAccessLevel::this_unlock: return "this_unlock";
    case AiAccessLevel::via_project: return "via_project";
    case AiAccessLevel::permanent: return "permanent";
  }
  return "this_unlock";
}

// Merges to the more permissive answer, each part by itself: hidden at a higher level plus shown
// at a lower one gives shown at the higher level. Levels are compared by enumerator value, so the
// order of AiAccessLevel matters here.
AiOpenEntry merge_ai_open_entry(AiOpenMap& map, const base::Uuid& id, bool show_secret, AiAccessLevel level) {
  auto [at, inserted] = map.try_emplace(id, AiOpenEntry{show_secret, level});
  if (!inserted) {
    at->second.show_secret = at->second.show_secret || show_secret;
    if (level > at->second.level) at->second.level = level;
  }
  return at->second;
}

GrantedItems verified_caller_grants(TempGrants& grants) {
  const auto& caller = session::thread_caller();
  GrantedItems out;
  // A name that no peer vouched for gets no grants at all.
  if (!caller.name || !caller.verified) return out;
  for (const TempGrant& grant : grants.entries()) {
    if (grant.client != *caller.name) continue;
    // Two answers for one item merge to the restrictive one.
    auto [at, inserted] = out.try_emplace(grant.item_id, !grant.use_only);
    // One grant that shows the secret and one that is use-only give true && false, so hidden, in
    // whichever order they come.
    if (!inserted) at->second = at->second && !grant.use_only;
  }
  return out;
}

AiOpenMap ai_open_item_ids(const session::Session& session, const GrantedItems& grants) {
  AiOpenMap map;
  // Walked in place; the projects are opened after the walk, which holds the index.
  std::vector<std::pair<base::Uuid, AiOpenEntry>> projects;
  auto walked = session.manager.listing().visit_items(
      session.keys, vault_core::manager::ItemListFilter::live_and_archived(), [&](const ItemMetadata& item) {
        auto entry = own_entry(item, grants);
        if (!entry) return;
        merge_ai_open_entry(map, item.id, entry->show_secret, entry->level);
        if (item.item_type == vault_core::ItemKind::Project) projects.emplace_back(item.id, *entry);
      });
  // A failed walk drops what was gathered so far, so the caller sees nothing as open rather than a
  // part.
  if (!walked) return AiOpenMap{};
  for (const auto& [id, entry] : projects) {
    auto project = session.manager.get_item(session.keys, id);
    if (!project) continue;
    if (const auto* body = project->body.get_if<vault_core::ProjectBody>()) merge_project_reach(map, *body, entry);
  }
  return map;
}

std::optional<AiOpenEntry> ai_open_entry_of(const session::Session& session, const base::Uuid& id,
                                            const GrantedItems& grants) {
  auto reach = reach_with_item(session, id, grants);
  // An unreadable index gives the same answer as a closed item: none.
  if (!reach) return std::nullopt;
  const auto found = reach->find(id);
  if (found == reach->end()) return std::nullopt;
  return found->second;
}

std::vector<ItemMetadata> ai_open_among(const session::Session& session, std::vector<ItemMetadata> entries,
                                        const GrantedItems& grants) {
  const auto closed_by_itself = [&](const ItemMetadata& entry) { return !own_entry(entry, grants); };
  // Usually spares the index walk. An empty list also returns here, which front() below depends
  // on.
  if (std::ranges::none_of(entries, closed_by_itself)) return entries;
  // Only a project can open these now: the projects are read once for all.
  const auto reach = reach_with_item(session, entries.front().id, grants);
  // The own entry is tested first because the map lacks those of the other items. If the index
  // could not be read, only items open by themselves stay.
  std::erase_if(entries, [&](const ItemMetadata& entry) {
    return closed_by_itself(entry) && (!reach || !reach->contains(entry.id));
  });
  return entries;
}

std::expected<std::map<base::Uuid, AiAccessLevel>, Aborted> open_levels_everywhere(session::CoreState& state,
                                                                                   TempGrants& grants) {
  // Read once for all sessions, from the caller of the current thread, so this must run inside
  // that caller's request.
  const GrantedItems granted = verified_caller_grants(grants);
  auto levels = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::map<base::Uuid, AiAccessLevel>, FfiError> {
        std::map<base::Uuid, AiAccessLevel> out;
        for (auto& [vault_id, session] : sessions)
          for (const auto& [id, entry] : ai_open_item_ids(session, granted)) out[id] = entry.level;
        return out;
      });
  if (levels) return std::move(*levels);
  // Only an abort reaches the caller as an error; any other failure gives an empty map, so no item
  // is reported as open.
  if (levels.error().is_aborted()) return std::unexpected(*levels.error().aborted());
  return std::map<base::Uuid, AiAccessLevel>{};
}

}  // namespace safecore::socket_requests
