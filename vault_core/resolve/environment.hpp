// One project environment read as a whole: each variable's value for the
// stage, or why it has none, and the items linked to the environment.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/resolve/item_lookup.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/project_body.hpp"

namespace vault_core::manager {
class VaultManager;
}

namespace vault_core::resolve {

// Why a variable has no value for the stage.
inline constexpr std::string_view unset_error = "unset";
inline constexpr std::string_view broken_ref_error = "broken_ref";
inline constexpr std::string_view field_empty_error = "field_empty";

struct ResolvedEnvVariable {
  Text key{};
  bool secret = false;
  OptionalText description{};
  OptionalText value{};
  std::optional<std::string> error{};  // one of the three texts above, only without a value
  std::optional<base::Uuid> ref_item_id{};
  OptionalText ref_field{};
  TextList also_set_in{};  // only for "unset": other stages with a value of their own
  friend bool operator==(const ResolvedEnvVariable&, const ResolvedEnvVariable&) = default;
};

struct ResolvedEnvLink {
  Text label{};
  base::Uuid item_id{};
  OptionalText title{};  // present with kind while the item is live
  std::optional<ItemKind> kind{};
  friend bool operator==(const ResolvedEnvLink&, const ResolvedEnvLink&) = default;
};

struct ResolvedEnvironment {
  base::Uuid project_id{};
  Text project{};  // the project item's title
  Text stage{};    // as stored
  OptionalText base_url{};
  bool is_protected = false;
  List<ResolvedEnvVariable> variables{};
  List<ResolvedEnvLink> links{};
  friend bool operator==(const ResolvedEnvironment&, const ResolvedEnvironment&) = default;
};

// The variable's value for the stage: its own value first, whatever the
// order, else the shared value (no stage); none when it has neither.
const VariableValue* value_for_stage(const ProjectVariable& variable, std::string_view stage);

// The stages of the other environments (in environment order) for which the
// variable has a value of its own; shared values do not count.
TextList stages_with_value(std::span<const ProjectEnvironment> environments, const ProjectEnvironment& current,
                           const ProjectVariable& variable);

// The environment that the stage text names, over a project already read.
// NotFound when the stage names none or several of its environments.
VaultResult<ResolvedEnvironment> resolve_environment(const base::Uuid& project_id, const ItemPayload& project,
                                                     std::string_view stage, const ItemLookup& items);

// Reads the project, then resolves it against the vault's manifest (loaded
// once) and items. InvalidArgument "item is not a project" for other items.
VaultResult<ResolvedEnvironment> resolve_environment(const manager::VaultManager& vault,
                                                     const crypto_core::VaultKeys& keys, const base::Uuid& project_id,
                                                     std::string_view stage);

}  // namespace vault_core::resolve
