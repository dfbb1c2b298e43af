// Reading and changing the project items of one open vault. Every change
// reads the project, edits its body in memory and saves the whole item with
// the version the caller last read; when a check fails nothing is written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/records/manifest_payload.hpp"
#include "vault_core/types/project_body.hpp"

namespace vault_core::manager {
class VaultManager;
}

namespace vault_core::project {

using crypto_core::VaultKeys;
using manager::VaultManager;

struct StageOverview {
  Text stage{};     // as stored
  TextList keys{};  // variables with a value for this stage or a shared one, in order
  bool is_protected = false;
  friend bool operator==(const StageOverview&, const StageOverview&) = default;
};

struct ProjectOverview {
  base::Uuid id{};
  Text title{};
  OptionalText repo{};
  std::uint32_t version = 0;  // as listed: the version to expect when saving
  bool ai_readable = false;
  std::vector<StageOverview> stages{};
  friend bool operator==(const ProjectOverview&, const ProjectOverview&) = default;
};

// One variable value to write.
struct VariableEdit {
  Text key{};            // trimmed before use; keys are case-sensitive
  OptionalText stage{};  // none: the value shared by every stage
  VariableSource source{};
  std::optional<bool> secret{};  // none keeps an existing variable's flag; a new one is secret
  OptionalText description{};    // none keeps the old description
};

// Why a name found no one project: several match it, or the error says
// (NotFound when none does; the store's own failure otherwise).
struct ProjectNameFailure {
  bool ambiguous = false;
  VaultError error;
};
template <class T>
using ProjectNameResult = std::expected<T, ProjectNameFailure>;

// By title: trimmed and case-insensitive exact match first (the most recently
// updated wins), then a unique title containing the name, then a unique
// title equal once spaces, "-" and "_" are ignored. Archived and trashed
// projects are never found.
ProjectNameResult<ItemMetadata> find_project_by_name(const VaultManager& vault, const VaultKeys& keys,
                                                     std::string_view name);
// The same passes over only the projects `eligible` accepts, so that a
// project left out can neither make the name ambiguous nor win it.
ProjectNameResult<ItemMetadata> find_project_by_name(const VaultManager& vault, const VaultKeys& keys,
                                                     std::string_view name,
                                                     const std::function<bool(const ItemMetadata&)>& eligible);

// Every live, unarchived project with its stages, most recently updated first.
VaultResult<std::vector<ProjectOverview>> list_projects(const VaultManager& vault, const VaultKeys& keys);

// Links a live or archived item to an environment, or relabels its link there.
VaultResult<ItemRecord> link_item(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                  std::string_view stage, const base::Uuid& item_id, std::string_view label,
                                  std::uint32_t expected_version);

// Removes every link to the item from the environment.
VaultResult<ItemRecord> unlink_item(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                    std::string_view stage, const base::Uuid& item_id, std::uint32_t expected_version);

// Adds or replaces one value of a variable, creating the variable when needed.
// A reference is stored as a copy of the field's current text by the save.
VaultResult<ItemRecord> edit_project(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                     VariableEdit edit, std::uint32_t expected_version);

// Removes a stage's values from a variable (the variable goes with its last
// value), or without a stage the whole variable. The stage is compared as
// given: synonyms do not apply.
VaultResult<ItemRecord> remove_variable(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                        std::string_view key, std::optional<std::string_view> stage,
                                        std::uint32_t expected_version);

// Creates an environment, or sets the base URL of the one the stage names.
// A blank base URL counts as none; a base URL cannot be cleared here.
VaultResult<ItemRecord> set_environment(const VaultManager& vault, const VaultKeys& keys, const base::Uuid& project_id,
                                        std::string_view stage, std::optional<std::string_view> base_url,
                                        std::uint32_t expected_version);

// Rewrites every live project (archived ones too) that still holds a
// reference, so that it holds literal copies; gives how many were saved.
// Only a failed listing fails: a project that cannot be read, inlined or
// saved is left as it was.
VaultResult<std::uint32_t> inline_project_refs(const VaultManager& vault, const VaultKeys& keys);

// The same, under the name the session layer's unlock step also uses.
inline VaultResult<std::uint32_t> inline_vault_refs(const VaultManager& vault, const VaultKeys& keys) {
  return inline_project_refs(vault, keys);
}

}  // namespace vault_core::project
