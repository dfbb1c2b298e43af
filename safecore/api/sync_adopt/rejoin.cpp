/*
 * Joins the same vault again from its sync storage into a fresh data folder and copies back the
 * local items that differ from the last synced manifest. plan_rejoin and check_joinable do the
 * reading and refusing before anything moves. For a "lan_share" vault, LanFolders then takes the
 * share and the server state out of the way, since the join itself reads from that share. After
 * DataFolderSwap has begun, failures go through one lambda that undoes the steps in reverse: LAN
 * folders out of the fresh folder, old data folder back, LAN folders to their old places. The
 * closing sync round cannot fail the rejoin.
 */
#include "safecore/api/sync_adopt/rejoin.hpp"

#include <utility>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "generated/safecore/api/rekey/functions.hpp"
#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/api/sync_adopt/data_swap.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::api::rekey {

namespace fs = std::filesystem;
using sync_adopt::DataFolderSwap;

namespace rejoin_detail {

// Returns the bare unexpected, which converts to a CoreResult of whatever value type the caller
// has.
std::unexpected<CoreFailure> io_failure(base::IoError error) {
  return std::unexpected(CoreFailure(FfiError::from_io_error(std::move(error))));
}

// Used both after success and while undoing a failure, so a server that will not start is only
// logged and never changes the outcome. Does nothing when no server ran before.
void resume_lan_server(session::CoreState& state, bool was_running, const std::string& vault_id,
                       const sync::LanServerOptions& options) {
  if (!was_running) return;
  auto started = sync::start_lan_sync_server(state, std::nullopt, vault_id, options);
  if (!started) {
    base::log_line("[Orbalen] lan server resume after rejoin failed: " + sync_adopt::diagnostic(started.error()));
    return;
  }
  // The restarted server pairs no one until the user opens a window again.
  (void)sync::close_lan_pairing_now();
}

// The share folder and the LAN server's state of a "lan_share" vault, which
// are the peers' sync storage: moved aside before the swap, into the fetched
// vault after the join, and back where they were whenever the rejoin fails.
class LanFolders {
 public:
  LanFolders(session::CoreState& state, const sync::LanServerOptions& options, std::string vault_id, fs::path share,
             fs::path server, const RejoinBackups& backups)
      : state_(state),
        options_(options),
        vault_id_(std::move(vault_id)),
        share_(std::move(share)),
        server_(std::move(server)),
        share_backup_(backups.share),
        server_backup_(backups.server) {}

  // Steps before the swap; on failure what moved is back and a server that
  // ran runs again.
  CoreResult<void> move_aside() {
    // The server is stopped before its folders are renamed, and whether it ran is remembered so
    // that each way out can start it again.
    was_running_ = lan_sync::server::stop_running_server();
    if (auto moved = rename_path(share_, share_backup_); !moved) {
      resume_lan_server(state_, was_running_, vault_id_, options_);
      return io_failure(std::move(moved.error()));
    }
    // The state folder is optional, unlike the share, whose failed move ends the rejoin.
    if (sync::metadata_readable(server_)) {
      if (auto moved = rename_path(server_, server_backup_); !moved) {
        (void)rename_path(share_backup_, share_);
        // Only after the share is back in place, because the server is started for the old vault
        // again.
        resume_lan_server(state_, was_running_, vault_id_, options_);
        return io_failure(std::move(moved.error()));
      }
    }
    return {};
  }

  const fs::path& share_backup() const noexcept { return share_backup_; }

  // Needs the fetched vault's folder, so it runs after the join. If the second move fails the
  // share stays in the fresh folder, and the caller's rollback fetches it with leave_fresh_folder.
  CoreResult<void> move_into(const fs::path& fetched_folder) {
    // Both targets are set before the first rename, so leave_fresh_folder knows where to look
    // after a move that stopped halfway.
    new_share_ = fetched_folder / sync::lan_share_folder_name;
    new_server_ = fetched_folder / sync::lan_state_folder_name;
    if (auto moved = rename_path(share_backup_, new_share_); !moved) return io_failure(std::move(moved.error()));
    if (sync::metadata_readable(server_backup_))
      if (auto moved = rename_path(server_backup_, new_server_); !moved) return io_failure(std::move(moved.error()));
    return {};
  }

  // Before a rollback deletes the fresh data folder.
  void leave_fresh_folder() {
    // An empty path means move_into never ran, and a path that does not exist means its move did
    // not happen. In both cases the backup is still where restore expects it.
    if (!new_share_.empty() && sync::metadata_readable(new_share_)) (void)rename_path(new_share_, share_backup_);
    if (!new_server_.empty() && sync::metadata_readable(new_server_)) (void)rename_path(new_server_, server_backup_);
  }

  // restore_lan_folders: the backups back in place, the server resumed.
  void restore() {
    (void)rename_path(share_backup_, share_);
    // The state folder lives inside the old vault's folder, so after a swap this works only once
    // the old data folder is back.
    if (sync::metadata_readable(server_backup_)) (void)rename_path(server_backup_, server_);
    resume_lan_server(state_, was_running_, vault_id_, options_);
  }

