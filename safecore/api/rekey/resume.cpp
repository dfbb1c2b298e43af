#include "safecore/api/rekey/resume.hpp"

#include <string>
#include <system_error>

#include "base/log.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/files.hpp"
#include "safecore/vaults/names.hpp"

namespace safecore::api::rekey {

namespace fs = std::filesystem;

namespace {

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void remove_file(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

void log_recovery(std::string_view text) { base::log_line("[Orbalen] rekey recovery: " + std::string(text)); }

// A pair the resume may act on: one vault folder name, the same on both sides.
bool is_plain_swap(const RekeySwap& swap) {
  return swap.live == swap.staged && vaults::check_vault_folder_name(swap.live).has_value();
}

enum class SwapOutcome { done, blocked };

SwapOutcome swap_in(const fs::path& live, const fs::path& staged) {
  if (!entry_exists(staged)) return SwapOutcome::done;  // swapped by an earlier resume
  remove_tree(live);
  std::error_code error;
  fs::rename(staged, live, error);
  if (!error) return SwapOutcome::done;
  log_recovery(staged.string() + " → " + live.string() + ": " + error.message());
  return SwapOutcome::blocked;
}

// The commit happened: the staged folders carry the keys now in force.
void roll_forward(const fs::path& data_dir, const std::vector<RekeySwap>& swaps) {
  const fs::path staging = data_dir / staging_dir_name;
  bool every_swap_done = true;
  for (const RekeySwap& swap : swaps) {
    if (!is_plain_swap(swap)) {
      log_recovery("skipped swap \"" + swap.live + "\" → \"" + swap.staged +
                   "\": not one vault folder of the data directory and its staged copy");
      every_swap_done = false;
      continue;
    }
    if (swap_in(data_dir / swap.live, staging / swap.staged) == SwapOutcome::blocked) return;
  }
  // A skipped pair may still have its staged copy: keep everything for a look.
  if (!every_swap_done) return;
  remove_tree(staging);
  remove_file(data_dir / journal_file_name);
}

}  // namespace

void resume_interrupted_rekey(const fs::path& data_dir) {
  const fs::path journal = data_dir / journal_file_name;
  const fs::path staged_account = data_dir / staged_account_file_name;
  const fs::path staging = data_dir / staging_dir_name;

  auto text = read_file(journal);
  if (!text && text.error().kind == IoError::Kind::NotFound) {
    remove_tree(staging);
    remove_file(staged_account);
    return;
  }
  if (entry_exists(staged_account)) {  // not committed: the old keys stay
    remove_file(staged_account);
    remove_tree(staging);
    remove_file(journal);
    return;
  }
  if (!text) {
    log_recovery("journal unreadable, staged folders kept: " + text.error().display());
    return;
  }
  auto swaps = decode_rekey_journal(*text);
  if (!swaps) {
    log_recovery("journal malformed, staged folders kept: " + swaps.error());
    return;
  }
  roll_forward(data_dir, *swaps);
}

}  // namespace safecore::api::rekey
