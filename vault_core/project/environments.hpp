// A project's environments as callers name them: every caller's stage text
// goes through stage resolution, and the environment is the one the
// resolution matched, so a stored name with stray spaces is found like any.
#pragma once

#include <span>
#include <string_view>

#include "vault_core/resolve/stage.hpp"
#include "vault_core/types/project_body.hpp"

namespace vault_core::project {

inline constexpr std::string_view not_a_project = "item is not a project";

// Copies of the environments' stage texts, in order.
TextList environment_stage_names(std::span<const ProjectEnvironment> environments);

// resolve_stage over the environments' stage names.
resolve::StageMatch match_stage(std::span<const ProjectEnvironment> environments, std::string_view stage);

// The environment a match found; none for no match or an ambiguous one.
const ProjectEnvironment* environment_of(const List<ProjectEnvironment>& environments,
                                         const resolve::StageMatch& match);
ProjectEnvironment* environment_of(List<ProjectEnvironment>& environments, const resolve::StageMatch& match);

// The environment the stage text names, when it names exactly one.
const ProjectEnvironment* find_environment(const List<ProjectEnvironment>& environments, std::string_view stage);

// Whether any value of any variable refers to another item's field.
bool has_references(const ProjectBody& project);

}  // namespace vault_core::project
