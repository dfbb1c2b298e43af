/*
 * Treats the data directory itself as the registry: a vault is a folder with an acceptable name
 * and a key slot, and its display name and creation time come from its meta file. Listing walks
 * the directory, describes each such folder and sorts by creation time, writing a missing meta
 * file on the way. Creating, renaming and selecting first check the id, then resolve it to a
 * folder, and touch disk or session state after those checks. Most work is done by overloads
 * taking a CoreState, which the bridge's functions call with the process's own.
 */
#include "safecore/api/vaults/registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/io_error.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/fatal.hpp"
#include "safecore/utf8.hpp"
#include "safecore/vaults/meta.hpp"
#include "safecore/vaults/names.hpp"
#include "vault_core/time/now.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::api::vaults {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view default_display_name = "默认保险库";
constexpr std::string_view manifest_file_name = "manifest.enc";

// Looks at the entry itself without following a link, so a dangling link counts as existing. An
// error of another kind than a missing entry also reads as false.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  (void)fs::symlink_status(path, error);
  return !error;
}

// The default vault gets a readable label; another folder shows its own name, so "work" is listed
// as "work".
std::string fallback_name(std::string_view folder_name) {
  return folder_name == safecore::vaults::default_vault_id ? std::string(default_display_name)
                                                           : std::string(folder_name);
}

// The folder's birth time in Unix milliseconds; 0 when the file system
// keeps none or it lies before 1970.
std::int64_t creation_time_ms(const fs::path& folder) {
  struct statx info {};
  // statx can succeed on a file system that records no birth time, so the returned mask has to be
  // checked too; without that the time field would be read although it was not filled in.
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) return 0;
  if (info.stx_btime.tv_sec < 0) return 0;
  // Whole milliseconds, the rest cut off: 1700000000 s and 250999999 ns give 1700000000250.
  return info.stx_btime.tv_sec * 1000 + info.stx_btime.tv_nsec / 1'000'000;
}

// The tests run from cheap to costly and each guards the next: the name must be valid UTF-8 before
// it is checked as a vault name, since it becomes the id string of the VaultRef. A folder without
// a key slot is left out without an error.
bool is_live_vault_folder(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_directory(error)) return false;
  const std::string name = entry.path().filename().string();
  return is_valid_utf8(name) && safecore::vaults::is_live_vault_name(name) && account_store::has_key_slot(entry.path());
}

// Builds one listing entry from the folder and from what the session state remembers of the last
// unlock. It can write to disk: when no meta is read, the fallback name and birth time are stored
// so that later listings find them. The result of that write is ignored, because the entry is
// complete without it and a folder that cannot be written should still be listed.
VaultRef describe(const fs::path& folder, const std::optional<account_store::VaultFolder>& primary,
                  session::CoreState& state) {
  const std::string name = folder.filename().string();
  VaultRef ref;
  ref.id = name;
  ref.initialized = entry_exists(folder / manifest_file_name);
  if (auto meta = safecore::vaults::read_vault_meta(folder)) {
    ref.name = std::move(meta->display_name);
    ref.created_at = meta->created_at;
  } else {
    ref.name = fallback_name(name);
    ref.created_at = creation_time_ms(folder);
    (void)safecore::vaults::write_vault_meta(folder, safecore::vaults::VaultMeta{name, ref.name, ref.created_at});
  }
  ref.shared = entry_exists(folder / account_store::shared_vault_marker);
  ref.primary = primary && primary->name == name;
  // A vault the last unlock had to leave out is listed with the kind of error
  // that stopped it.
  if (auto kind = state.unreadable_kind(name)) ref.unreadable = std::move(*kind);
  // And one where it took back an import a stop had cut short, with how many items went.
  if (auto taken = state.import_taken_back(name)) ref.import_taken_back = *taken;
  return ref;
}

FfiError listing_error(const std::error_code& error, const fs::path& data_dir) {
  return FfiError::from_io_error(base::IoError::from_error_code(error, "list " + data_dir.string()));
}

// Trims before testing for emptiness, so "  Work " becomes "Work" and a name of blanks alone is
// refused as InvalidInput.
std::expected<std::string, FfiError> trimmed_display_name(std::string_view display_name) {
  const std::string_view trimmed = vault_core::trim_white_space(display_name);
  if (trimmed.empty()) return std::unexpected(FfiError::InvalidInput{"display_name is empty"});
  return std::string(trimmed);
}

// The folder of an existing vault id, after the id rule.
std::expected<fs::path, FfiError> existing_folder(std::string_view vault_id) {
  // The id becomes part of a path, so it is validated before vault_dir sees it. A malformed id
  // therefore gives the validation error, and a well-formed one without a folder gives NotFound.
  if (auto valid = safecore::vaults::validate_vault_id(vault_id); !valid) return std::unexpected(valid.error());
  auto folder = vault_dir(vault_id);
  if (!folder) return folder;
  if (!entry_exists(*folder)) return std::unexpected(FfiError::NotFound{});
  return folder;
}

}  // namespace

std::expected<std::vector<VaultRef>, FfiError> list_vaults() { return list_vaults(session::core_state()); }

