/*
 * Empties a data directory by renaming known files and plain-named folders into a freshly made
 * folder inside it, so nothing is copied or deleted here. Control runs from locking, through a
 * check that the directory can be read, to creating the target folder and three rounds of moves:
 * rotation files, account files, then folders found by listing. Each helper hands its first
 * failure straight up, and the rounds after it do not run. No step is undone, so the order of the
 * rounds decides what a stopped reset leaves behind.
 */
#include "safecore/reset/local_data_reset.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/io_error.hpp"
#include "base/io_fault.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/utf8.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::reset {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view program_folder_name = "bin";

std::unexpected<FfiError> io_failure(const std::error_code& error, std::string_view what) {
  return std::unexpected(FfiError::from_io_error(base::IoError::from_error_code(error, what)));
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as
// present and gets moved.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

// A folder of its own: two resets within one millisecond take the next
// free millisecond rather than sharing a folder.
std::expected<fs::path, FfiError> make_reset_folder(const fs::path& data_dir) {
  // create_directory reports an existing folder as false without an error, and only that case goes
  // round again. If .reset.1700000000000 is taken, the next try is .reset.1700000000001. A real
  // error ends the loop at once.
  for (std::int64_t at = vault_core::time::now_ms();; ++at) {
    fs::path folder = data_dir / (std::string(reset_folder_prefix) + std::to_string(at));
    std::error_code error;
    bool created = false;
    // An injected fault skips the creation and then takes the same return path as a real failure.
    if (base::io_fault::should_fail())
      error = base::io_fault::injected_error();
    else
      created = fs::create_directory(folder, error);
    if (created) return folder;
    if (error) return io_failure(error, "create folder " + folder.string());
  }
}

// The entry keeps its own name, so account.json ends up as .reset.1700000000000/account.json.
std::expected<void, FfiError> move_into(const fs::path& reset_folder, const fs::path& entry) {
  if (auto renamed = rename_path(entry, reset_folder / entry.filename()); !renamed)
    return std::unexpected(FfiError::from_io_error(std::move(renamed.error())));
  return {};
}

template <std::size_t N>
std::expected<void, FfiError> move_named(const fs::path& data_dir, const fs::path& reset_folder,
                                         const std::array<std::string_view, N>& names) {
  // The array order is the order of the moves, and the first failure leaves the later names where
  // they are. Names that are absent are skipped, since a directory seldom holds every one of them.
  for (std::string_view name : names) {
    const fs::path entry = data_dir / name;
    if (!entry_exists(entry)) continue;
    if (auto moved = move_into(reset_folder, entry); !moved) return moved;
  }
  return {};
}

// The folder "bin" stays in place even though its name would otherwise qualify.
bool is_plain_folder_name(const std::string& name) {
  return is_valid_utf8(name) && name != program_folder_name && vaults::is_live_vault_name(name);
}

// Collected before anything moves, so the listing never sees its own changes.
std::expected<std::vector<fs::path>, FfiError> plain_folders(const fs::path& data_dir) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator it(data_dir, error);
  if (error) return io_failure(error, "list " + data_dir.string());
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return io_failure(error, "list " + data_dir.string());
    const bool is_directory = it->is_directory(error);
    if (error) return io_failure(error, "read " + it->path().string());
    if (is_directory && is_plain_folder_name(it->path().filename().string())) folders.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it can run. Without this check a listing cut short would pass for a complete one.
  if (error) return io_failure(error, "list " + data_dir.string());
  return folders;
}

}  // namespace

CoreResult<void> reset_local_data(session::CoreState& state) {
  (void)session::lock_all(state);
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  std::error_code error;
  (void)fs::status(*data, error);
  if (error) return {};

  // The folder is made before anything is known to need moving, so a reset with nothing to move
  // still leaves an empty one.
  auto reset_folder = make_reset_folder(*data);
  if (!reset_folder) return std::unexpected(std::move(reset_folder.error()));
  if (auto moved = move_named(*data, *reset_folder, rotation_file_names); !moved) return std::unexpected(moved.error());
  if (auto moved = move_named(*data, *reset_folder, account_file_names); !moved) return std::unexpected(moved.error());
  auto folders = plain_folders(*data);
  if (!folders) return std::unexpected(std::move(folders.error()));
  for (const auto& folder : *folders)
    if (auto moved = move_into(*reset_folder, folder); !moved) return std::unexpected(moved.error());
  return {};
}

}  // namespace safecore::reset
