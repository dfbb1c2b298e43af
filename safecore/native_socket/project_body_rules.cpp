// The AI rules for whole project bodies and the near-duplicate notice.
#include <set>
#include <utility>

#include <fmt/format.h>

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

using StageLink = std::pair<std::string, base::Uuid>;

// The (stage, item) pairs a stored project already links.
std::set<StageLink> stored_links(const vault_core::ProjectBody& project) {
  // A set holds a pair once even if the body repeats it. The stage is part of the key, so one item
  // linked under two stages gives two pairs.
  std::set<StageLink> pairs;
  for (const auto& environment : project.environments)
    for (const auto& link : environment.links) pairs.emplace(std::string(environment.stage.view()), link.item_id);
  return pairs;
}

}  // namespace

// Joins the items into one list and wraps that list in a single notice. Without items there is no
// text at all, so a caller can assign the result straight to an optional warning.
std::optional<std::string> near_duplicate_warning(const std::vector<std::pair<std::string, std::string>>& items) {
  if (items.empty()) return std::nullopt;
  const auto& texts = l10n::reply_texts();
  std::string listed;
  for (const auto& [title, detail] : items) {
    // The list is still empty for the first item, so two items give first, separator, second, with
    // no separator at either end.
    if (!listed.empty()) listed += texts.near_duplicate_separator();
    listed += texts.near_duplicate_listed(title, detail);
  }
  return texts.near_duplicate_warning(listed);
}

// Returns the text of the first refusal, or nothing when the body passes. Links are compared with
// the stored project and only new ones are checked; variable references are checked on each call,
// whether or not the stored body already had them.
std::optional<std::string> check_ai_project_body(const session::Session& session,
                                                 const socket_requests::GrantedItems& grants,
                                                 const std::optional<StoredProject>& existing,
                                                 const vault_core::ItemBody& body) {
  const auto* project = body.get_if<vault_core::ProjectBody>();
  // Other item kinds carry no project links or variables, so they pass unchecked.
  if (project == nullptr) return std::nullopt;
  const socket_requests::AiOpenMap open = socket_requests::ai_open_item_ids(session, grants);
  bool project_visible = true;  // a created project is AI-readable to its creator
  std::set<StageLink> linked;
  std::set<base::Uuid> linked_items;
  if (existing) {
    const auto entry = open.find(existing->id);
    // An entry in the open map is not enough: a project whose entry lacks show_secret counts as
    // not visible.
    project_visible = entry != open.end() && entry->second.show_secret;
    if (const auto* stored = existing->body.get_if<vault_core::ProjectBody>()) linked = stored_links(*stored);
    // Drops the stage from the pairs. An item linked under "dev" and now added to "prod" is a new
    // pair and gets checked, but check_linkable is told that the project already links it.
    for (const auto& [stage, item] : linked) linked_items.insert(item);
  }
  for (const auto& environment : project->environments)
    for (const auto& link : environment.links) {
      if (linked.contains({std::string(environment.stage.view()), link.item_id})) continue;
      if (auto refused = check_linkable(open, project_visible, linked_items.contains(link.item_id), link.item_id))
        return refused;
    }
  for (const auto& variable : project->variables)
    for (const auto& value : variable.values)
      if (const auto* ref = std::get_if<vault_core::RefSource>(&value.value))
        if (auto refused = reject_use_only_ref(open, ref->item_id)) return refused;
  return std::nullopt;
}

// Gives one "title · field" text per reference, in body order and with repeats kept. Values that
// are not references are skipped, and a body that is no project gives an empty list.
std::vector<std::string> project_reference_sources(const session::Session& session, const vault_core::ItemBody& body) {
  std::vector<std::string> sources;
  const auto* project = body.get_if<vault_core::ProjectBody>();
  if (project == nullptr) return sources;
  for (const auto& variable : project->variables)
    for (const auto& value : variable.values) {
      const auto* ref = std::get_if<vault_core::RefSource>(&value.value);
      if (ref == nullptr) continue;
      auto payload = session.manager.get_item(session.keys, ref->item_id);
      // An item that cannot be read is still listed, under its id, so the reference does not
      // vanish from the list.
      const std::string title = payload ? std::string(payload->title.view()) : ref->item_id.to_string();
      sources.push_back(fmt::format("{} · {}", title, ref->field.view()));
    }
  return sources;
}

}  // namespace safecore::native_socket