  // For the way out on success: the server starts for the fetched vault, whose local id may differ
  // from the old one.
  void resume_for(const std::string& vault_id) { resume_lan_server(state_, was_running_, vault_id, options_); }

 private:
  session::CoreState& state_;
  // A reference, so the caller's options have to outlive this object.
  const sync::LanServerOptions& options_;
  std::string vault_id_;
  fs::path share_;
  fs::path server_;
  fs::path share_backup_;
  fs::path server_backup_;
  // Empty until move_into runs, and so is new_server_.
  fs::path new_share_;
  fs::path new_server_;
  bool was_running_ = false;
};

// The fetched vault's own configuration names its new share folder.
CoreResult<void> point_share_config(const fs::path& fetched_folder) {
  // The join ran with folder_path set to the share's backup, a place that move_into has since
  // emptied. Without this rewrite the next sync would look for the share there.
  const fs::path path = fetched_folder / sync::sync_config_file_name;
  auto config = sync::read_sync_config(path);
  if (!config) return std::unexpected(std::move(config.error()));
  // A fetched vault without a configuration has no path to correct, which counts as success.
  if (!*config) return {};
  // The path's own bytes: a lossy text would name another folder.
  (*config)->folder_path = (fetched_folder / sync::lan_share_folder_name).string();
  if (auto written = sync::write_sync_config(path, **config); !written)
    return std::unexpected(std::move(written.error()));
  return {};
}

// What the rejoin reads before anything moves.
struct RejoinPlan {
  sync::TargetVault target;
  sync::JoinRequest request;
  // Held in memory across the swap, since the folder they were read from is moved away before they
  // are written.
  std::vector<session::ExportedItem> carried;
  fs::path data;
};

// Tells a folder without a vault document, which is NotFound, from one whose document cannot be
// read, which gives the reader's own error.
CoreResult<base::Uuid> vault_uuid_of(const fs::path& folder) {
  if (!sync::metadata_readable(folder / vault_core::vault_doc_file_name)) return std::unexpected(FfiError::NotFound{});
  auto doc = vault_core::load_vault_doc(folder);
  if (!doc) return std::unexpected(FfiError::from_core_error(std::move(doc.error())));
  return doc->vault_id;
}

// A provider the join could not open is refused now, not after the swap.
CoreResult<void> check_joinable(session::CoreState& state, const sync::JoinRequest& request,
                                std::string_view vault_id) {
  if (auto refusal = sync::join_request_refusal(request)) return std::unexpected(std::move(*refusal));
  // Opened only to see that it can be; the store is dropped on return. This has to run before the
  // share is moved aside, while the request still names the original folder.
  auto store = sync::open_remote_store(state, request.config, request.secrets, vault_id);
  if (!store) return std::unexpected(std::move(store.error()));
  return {};
}

CoreResult<RejoinPlan> plan_rejoin(session::CoreState& state, const std::optional<std::string>& vault_id) {
  auto target = sync::resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  auto config = sync::read_sync_config(target->folder / sync::sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(sync::sync_not_configured());
  auto secrets = sync::load_sync_secrets(state, target->id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  // The join names its vault by the uuid in the vault document; target->id only names the local
  // folder.
  auto uuid = vault_uuid_of(target->folder);
  if (!uuid) return std::unexpected(std::move(uuid.error()));
  auto request = sync_adopt::join_request_from_config(std::move(**config), std::move(*secrets), *uuid);
  // Read from the old folder under its unlocked session, both of which are gone once the swap
  // begins.
  auto carried = read_local_manifest(state, target->id);
  if (!carried) return std::unexpected(std::move(carried.error()));
  auto vaults = vaults::list_vaults(state);
  if (!vaults) return std::unexpected(std::move(vaults.error()));
  // Without a match the request keeps no display name, and the join goes on.
  for (const auto& vault : *vaults)
    if (vault.id == target->id) request.vault_name = vault.name;
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return RejoinPlan{std::move(*target), std::move(request), std::move(*carried), std::move(*data)};
}

}  // namespace rejoin_detail

namespace rd = rejoin_detail;

// All three names carry the same time stamp and lie beside the data folder. The share and server
// backups are therefore untouched when a rollback deletes the fresh folder or moves the old one
// back.
RejoinBackups rejoin_backups(const fs::path& data_folder, std::int64_t ms) {
  return {sync_adopt::backup_path(data_folder, sync_adopt::rejoin_backup_infix, ms),
          sync_adopt::backup_path(data_folder, rejoin_share_infix, ms),
          sync_adopt::backup_path(data_folder, rejoin_server_infix, ms)};
}

CoreResult<std::vector<session::ExportedItem>> read_local_manifest(session::CoreState& state,
                                                                   const std::string& vault_id) {
  auto folder = vault_dir(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Maps each item's id to the blob hash last agreed with the storage. Items the manifest marks
  // deleted or purged get no entry, so a local item under such an id is treated like one the
  // manifest does not know.
  session::AgreedBlobs agreed;
  // A missing or unreadable manifest carries every item.
  if (auto text = read_file(*folder / sync::local_manifest_file_name))
    if (auto manifest = sync_core::manifest::decode_sync_manifest(*text))
      for (const auto& item : manifest->items)
        if (!item.is_deleted() && !item.is_purged()) agreed[item.id] = item.blob_hash;
  return session::export_items_changed_since(state, vault_id, agreed);
}

CoreResult<RejoinResult> rejoin_rekeyed_vault(session::CoreState& state, const base::SecretString& master_password,
                                              const std::optional<std::string>& vault_id,
                                              const sync::LanServerOptions& lan_options) {
  if (master_password.view().empty()) return std::unexpected(FfiError::InvalidInput{"master password is empty"});
  auto plan = rd::plan_rejoin(state, vault_id);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The clock is read once, here, for all the backups of this rejoin.
  const auto backups = rejoin_backups(plan->data, state.clock().unix_ms());
  const bool lan_share = plan->request.config.provider == "lan_share";
  // Empty when the configuration has no folder, which is refused for "lan_share"; other providers
  // do not use it.
  const fs::path share = fs::path(plan->request.config.folder_path.value_or(""));
  if (lan_share && (share.empty() || !sync::metadata_readable(share)))
    return std::unexpected(FfiError::Unavailable{std::string(lan_share_missing_text)});
  if (auto joinable = rd::check_joinable(state, plan->request, plan->target.id); !joinable)
    return std::unexpected(std::move(joinable.error()));

  // Stays empty for other providers, which turns every LAN step below into nothing.
  std::optional<rd::LanFolders> lan;
  if (lan_share) {
    // Moved before the swap begins, because the server's state lies in the vault's folder and
    // would otherwise go into the data backup with it.
    lan.emplace(state, lan_options, plan->target.id, share, plan->target.folder / sync::lan_state_folder_name, backups);
    if (auto moved = lan->move_aside(); !moved) return std::unexpected(std::move(moved.error()));
    // The join has to read the share where it now lies.
    plan->request.config.folder_path = lan->share_backup().string();
  }
  auto restore_lan = [&] {
    if (lan) lan->restore();
  };
  // A failed begin cleans up after itself, so only the LAN folders are left to put back.
  auto swap = DataFolderSwap::begin(state, plan->data, backups.data);
  if (!swap) {
    restore_lan();
    return std::unexpected(std::move(swap.error()));
  }
  // The order matters: the LAN folders leave the fresh folder before roll_back deletes it, and
  // return to their old places only after the old data folder is back. The reason is moved last,
  // since roll_back still reads it.
  auto fail = [&](CoreFailure reason) -> std::unexpected<CoreFailure> {
    swap->roll_back(reason, "rejoin", [&] {
      if (lan) lan->leave_fresh_folder();
    });
    restore_lan();
    return std::unexpected(std::move(reason));
  };

  plan->request.master_password = master_password;
  // The request is used up here; later steps rely on what was copied from it before.
  auto joined = sync::bootstrap_vault_from_sync(state, std::move(plan->request));
  if (!joined) return fail(std::move(joined.error()));
  const std::string fetched_id = joined->vault_id;
  auto fetched = vault_dir(fetched_id);
  if (!fetched) return fail(std::move(fetched.error()));
  // The server is resumed last, when the folders are in place and the configuration names the new
  // share.
  if (lan) {
    if (auto moved = lan->move_into(*fetched); !moved) return fail(std::move(moved.error()));
    if (auto pointed = rd::point_share_config(*fetched); !pointed) return fail(std::move(pointed.error()));
    lan->resume_for(fetched_id);
  }
  auto active = state.current_vault_id();
  if (!active) return fail(std::move(active.error()));
  // Writes the carried items over what the join fetched, before the sync round that sends them on.
  auto written = session::copy_items_into_vault_counted(state, *active, std::move(plan->carried));
  if (!written) return fail(std::move(written.error()));
  (void)sync::sync_now_with_decisions(state, std::nullopt, {});
  // After the sync round, whose result is ignored: finish may lock every vault, and syncing needs
  // an open one.
  swap->finish();
  return RejoinResult{*written, base::lossy_utf8(swap->backup().native())};
}

// ---- Bridge function 126.

std::expected<RejoinResult, FfiError> rejoin_rekeyed_vault(base::SecretString master_password,
                                                           std::optional<std::string> opt_vault_id) {
  // The LAN options are left at their default here; the three-argument call still reaches the
  // overload above through its state argument.
  return ffi_result(rejoin_rekeyed_vault(session::core_state(), master_password, opt_vault_id));
}

}  // namespace safecore::api::rekey
