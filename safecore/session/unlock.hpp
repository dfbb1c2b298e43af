// The second half of every unlock (password, biometric, sync bootstrap, AI
// grant): the opened account becomes the process state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

#include "safecore/account_store/unlock.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/ai_grant.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/error.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::session {

// The upkeep each opened vault gets: before its session exists, or, when the
// state's background upkeep is on, once its first rows are served (see
// background_upkeep.hpp). A step left empty is not in this build. None of them can make an unlock fail: a
// failure is one log line.
struct VaultUpkeep {
  using Keys = crypto_core::VaultKeys;
  using Manager = vault_core::manager::VaultManager;
  // The look at the vault's item files that repair and check share.
  using Run = vault_core::manager::UpkeepRun;
  // Re-signs item files whose signature went stale; gives how many.
  vault_core::VaultResult<std::uint32_t> (*repair_signatures)(const Manager&, const Keys&, Run&) = nullptr;
  // Run after a repair that re-signed something.
  vault_core::VaultResult<void> (*rebuild_manifest)(const Manager&, const Keys&) = nullptr;
  // Rewrites project variable references into their inline form; gives how many projects.
  vault_core::VaultResult<std::uint32_t> (*inline_project_refs)(const Manager&, const Keys&) = nullptr;
  // Brings manifest entries up to their genuine item files after a stop and
  // reports the files it refuses.
  vault_core::VaultResult<vault_core::manager::ReconcileReport> (*reconcile_manifest)(const Manager&, const Keys&,
                                                                                      Run&) = nullptr;
  // For tests: called after each file the checks behind the first rows looked at.
  Run::AfterFile after_checked_file = nullptr;
  // Removes the attachment files written before the given time that no
  // record refers to; gives how many.
  vault_core::VaultResult<std::uint32_t> (*remove_orphaned_blobs)(const Manager&, const Keys&,
                                                                  std::filesystem::file_time_type,
                                                                  const std::stop_token&) = nullptr;
};

const VaultUpkeep& default_vault_upkeep() noexcept;

// What one vault's upkeep found: its log lines and, when a file of it is
// damaged, the kind of error the registry shows; when it took back an
// import a stop cut short, how many items went (the registry shows it too).
struct VaultUpkeepOutcome {
  std::vector<std::string> lines;
  std::optional<std::string> unreadable_kind;
  std::optional<std::uint32_t> import_taken_back;
  // Whether it changed what the vault lists (re-signed, brought the
  // manifest up, migrated a project).
  bool items_changed = false;
};

// The whole upkeep of an opened vault, before its session exists (left-over
// temporaries, signature repair, manifest check, the stamp that lets the
// next unlock skip what is unchanged, then an unfinished import taken back).
// With the background upkeep on, the unlock repairs only the items a stop
// left part way and takes the import back itself, and leaves the rest for
// after the first rows.
// `blobs_written_before`: when the folder's hold began (attachment files
// written before it that nothing refers to go); none: they stay.
VaultUpkeepOutcome keep_up_vault(const VaultUpkeep& upkeep, account_store::OpenedVault& vault,
                                 std::optional<std::filesystem::file_time_type> blobs_written_before = std::nullopt);

// The look at the item files an unlock takes while its key is derived:
// none when the upkeep runs behind the first rows, since it looks again.
account_store::FileSurvey unlock_file_survey(CoreState& state);

// Installs the account, runs the upkeep (or starts it behind the first
// rows) and opens a session per vault (in
// the order given), then makes the preferred vault active when it opened,
// else the first. No vault opened: Internal "no vault opened", the account
// staying installed until the next lock.
CoreResult<void> open_vaults_after_unlock(CoreState& state, account_store::UnlockedAccount unlocked,
                                          std::string preferred_vault_id,
                                          const VaultUpkeep& upkeep = default_vault_upkeep());

// After an attempt to unlock: unlocked, what was read ahead and not taken
// goes; still locked, the data folder's lock goes and its manifests are read
// ahead for the next try.
void end_unlock_attempt(CoreState& state, const std::filesystem::path& data_dir);

// Runs `unlock`, an unlock of the data folder `data_dir`, holding that
// folder's lock: DataFolderInUse, before anything of the folder is read,
// while another process holds it. The lock stays when the account is
// unlocked afterwards and goes otherwise. A lock still at work goes first,
// whole (CoreState::hold_lock_change).
template <class Unlock>
auto unlock_holding_data_folder(CoreState& state, const std::filesystem::path& data_dir, Unlock&& unlock)
    -> std::invoke_result_t<Unlock&> {
  const auto change = state.hold_lock_change();
  if (auto held = state.data_folder_lock().hold(data_dir); !held) return std::unexpected(std::move(held.error()));
  auto result = unlock();
  end_unlock_attempt(state, data_dir);
  return result;
}
// The relay's unlock for a grant approved on the phone while the desktop is
// locked. Over an account the user unlocked, the offer is dropped and
// nothing changes. Otherwise either the vaults end up open for the grant,
// or everything is locked and the failure returned.
CoreResult<void> unlock_for_ai_grant(CoreState& state, AiAccessGrant grant, account_store::UnlockedAccount unlocked,
                                     const VaultUpkeep& upkeep = default_vault_upkeep());

}  // namespace safecore::session
