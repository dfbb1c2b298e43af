/*
 * Turns stage text into a project environment in two steps: match_stage resolves the text against
 * the stage names in list order, and environment_of uses the resulting index on the same list. The
 * list must therefore not be reordered or resized between the two.
 */
#include "vault_core/project/environments.hpp"

#include <algorithm>

namespace vault_core::project {

TextList environment_stage_names(std::span<const ProjectEnvironment> environments) {
  TextList names;
  names.reserve(environments.size());
  for (const auto& environment : environments) names.push_back(environment.stage);
  return names;
}

resolve::StageMatch match_stage(std::span<const ProjectEnvironment> environments, std::string_view stage) {
  return resolve::resolve_stage(environment_stage_names(environments), stage);
}

const ProjectEnvironment* environment_of(const List<ProjectEnvironment>& environments,
                                         const resolve::StageMatch& match) {
  const auto* found = std::get_if<resolve::StageFound>(&match);
  // A match made against a longer list could carry an index past the end of this one, so it counts
  // as not found.
  if (found == nullptr || found->index >= environments.size()) return nullptr;
  return &environments[found->index];
}

// The pointer refers into the list, so adding or removing environments invalidates it.
ProjectEnvironment* environment_of(List<ProjectEnvironment>& environments, const resolve::StageMatch& match) {
  const auto* found = std::get_if<resolve::StageFound>(&match);
  if (found == nullptr || found->index >= environments.size()) return nullptr;
  return &environments[found->index];
}

const ProjectEnvironment* find_environment(const List<ProjectEnvironment>& environments, std::string_view stage) {
  return environment_of(environments, match_stage(environments, stage));
}

// Stops at the first reference found; a project without variables has none.
bool has_references(const ProjectBody& project) {
  return std::any_of(project.variables.begin(), project.variables.end(), [](const ProjectVariable& variable) {
    return std::any_of(variable.values.begin(), variable.values.end(),
                       [](const VariableValue& value) { return std::holds_alternative<RefSource>(value.value); });
  });
}

}  // namespace vault_core::project
