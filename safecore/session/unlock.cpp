#include "safecore/session/unlock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/lock.hpp"
#include "vault_core/project/operations.hpp"

namespace safecore::session {

namespace {

vault_core::VaultResult<std::uint32_t> repair(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys) {
  return manager.repair_item_signatures(keys);
}

vault_core::VaultResult<void> rebuild(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys) {
  auto rebuilt = manager.rebuild_manifest(keys);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  return {};
}

vault_core::VaultResult<std::uint32_t> inline_refs(const VaultUpkeep::Manager& manager, const VaultUpkeep::Keys& keys) {
  return vault_core::project::inline_project_refs(manager, keys);
}

constexpr VaultUpkeep default_upkeep{repair, rebuild, inline_refs};

void log_vault(std::string_view vault_id, std::string_view what) {
  base::log_line(fmt::format("[Orbalen] {}: {}", vault_id, what));
}

void repair_signatures(const VaultUpkeep& upkeep, const account_store::OpenedVault& vault) {
  if (upkeep.repair_signatures == nullptr) return;
  auto repaired = upkeep.repair_signatures(vault.manager, vault.keys);
  if (!repaired) {
    log_vault(vault.vault_id, "signature repair failed: " + repaired.error().describe());
    return;
  }
  if (*repaired == 0) return;
  log_vault(vault.vault_id, fmt::format("repaired {} stale item signature(s)", *repaired));
  if (upkeep.rebuild_manifest == nullptr) return;
  if (auto rebuilt = upkeep.rebuild_manifest(vault.manager, vault.keys); !rebuilt)
    log_vault(vault.vault_id, "rebuild after repair failed: " + rebuilt.error().describe());
}

void inline_project_refs(const VaultUpkeep& upkeep, const account_store::OpenedVault& vault) {
  if (upkeep.inline_project_refs == nullptr) return;
  auto changed = upkeep.inline_project_refs(vault.manager, vault.keys);
  if (!changed) {
    log_vault(vault.vault_id, "inlining project refs failed: " + changed.error().describe());
    return;
  }
  if (*changed > 0) log_vault(vault.vault_id, fmt::format("inlined variable refs in {} project(s)", *changed));
}

// What later subsystems do last in every successful unlock (the AI inbox
// carries out requests queued while locked). Its outcome is not examined.
struct AfterUnlockStep {
  std::string_view what;
  void (*run)(CoreState& state);  // nullptr: not in this build
};

constexpr AfterUnlockStep after_unlock_steps[] = {
    {"process the AI inbox", nullptr},
};

}  // namespace

const VaultUpkeep& default_vault_upkeep() noexcept { return default_upkeep; }

CoreResult<void> open_vaults_after_unlock(CoreState& state, account_store::UnlockedAccount unlocked,
                                          std::string preferred_vault_id, const VaultUpkeep& upkeep) {
  if (auto installed = state.set_account(std::move(unlocked.account)); !installed)
    return std::unexpected(std::move(installed.error()));

  std::vector<std::string> opened_ids;
  for (auto& vault : unlocked.vaults) {
    repair_signatures(upkeep, vault);
    inline_project_refs(upkeep, vault);
    opened_ids.push_back(vault.vault_id);
    auto inserted =
        state.insert_session(std::move(vault.vault_id), Session{std::move(vault.manager), std::move(vault.keys)});
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }
  if (opened_ids.empty()) return std::unexpected(FfiError::Internal{"no vault opened"});

  const bool preferred_opened = std::find(opened_ids.begin(), opened_ids.end(), preferred_vault_id) != opened_ids.end();
  std::string active = preferred_opened ? std::move(preferred_vault_id) : std::move(opened_ids.front());
  if (auto set = state.set_active_vault_id(std::move(active)); !set) return std::unexpected(std::move(set.error()));

  for (const AfterUnlockStep& step : after_unlock_steps)
    if (step.run != nullptr) step.run(state);
  return {};
}

CoreResult<void> unlock_for_ai_grant(CoreState& state, AiAccessGrant grant, account_store::UnlockedAccount unlocked,
                                     const VaultUpkeep& upkeep) {
  auto unlocked_already = state.account_unlocked();
  if (!unlocked_already) return std::unexpected(std::move(unlocked_already.error()));
  if (*unlocked_already) {
    auto in_force = state.gate().grant_in_force();
    if (!in_force) return std::unexpected(std::move(in_force.error()));
    // The user unlocked at the keyboard: the offer (and its keys) is dropped.
    if (!*in_force) return {};
  }
  if (auto stored = state.gate().exchange_ai_grant(std::move(grant)); !stored)
    return std::unexpected(std::move(stored.error()));

  auto preferred = state.current_vault_id();
  if (!preferred) return std::unexpected(std::move(preferred.error()));
  CoreResult<void> opened;
  {
    ActingForGrant acting;
    opened = open_vaults_after_unlock(state, std::move(unlocked), std::move(*preferred), upkeep);
  }
  if (opened) return {};
  if (auto locked = lock_all(state); !locked) return std::unexpected(std::move(locked.error()));
  return opened;
}

}  // namespace safecore::session