std::expected<std::vector<VaultRef>, FfiError> list_vaults(session::CoreState& state) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  // Before the first vault is made there may be no data directory; that is an empty registry and
  // not a failure.
  if (!entry_exists(*data)) return std::vector<VaultRef>{};
  const auto primary = account_store::primary_vault_folder(*data);

  std::vector<VaultRef> refs;
  std::error_code error;
  fs::directory_iterator it(*data, error);
  if (error) return std::unexpected(listing_error(error, *data));
  // Uses the increment that reports through error instead of throwing. A failed increment turns
  // the iterator into the end iterator, which leaves the loop at once, so the check after the loop
  // is needed to keep a cut-short listing from passing as a complete one.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(listing_error(error, *data));
    if (is_live_vault_folder(*it)) refs.push_back(describe(it->path(), primary, state));
  }
  if (error) return std::unexpected(listing_error(error, *data));
  // Stable, so vaults with equal times keep the directory's order. A folder whose birth time is
  // unknown has 0 and comes before the dated ones: times 5, 0, 5 become 0, 5, 5.
  std::stable_sort(refs.begin(), refs.end(),
                   [](const VaultRef& a, const VaultRef& b) { return a.created_at < b.created_at; });
  return refs;
}

// Id, name and absence of the folder are settled before create_vault runs, so a refused request
// leaves nothing on disk. The meta file comes last because it lives in the folder that
// create_vault makes.
CoreResult<VaultRef> create_named_vault(session::CoreState& state, std::string vault_id, std::string display_name,
                                        const base::SecretString& password, const crypto_core::KdfCost& cost) {
  if (auto valid = safecore::vaults::validate_vault_id(vault_id); !valid) return std::unexpected(valid.error());
  auto name = trimmed_display_name(display_name);
  if (!name) return std::unexpected(std::move(name.error()));
  auto folder = vault_dir(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (entry_exists(*folder)) return std::unexpected(FfiError::AlreadyExists{});

  if (auto created = vault::create_vault(state, password, vault_id, cost); !created)
    return std::unexpected(std::move(created.error()));
  const std::int64_t now = vault_core::time::now_ms();
  if (auto written = safecore::vaults::write_vault_meta(*folder, safecore::vaults::VaultMeta{vault_id, *name, now});
      !written)
    return std::unexpected(std::move(written.error()));
  // Assembled from the values just written, without a new listing; whether the manifest is there
  // is read back from disk.
  return VaultRef{vault_id, std::move(*name), now, entry_exists(*folder / manifest_file_name), false, false, {}, {}};
}

std::expected<void, FfiError> rename_vault(std::string vault_id, std::string display_name) {
  if (auto valid = safecore::vaults::validate_vault_id(vault_id); !valid) return std::unexpected(valid.error());
  auto name = trimmed_display_name(display_name);
  if (!name) return std::unexpected(std::move(name.error()));
  auto folder = existing_folder(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const auto meta = safecore::vaults::read_vault_meta(*folder);
  // Carries the stored creation time over, since the listing is ordered by it and a rename should
  // not move the vault.
  const std::int64_t created_at = meta ? meta->created_at : vault_core::time::now_ms();
  if (auto written = safecore::vaults::write_vault_meta(
          *folder, safecore::vaults::VaultMeta{vault_id, std::move(*name), created_at});
      !written)
    return std::unexpected(std::move(written.error()));
  return {};
}

// Requires the folder to exist before the state changes, so an unknown id leaves the previous
// selection in place. The id is moved away in the second step, after the lookup has finished with
// it.
CoreResult<void> set_active_vault(session::CoreState& state, std::string vault_id) {
  auto folder = existing_folder(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (auto set = state.set_active_vault_id(std::move(vault_id)); !set) return std::unexpected(std::move(set.error()));
  return {};
}

// Two digits per byte with leading zeros keep the length at eight: bytes 0A FF 03 B1 give
// "0AFF03B1".
std::string account_fingerprint_of(const crypto_core::AccountKeySet& account) {
  return fmt::format("{:02X}{:02X}{:02X}{:02X}", account.account_id[0], account.account_id[1], account.account_id[2],
                     account.account_id[3]);
}

// ---- The bridge's functions.

std::expected<VaultRef, FfiError> create_named_vault(std::string vault_id, std::string display_name,
                                                     base::SecretString password) {
  // The key derivation cost is not exposed over the bridge; leaving it out selects the default
  // declared in the header.
  return ffi_result(create_named_vault(session::core_state(), std::move(vault_id), std::move(display_name), password));
}

std::expected<void, FfiError> set_active_vault(std::string vault_id) {
  return ffi_result(set_active_vault(session::core_state(), std::move(vault_id)));
}

// The random source failing leaves no id to give: an internal fault.
std::string new_vault_id() {
  auto id = make_vault_id();
  // The return below dereferences the id without another check, so it relies on fatal_error not
  // coming back.
  if (!id) fatal_error(id.error().display());
  return std::move(*id);
}

// No data directory and an account that does not load both give an empty optional; the caller
// cannot tell the reasons apart.
std::optional<std::string> account_fingerprint() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  auto account = account_store::load_account(*data);
  if (!account) return std::nullopt;
  return account_fingerprint_of(*account);
}

}  // namespace safecore::api::vaults

namespace safecore::api::vault {

// Goes through the full listing, so it also writes missing meta files. A listing that fails reads
// as false, the same as an empty one.
bool any_vault_exists() {
  auto listed = vaults::list_vaults();
  return listed && !listed->empty();
}

}  // namespace safecore::api::vault
