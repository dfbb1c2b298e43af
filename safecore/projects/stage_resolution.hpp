// One stage of a project item resolved into plain values and statuses for
// the project screen: each variable's effective value or why it has none,
// and the items linked to the stage's environment.
#pragma once

#include <optional>
#include <string_view>

#include "base/uuid.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/resolve/environment.hpp"

namespace safecore::projects {

// The session step: the vault's resolver run under the sessions lock (the
// project, the manifest and every referenced item are read under it). The
// vault is the given one, else the active vault. The stage text is passed on
// exactly as given.
CoreResult<api::vault::ResolvedStageDto> resolve_project_stage(session::CoreState& state,
                                                               std::optional<std::string_view> vault_id,
                                                               const base::Uuid& project_id, std::string_view stage);

// The transfer form: ids as hyphenated lower-case text, kinds by name.
api::vault::ResolvedStageDto resolved_stage_dto(const vault_core::resolve::ResolvedEnvironment& resolved);

}  // namespace safecore::projects
