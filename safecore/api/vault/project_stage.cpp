// The api::vault end of project stage resolution.
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/items/session_steps.hpp"
#include "safecore/projects/stage_resolution.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

std::expected<ResolvedStageDto, FfiError> resolve_project_stage(std::string item_id, std::string stage,
                                                                std::optional<std::string> vault_id) {
  // The id is parsed before the core state is touched, so a malformed one fails without reaching
  // the session. Its error is returned directly, while ffi_result converts only the outcome of the
  // resolution.
  auto project_id = items::parse_item_id(item_id);
  if (!project_id) return std::unexpected(std::move(project_id.error()));
  return ffi_result(
      projects::resolve_project_stage(session::core_state(), items::vault_arg(vault_id), *project_id, stage));
}

}  // namespace safecore::api::vault
