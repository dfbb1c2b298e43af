#include "safecore/native_socket/project_rules.hpp"

#include "safecore/native_socket/lookups.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace safecore::native_socket {

namespace {

std::string use_only_variable_text() {
  return localized_reply(
      "use_only: 这条在 Orbalen 里设为「可用不可见」,不能把它的值写进项目变量(写进去就成了明文)。要用它跑命令:`orbalen "
      "run <条目> --env-var <变量名> -- <命令>`;确实要放进项目请用户在 Orbalen 里操作",
      "use_only: This item is \"Use, hidden\" in Orbalen, so its value can't be written into a project variable "
      "(that would store it in plain text). To use it in a command: `orbalen run <item> --env-var <VAR> -- "
      "<command>`; if it really belongs in the project, ask the user to do it in Orbalen");
}

std::string this_unlock_text() {
  return localized_reply(
      "this_unlock: 这条是用户本次解锁期间临时开放给你的,不能挂进项目(挂进去就成了长期开放)。要长期用,请用户在 Orbalen "
      "里把它开放给 AI,或由用户自己挂",
      "this_unlock: The user opened this item to you only for this unlock session, so it can't be linked to a "
      "project (that would make the access permanent). For lasting use, ask the user to open it to AI in Orbalen, or "
      "link it themselves");
}

std::string via_project_text() {
  return localized_reply(
      "via_project: 这条是经别的项目开放给你的,不能再挂到这个项目(等于替用户多开一条路)。需要的话请用户在 Orbalen 里挂",
      "via_project: This item is open to you through another project and can't be linked to this one (that would "
      "open another way in on the user's behalf). If needed, ask the user to link it in Orbalen");
}

std::string use_only_link_text() {
  return localized_reply(
      "use_only: 这条在 Orbalen 里设为「可用不可见」,而这个项目对 AI "
      "是「可用可见」,挂进去密码就会被看到。要用它跑命令:`"
      "orbalen run <条目> --env-var <变量名> -- <命令>`;确实要挂请用户在 Orbalen 里挂",
      "use_only: This item is \"Use, hidden\" in Orbalen, but this project is \"Use & view\" for AI, so linking it "
      "would expose the password. To use it in a command: `orbalen run <item> --env-var <VAR> -- <command>`; if it "
      "really needs linking, ask the user to do it in Orbalen");
}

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

std::optional<std::string> reject_use_only_ref(const AiOpenMap& open, const base::Uuid& item_id) {
  const auto found = open.find(item_id);
  if (found == open.end()) return ai_item_not_found_text();
  if (found->second.show_secret) return std::nullopt;
  return use_only_variable_text();
}

std::optional<std::string> check_linkable(const AiOpenMap& open, bool project_visible, bool allow_via_project,
                                          const base::Uuid& item_id) {
  const auto found = open.find(item_id);
  if (found == open.end()) return ai_item_not_found_text();
  if (found->second.level == AiAccessLevel::this_unlock) return this_unlock_text();
  if (found->second.level == AiAccessLevel::via_project && !allow_via_project) return via_project_text();
  if (project_visible && !found->second.show_secret) return use_only_link_text();
  return std::nullopt;
}

std::optional<std::string> ai_link_check(const session::Session& session, const GrantedItems& grants,
                                         const base::Uuid& project_id, const base::Uuid& item_id) {
  const AiOpenMap open = ai_open_item_ids(session, grants);
  const auto project = open.find(project_id);
  const bool project_visible = project != open.end() && project->second.show_secret;
  return check_linkable(open, project_visible, project_links_item(session, project_id, item_id), item_id);
}

}  // namespace safecore::native_socket
