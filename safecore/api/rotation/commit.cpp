/*
 * Prepares the files a key rotation commits with, then switches to the new keys by a single
 * rename. The first function leaves the live account file alone; the second replaces it after
 * comparing it with the text the rotation was planned from. The caller locks all sessions between
 * the two, and runs the resume when either fails.
 */
#include "safecore/api/rotation/commit.hpp"

#include "base/atomic_file.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

std::expected<void, FfiError> write_staged_account_and_journal(const fs::path& data_dir,
                                                               const crypto_core::AccountKeySet& new_account,
                                                               std::span<const std::string> vault_folders,
                                                               std::span<const std::string> deleted_folders) {
  // Atomically too: the commit renames this file over "account.json", so a
  // part-written one must never be there to rename.
  const fs::path staged_account = data_dir / api::rekey::staged_account_file_name;
  if (auto written = write_json_file(staged_account, new_account, base::json::Layout::pretty); !written)
    return std::unexpected(std::move(written.error()));
  auto journal = api::rekey::encode_rekey_journal(vault_folders, deleted_folders);
  if (!journal) return std::unexpected(std::move(journal.error()));
  // Written last, so the journal never appears before the staged account file it goes with is
  // complete.
  if (auto written = write_file_atomic(data_dir / api::rekey::journal_file_name, *journal); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

std::expected<void, FfiError> commit_staged_account(const fs::path& data_dir, std::string_view planned_account_text) {
  // Held until the function returns, so the comparison below still holds at the rename for every
  // writer that takes this lock.
  auto lock = account_store::AccountFileLock::acquire(data_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  const fs::path account = data_dir / account_store::account_file_name;
  auto current = read_file(account);
  if (!current) return std::unexpected(FfiError::from_io_error(std::move(current.error())));
  // Compares the whole text, so even a change of layout alone refuses the commit.
  if (*current != planned_account_text)
    return std::unexpected(FfiError::Unavailable{std::string(account_changed_text)});
  if (auto renamed = rename_path(data_dir / api::rekey::staged_account_file_name, account); !renamed)
    return std::unexpected(FfiError::from_io_error(std::move(renamed.error())));
  // The swaps that follow must never outlive the commit in a crash.
  (void)base::sync_directory(data_dir);
  // Success even when the directory sync failed: the rename has taken effect, and an error would
  // report an uncommitted rotation.
  return {};
}

}  // namespace safecore::api::rotation
