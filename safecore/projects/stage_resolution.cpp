/*
 * Runs the vault's environment resolver for one project stage and copies the outcome into transfer
 * records that own their text. resolve_project_stage enters a session through CoreState, calls the
 * resolver with that session's manager and keys, and converts the result before the callback ends.
 * The conversion decides nothing itself: it keeps the resolver's order of variables and links and
 * passes on its values and errors.
 */
#include "safecore/projects/stage_resolution.hpp"

#include <string>

#include "safecore/items/summary.hpp"

namespace safecore::projects {

namespace {

using vault_core::resolve::ResolvedEnvLink;
using vault_core::resolve::ResolvedEnvVariable;

// Keeps absent and empty apart: no text gives nullopt, while a text of length zero gives an empty
// string.
std::optional<std::string> plain_copy(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  return std::string(text->view());
}

api::vault::ResolvedVariableDto variable_dto(const ResolvedEnvVariable& variable) {
  api::vault::ResolvedVariableDto dto;
  dto.key = std::string(variable.key.view());
  dto.secret = variable.secret;
  dto.description = plain_copy(variable.description);
  dto.value = variable.value;
  dto.error = variable.error;
  // Left unset when the variable refers to no item, so a reader can tell a reference from a
  // literal value.
  if (variable.ref_item_id) dto.ref_item_id = variable.ref_item_id->to_string();
  dto.ref_field = plain_copy(variable.ref_field);
  for (const auto& stage : variable.also_set_in) dto.also_set_in.emplace_back(stage.view());
  return dto;
}

api::vault::ResolvedLinkDto link_dto(const ResolvedEnvLink& link) {
  api::vault::ResolvedLinkDto dto;
  dto.item_id = link.item_id.to_string();
  dto.label = std::string(link.label.view());
  dto.title = plain_copy(link.title);
  if (link.kind) dto.kind = safecore::item_kind_name(*link.kind);
  return dto;
}

}  // namespace

api::vault::ResolvedStageDto resolved_stage_dto(const vault_core::resolve::ResolvedEnvironment& resolved) {
  api::vault::ResolvedStageDto dto;
  dto.project_id = resolved.project_id.to_string();
  dto.project = std::string(resolved.project.view());
  dto.stage = std::string(resolved.stage.view());
  dto.base_url = plain_copy(resolved.base_url);
  dto.protected_ = resolved.is_protected;
  for (const auto& variable : resolved.variables) dto.variables.push_back(variable_dto(variable));
  for (const auto& link : resolved.links) dto.links.push_back(link_dto(link));
  return dto;
}

CoreResult<api::vault::ResolvedStageDto> resolve_project_stage(session::CoreState& state,
                                                               std::optional<std::string_view> vault_id,
                                                               const base::Uuid& project_id, std::string_view stage) {
  return state.with_session_or_active(
      vault_id, [&](session::Session& session) -> vault_core::VaultResult<api::vault::ResolvedStageDto> {
        auto resolved = vault_core::resolve::resolve_environment(session.manager, session.keys, project_id, stage);
        // A resolver failure leaves the callback unchanged, and no partly filled record is
        // returned.
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        // Converting inside the callback means that only copies leave it, not the resolver's own
        // result.
        return resolved_stage_dto(*resolved);
      });
}

}  // namespace safecore::projects
