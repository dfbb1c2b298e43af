// The key rotation: settle an earlier one, bring every synced vault up to
// date, then prepare (plan, make the new keys) and apply (stage everything
// beside the live files, commit with one rename, swap the staged folders
// in, unlock with the new password).
#include <system_error>
#include <utility>

#include "base/json/writer.hpp"
#include "generated/safecore/api/rekey/functions.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/rotation/apply.hpp"
#include "safecore/api/rotation/prepare.hpp"
#include "safecore/api/rotation/sync_first.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"

namespace safecore::api::rekey {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view unfinished_rotation_text =
    "an earlier key rotation could not be finished (see the log); unlock to retry it, then rotate again";

bool holds(const fs::path& folder, std::string_view name) {
  std::error_code error;
  return fs::exists(fs::symlink_status(folder / name, error)) && !error;
}

// One rotation in the process at a time, however it ends.
class RotationSlot {
 public:
  explicit RotationSlot(session::CoreState& state) : state_(state), held_(state.begin_rotation()) {}
  RotationSlot(const RotationSlot&) = delete;
  RotationSlot& operator=(const RotationSlot&) = delete;
  ~RotationSlot() {
    if (held_) state_.end_rotation();
  }
  bool held() const noexcept { return held_; }

 private:
  session::CoreState& state_;
  bool held_;
};

}  // namespace

CoreResult<RotateKeysResult> change_master_password_and_rotate_keys(session::CoreState& state,
                                                                    const base::SecretString& current_password,
                                                                    const base::SecretString& next_password,
                                                                    const crypto_core::KdfCost& cost,
                                                                    const session::VaultUpkeep& upkeep) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  RotationSlot slot(state);
  if (!slot.held()) return std::unexpected(FfiError::Unavailable{std::string(session::rotation_in_progress_text)});

  resume_interrupted_rekey(*data);
  // That rotation's staged folders may be the only copies of its vaults.
  if (holds(*data, journal_file_name))
    return std::unexpected(FfiError::Unavailable{std::string(unfinished_rotation_text)});
  auto synced = rotation::sync_vaults_first(state, *data);
  if (!synced) return std::unexpected(std::move(synced.error()));
  auto prepared = rotation::prepare_rotation(*data, current_password, next_password, cost);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  prepared->synced_vaults = std::move(*synced);
  auto applied = rotation::apply_rotation(state, *data, *prepared, upkeep);
  // The folders under the old keys leave the trash now rather than at the
  // next unlock: a rotation is often made because the old password leaked.
  state.trash_remover().empty_soon(*data);
  return applied;
}

std::vector<std::string> list_synced_vaults(const fs::path& data_dir) {
  std::vector<std::string> ids;
  auto folders = account_store::list_vault_folders(data_dir);
  if (!folders) return ids;
  for (const auto& folder : *folders)
    if (holds(folder.path, api::sync::sync_config_file_name)) ids.push_back(folder.name);
  return ids;
}

std::expected<void, FfiError> write_publish_marker(const fs::path& vault_folder, std::int64_t rekeyed_at,
                                                   std::optional<std::int64_t> remote_rekeyed_at_before) {
  std::string text;
  {
    base::json::Writer writer(text, base::json::Layout::compact);
    writer.begin_object();
    writer.key("rekeyed_at");
    writer.integer(rekeyed_at);
    writer.key("remote_rekeyed_at_before");
    if (remote_rekeyed_at_before)
      writer.integer(*remote_rekeyed_at_before);
    else
      writer.null();
    writer.end_object();
  }
  if (auto written = write_file_atomic(vault_folder / publish_marker_file_name, text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

// ---- The bridge's function. The passwords are wiped when their texts are dropped.

std::expected<RotateKeysResult, FfiError> change_master_password_and_rotate_keys(base::SecretString current_password,
                                                                                 base::SecretString next_password) {
  return ffi_result(change_master_password_and_rotate_keys(session::core_state(), current_password, next_password));
}

}  // namespace safecore::api::rekey
