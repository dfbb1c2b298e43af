// The sibling folders of a vault-folder rebuild and the two-rename swap
// that puts the rebuilt copy in place. Renames never replace anything and
// are made durable one by one, so an interruption leaves one of the states
// the unlock-time recovery knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "safecore/ffi_error.hpp"
#include "safecore/session/session.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

struct RebuildFolders {
  std::filesystem::path vault;
  std::filesystem::path old_folder;
  std::filesystem::path new_folder;
};
RebuildFolders rebuild_folders(const std::filesystem::path& data_dir, std::string_view vault_id, std::int64_t stamp_ms);

// Vault to old, then new to vault; a failure undoes what was done and
// deletes the new folder.
std::expected<void, FfiError> swap_vault_folders(const RebuildFolders& folders);

// Deletes every old folder of the vault that an interrupted swap left
// beside it; failures are ignored.
void drop_old_folders(const std::filesystem::path& vault_folder);

// Puts the old folder back and reopens the vault with `kept`; a rename that
// fails is logged with the old folder's path and leaves the vault closed.
void roll_back_rebuild(session::CoreState& state, std::string_view vault_id, const RebuildFolders& folders,
                       session::Session kept);

}  // namespace safecore::api::shared_vault
