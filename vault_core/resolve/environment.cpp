/*
 * Turns a stored project and a stage name into the variables and links of that environment. Both
 * resolve_environment overloads check that the item is a project, then pick the environment, then
 * hand over to resolve_in, which walks the project's variables and the environment's links. A
 * variable without a usable value stays in the result with an error text, while a failed read of a
 * referenced item ends the whole resolution. The helpers pass pointers into the project payload,
 * so it must outlive them.
 */
#include "vault_core/resolve/environment.hpp"

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/project/environments.hpp"
#include "vault_core/resolve/stage.hpp"

namespace vault_core::resolve {

namespace {

// A missing value is a normal result with out.error set; the unexpected branch is kept for read
// failures that say nothing about the variable.
VaultResult<ResolvedEnvVariable> resolve_variable(std::span<const ProjectEnvironment> environments,
                                                  const ProjectEnvironment& environment,
                                                  const ProjectVariable& variable, const ItemLookup& items) {
  ResolvedEnvVariable out{.key = variable.key, .secret = variable.secret, .description = variable.description};
  const VariableValue* chosen = value_for_stage(variable, environment.stage.view());
  if (chosen == nullptr) {
    out.error = std::string(unset_error);
    // A variable set just for staging and resolved for production gets "unset" here, with staging
    // in also_set_in if the project has such an environment.
    out.also_set_in = stages_with_value(environments, environment, variable);
    return out;
  }
  if (const auto* literal = std::get_if<LiteralSource>(&chosen->value)) {
    out.value = literal->value;
    return out;
  }
  // Whatever is not a literal is taken as a reference. std::get throws for any other alternative,
  // so a new kind of source needs its own branch above.
  const auto& ref = std::get<RefSource>(chosen->value);
  // Recorded before the read, so a broken or empty reference still shows which item and field it
  // names.
  out.ref_item_id = ref.item_id;
  out.ref_field = ref.field;
  auto reading = read_reference(items, ref);
  if (!reading) return std::unexpected(std::move(reading.error()));
  switch (reading->status) {
    case RefStatus::value: out.value = std::move(reading->text); break;
    case RefStatus::broken: out.error = std::string(broken_ref_error); break;
    case RefStatus::field_empty: out.error = std::string(field_empty_error); break;
  }
  return out;
}

// Cannot report failure: a link to a trashed or unlisted item keeps its label and id, and its
// title and kind stay empty.
ResolvedEnvLink resolve_link(const ProjectLink& link, const ItemLookup& items) {
  ResolvedEnvLink out{.label = link.label, .item_id = link.item_id};
  if (const ItemMetadata* entry = items.live_entry(link.item_id)) {
    out.title = entry->title;
    out.kind = entry->item_type;
  }
  return out;
}

VaultResult<ResolvedEnvironment> resolve_in(const base::Uuid& project_id, const ItemPayload& project,
                                            const ProjectBody& body, const ProjectEnvironment& environment,
                                            const ItemLookup& items) {
  ResolvedEnvironment out{.project_id = project_id,
                          .project = project.title,
                          .stage = environment.stage,
                          .base_url = environment.base_url,
                          .is_protected = environment.is_protected};
  out.variables.reserve(body.variables.size());
  for (const auto& variable : body.variables) {
    auto resolved = resolve_variable(body.environments, environment, variable, items);
    // One failed read drops the variables resolved so far; no partial environment is returned.
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    out.variables.push_back(std::move(*resolved));
  }
  out.links.reserve(environment.links.size());
  for (const auto& link : environment.links) out.links.push_back(resolve_link(link, items));
  return out;
}

VaultResult<const ProjectBody*> project_body_of(const ItemPayload& project) {
  const auto* body = project.body.get_if<ProjectBody>();
  if (body == nullptr) return std::unexpected(VaultError::invalid_argument(std::string(project::not_a_project)));
  return body;
}

VaultResult<const ProjectEnvironment*> named_environment(const ProjectBody& body, std::string_view stage) {
  const auto* environment = project::find_environment(body.environments, stage);
  if (environment == nullptr) return std::unexpected(VaultError::not_found());
  return environment;
}

}  // namespace

// A match on the stage returns at once, while a shared value is just remembered until the loop
// ends. With a shared value "a" followed by a staging value "b", staging gives "b" and test gives
// "a". Of several shared values the first counts. The result points into variable.
const VariableValue* value_for_stage(const ProjectVariable& variable, std::string_view stage) {
  const VariableValue* shared = nullptr;
  for (const auto& value : variable.values) {
    if (!value.stage) {
      if (shared == nullptr) shared = &value;
    } else if (same_stage(value.stage->view(), stage)) {
      return &value;
    }
  }
  return shared;
}

TextList stages_with_value(std::span<const ProjectEnvironment> environments, const ProjectEnvironment& current,
                           const ProjectVariable& variable) {
  TextList out;
  for (const auto& environment : environments) {
    if (same_stage(environment.stage.view(), current.stage.view())) continue;
    for (const auto& value : variable.values)
      if (value.stage && same_stage(value.stage->view(), environment.stage.view())) {
        // One hit is enough: without the break, a variable holding two values for this stage would
        // list it twice.
        out.push_back(environment.stage);
        break;
      }
  }
  return out;
}

VaultResult<ResolvedEnvironment> resolve_environment(const base::Uuid& project_id, const ItemPayload& project,
                                                     std::string_view stage, const ItemLookup& items) {
  auto body = project_body_of(project);
  if (!body) return std::unexpected(std::move(body.error()));
  auto environment = named_environment(**body, stage);
  if (!environment) return std::unexpected(std::move(environment.error()));
  return resolve_in(project_id, project, **body, **environment, items);
}

VaultResult<ResolvedEnvironment> resolve_environment(const manager::VaultManager& vault,
                                                     const crypto_core::VaultKeys& keys, const base::Uuid& project_id,
                                                     std::string_view stage) {
  // Must stay alive until the return, because body and environment point into it.
  auto project = vault.get_item(keys, project_id);
  if (!project) return std::unexpected(std::move(project.error()));
  auto body = project_body_of(*project);
  if (!body) return std::unexpected(std::move(body.error()));
  // The stage is checked before the manifest is read.
  auto environment = named_environment(**body, stage);
  if (!environment) return std::unexpected(std::move(environment.error()));
  auto items = VaultItems::load(vault, keys);
  if (!items) return std::unexpected(std::move(items.error()));
  return resolve_in(project_id, *project, **body, **environment, *items);
}

}  // namespace vault_core::resolve
