#include "safecore/api/rekey/resume.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "base/log.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/files.hpp"
#include "safecore/trash/folder_trash.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "safecore/vaults/names.hpp"

namespace safecore::api::rekey {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error;
}

void log_recovery(std::string_view text) { base::log_line("[Orbalen] rekey recovery: " + std::string(text)); }

// A pair the resume may act on: one vault folder name, the same on both sides.
bool is_plain_swap(const RekeySwap& swap) {
  return swap.live == swap.staged && vaults::check_vault_folder_name(swap.live).has_value();
}

enum class StepOutcome { done, blocked };

// The replaced folder leaves with one rename into the trash (its removal
// takes minutes on some disks); only when that fails is it removed here.
StepOutcome swap_in(const fs::path& data_dir, const fs::path& live, const fs::path& staged) {
  if (!entry_exists(staged)) return StepOutcome::done;  // swapped by an earlier resume
  if (!trash::move_to_trash(data_dir, live)) (void)remove_tree(live);
  auto renamed = rename_path(staged, live);
  if (renamed) return StepOutcome::done;
  log_recovery(staged.string() + " → " + live.string() + ": " + renamed.error().describe());
  return StepOutcome::blocked;
}

// A deleted vault folder takes its re-wrapped account entry. A folder purged
// meanwhile has nothing left to open.
StepOutcome entry_in(const fs::path& deleted_folder, const fs::path& staged_entry) {
  if (!entry_exists(staged_entry) || !is_folder(deleted_folder)) return StepOutcome::done;
  const fs::path live_entry = deleted_folder / vault_deletion::account_entry_file_name;
  auto renamed = rename_path(staged_entry, live_entry);
  if (renamed) return StepOutcome::done;
  log_recovery(staged_entry.string() + " → " + live_entry.string() + ": " + renamed.error().describe());
  return StepOutcome::blocked;
}

// The commit happened: the staged folders and entries carry the keys now in
// force.
void roll_forward(const fs::path& data_dir, const RekeyJournal& journal) {
  const fs::path staging = data_dir / staging_dir_name;
  bool every_step_done = true;
  for (const std::string& folder : journal.deleted_entries) {
    if (!vault_deletion::parse_deleted_folder_name(folder)) {
      log_recovery("skipped account entry of \"" + folder + "\": not a deleted vault folder of the data directory");
      every_step_done = false;
      continue;
    }
    const fs::path staged_entry = staging / folder / vault_deletion::account_entry_file_name;
    if (entry_in(data_dir / folder, staged_entry) == StepOutcome::blocked) return;
  }
  for (const RekeySwap& swap : journal.swaps) {
    if (!is_plain_swap(swap)) {
      log_recovery("skipped swap \"" + swap.live + "\" → \"" + swap.staged +
                   "\": not one vault folder of the data directory and its staged copy");
      every_step_done = false;
      continue;
    }
    if (swap_in(data_dir, data_dir / swap.live, staging / swap.staged) == StepOutcome::blocked) return;
  }
  // A skipped step may still have its staged copy: keep everything for a look.
  if (!every_step_done) return;
  (void)remove_tree(staging);
  (void)remove_path(data_dir / journal_file_name);
}

// Not committed: back to the old keys. The journal goes first: a journal
// without the staged account file reads as committed, so the staged file
// may only go once the journal is gone.
void roll_back(const fs::path& data_dir) {
  const fs::path journal = data_dir / journal_file_name;
  if (!remove_path(journal) && entry_exists(journal)) return;  // the next resume rolls back again
  (void)remove_path(data_dir / staged_account_file_name);
  (void)remove_tree(data_dir / staging_dir_name);
}

// Resumes run from several threads (every unlock, the rotation itself) and
// must never interleave: a second roll forward could remove a live folder
// the first has just swapped in. The account file lock serialises them with
// each other and with the rotation's commit. Without the lock (it cannot be
// taken in a folder we may not write) the resume still goes ahead.
std::optional<account_store::AccountFileLock> hold_account_files(const fs::path& data_dir) {
  auto lock = account_store::AccountFileLock::acquire(data_dir);
  if (!lock) return std::nullopt;
  return std::optional<account_store::AccountFileLock>(std::move(*lock));
}

}  // namespace

void resume_interrupted_rekey(const fs::path& data_dir) {
  const fs::path journal = data_dir / journal_file_name;
  const fs::path staged_account = data_dir / staged_account_file_name;
  const fs::path staging = data_dir / staging_dir_name;
  if (!entry_exists(journal) && !entry_exists(staged_account) && !entry_exists(staging)) return;
  const auto held = hold_account_files(data_dir);

  auto text = read_file(journal);
  if (!text && text.error().kind == base::IoError::Kind::NotFound) {
    (void)remove_tree(staging);
    (void)remove_path(staged_account);
    return;
  }
  if (entry_exists(staged_account)) {
    roll_back(data_dir);
    return;
  }
  if (!text) {
    log_recovery("journal unreadable, staged folders kept: " + text.error().describe());
    return;
  }
  auto read = read_rekey_journal(*text);
  if (!read) {
    log_recovery("journal malformed, staged folders kept: " + read.error());
    return;
  }
  roll_forward(data_dir, *read);
}

}  // namespace safecore::api::rekey
