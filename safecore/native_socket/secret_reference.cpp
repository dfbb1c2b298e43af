#include "safecore/native_socket/secret_reference.hpp"

#include <vector>

#include "safecore/native_socket/request_context.hpp"

namespace safecore::native_socket {

namespace {

constexpr std::string_view project_scheme = "project://";
constexpr std::string_view item_scheme = "op://";

std::vector<std::string> segments_of(std::string_view rest) {
  std::vector<std::string> segments;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (!segment.empty()) segments.emplace_back(segment);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

std::expected<SecretReference, std::string> item_reference(std::vector<std::string> segments) {
  if (segments.size() == 2) return ItemReference{std::move(segments[0]), std::move(segments[1])};
  // The vault segment is accepted and not used: items are found in every unlocked vault.
  if (segments.size() == 3) return ItemReference{std::move(segments[1]), std::move(segments[2])};
  return std::unexpected(localized_reply("invalid_reference: 期望 op://item/field 或 op://vault/item/field",
                                         "invalid_reference: expected op://item/field or op://vault/item/field"));
}

std::expected<SecretReference, std::string> project_reference(std::vector<std::string> segments) {
  if (segments.size() == 3)
    return ProjectReference{std::move(segments[0]), std::move(segments[1]), std::move(segments[2])};
  return std::unexpected(localized_reply("invalid_reference: 期望 project://<项目>/<环境>/<变量名>",
                                         "invalid_reference: expected project://<project>/<environment>/<variable>"));
}

}  // namespace

std::expected<SecretReference, std::string> parse_secret_reference(std::string_view reference) {
  if (reference.size() >= project_scheme.size() && reference.starts_with(project_scheme))
    return project_reference(segments_of(reference.substr(project_scheme.size())));
  if (reference.size() >= item_scheme.size() && reference.starts_with(item_scheme))
    return item_reference(segments_of(reference.substr(item_scheme.size())));
  return std::unexpected(localized_reply("invalid_reference: 必须以 op:// 或 project:// 开头",
                                         "invalid_reference: must start with op:// or project://"));
}

std::string use_only_reference_text() {
  return localized_reply(
      "use_only: 这条在 Orbalen 里设为「可用不可见」,AI 拿不到明文。需要它的值跑命令时注入:单条用 `orbalen run <条目> "
      "--env-var <变量名> -- <命令>`,项目用 `orbalen run --project <项目> --stage <环境> -- <命令>`;登录网页用 "
      "fill_login 让 Orbalen 代填。要读明文请用户在 Orbalen 里把它改成「可用可见」",
      "use_only: This item is set to \"Use, hidden\" in Orbalen, so AI can't get its value. To use it in a command, "
      "inject it: one item with `orbalen run <item> --env-var <VAR> -- <command>`, a project with `orbalen run "
      "--project <project> --stage <environment> -- <command>`; to sign in to a website, have Orbalen fill it with "
      "fill_login. To read the value, ask the user to change it to \"Use & view\" in Orbalen");
}

}  // namespace safecore::native_socket
