#include "vault_core/project/project_links.hpp"

#include <algorithm>

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/resolve/lookup_field.hpp"

namespace vault_core::project {

namespace {

bool has_reference(const ProjectBody& project) {
  return std::any_of(project.variables.begin(), project.variables.end(), [](const ProjectVariable& variable) {
    return std::any_of(variable.values.begin(), variable.values.end(),
                       [](const VariableValue& value) { return std::holds_alternative<RefSource>(value.value); });
  });
}

// The referenced field's current text, or none when the value is to be dropped.
VaultResult<std::optional<Text>> current_text(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                              const ManifestPayload& manifest, const RefSource& ref) {
  const ItemMetadata* entry = manifest.find(ref.item_id);
  if (entry == nullptr || entry->is_trashed()) return std::optional<Text>{};
  auto payload = vault.get_item(keys, ref.item_id);
  if (!payload) {
    if (payload.error().kind() == VaultError::Kind::NotFound) return std::optional<Text>{};
    return std::unexpected(payload.error());
  }
  return resolve::field_value_by_name(*payload, ref.field.view());
}

}  // namespace

VaultResult<bool> project_links(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                ItemBody& body) {
  auto* project = body.get_if<ProjectBody>();
  if (project == nullptr || !has_reference(*project)) return false;
  auto manifest = vault.load_manifest(keys);
  if (!manifest) return std::unexpected(manifest.error());
  for (auto& variable : project->variables) {
    List<VariableValue> kept;
    kept.reserve(variable.values.size());
    for (auto& value : variable.values) {
      const auto* ref = std::get_if<RefSource>(&value.value);
      if (ref == nullptr) {
        kept.push_back(std::move(value));
        continue;
      }
      auto text = current_text(vault, keys, *manifest, *ref);
      if (!text) return std::unexpected(text.error());
      if (!*text) continue;
      kept.push_back(VariableValue{std::move(value.stage), LiteralSource{std::move(**text)}});
    }
    variable.values = std::move(kept);
  }
  return true;
}

}  // namespace vault_core::project
