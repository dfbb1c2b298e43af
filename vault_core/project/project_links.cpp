/*
 * Replaces the references of a project body in one pass: the vault's items are loaded once and
 * each variable's value list is rebuilt from them in its old order. Literals are moved across
 * unchanged.
 */
#include "vault_core/project/project_links.hpp"

#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/project/environments.hpp"
#include "vault_core/resolve/item_lookup.hpp"

namespace vault_core::project {

VaultResult<bool> project_links(const manager::VaultManager& vault, const crypto_core::VaultKeys& keys,
                                ItemBody& body) {
  auto* project = body.get_if<ProjectBody>();
  // Tested before the load, so a body with nothing to resolve never reads the vault's items.
  if (project == nullptr || !has_references(*project)) return false;
  auto items = resolve::VaultItems::load(vault, keys);
  if (!items) return std::unexpected(items.error());
  for (auto& variable : project->variables) {
    List<VariableValue> kept;
    kept.reserve(variable.values.size());
    for (auto& value : variable.values) {
      const auto* ref = std::get_if<RefSource>(&value.value);
      if (ref == nullptr) {
        kept.push_back(std::move(value));
        continue;
      }
      auto reading = resolve::read_reference(*items, *ref);
      if (!reading) return std::unexpected(reading.error());
      // Dropping values never drops the variable: one whose references all fail stays, with an
      // empty list.
      if (reading->status != resolve::RefStatus::value) continue;
      kept.push_back(VariableValue{std::move(value.stage), LiteralSource{std::move(reading->text)}});
    }
    variable.values = std::move(kept);
  }
  return true;
}

}  // namespace vault_core::project
