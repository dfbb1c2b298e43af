#include "safecore/native_socket/project_rules.hpp"

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

std::string use_only_variable_text() { return std::string(l10n::reply_texts().use_only_variable_refusal()); }

std::string this_unlock_text() { return std::string(l10n::reply_texts().this_unlock_link_refusal()); }

std::string via_project_text() { return std::string(l10n::reply_texts().via_project_link_refusal()); }

std::string use_only_link_text() { return std::string(l10n::reply_texts().use_only_link_refusal()); }

bool project_links_item(const session::Session& session, const base::Uuid& project_id, const base::Uuid& item_id) {
  auto payload = session.manager.get_item(session.keys, project_id);
  if (!payload) return false;
  const auto* body = payload->body.get_if<vault_core::ProjectBody>();
  if (body == nullptr) return false;
  for (const auto& environment : body->environments)
    for (const auto& link : environment.links)
      if (link.item_id == item_id) return true;
  return false;
}

}  // namespace

std::optional<std::string> reject_use_only_ref(const socket_requests::AiOpenMap& open, const base::Uuid& item_id) {
  const auto found = open.find(item_id);
  if (found == open.end()) return socket_requests::ai_item_not_found_text();
  if (found->second.show_secret) return std::nullopt;
  return use_only_variable_text();
}

std::optional<std::string> check_linkable(const socket_requests::AiOpenMap& open, bool project_visible,
                                          bool allow_via_project, const base::Uuid& item_id) {
  const auto found = open.find(item_id);
  if (found == open.end()) return socket_requests::ai_item_not_found_text();
  if (found->second.level == socket_requests::AiAccessLevel::this_unlock) return this_unlock_text();
  if (found->second.level == socket_requests::AiAccessLevel::via_project && !allow_via_project)
    return via_project_text();
  if (project_visible && !found->second.show_secret) return use_only_link_text();
  return std::nullopt;
}

std::optional<std::string> ai_link_check(const session::Session& session, const socket_requests::GrantedItems& grants,
                                         const base::Uuid& project_id, const base::Uuid& item_id) {
  const socket_requests::AiOpenMap open = socket_requests::ai_open_item_ids(session, grants);
  const auto project = open.find(project_id);
  const bool project_visible = project != open.end() && project->second.show_secret;
  return check_linkable(open, project_visible, project_links_item(session, project_id, item_id), item_id);
}

}  // namespace safecore::native_socket
