#include "safecore/api/sync/round.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/log.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/sync/forwarding_store.hpp"
#include "safecore/api/sync/keyset_checks.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/session/manifest_ciphers.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/sync_services.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/access_log/ai_access_log.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;
namespace engine = sync_core::engine;
using engine::SyncReport;

namespace {

// What the rounds of one vault folder share: the lock that runs them one at
// a time and the file hash cache, dropped when the vault has been locked
// since it was filled (a new unlock period of the secrets cache).
struct VaultRoundSlot {
  std::mutex round;
  engine::FileHashCache hashes;
  std::optional<std::uint64_t> period;
};

class VaultRoundSlots {
 public:
  VaultRoundSlot& slot(const fs::path& folder) {
    lock::MutexLock hold(mutex_);
    auto& slot = slots_[folder.string()];
    if (!slot) slot = std::make_unique<VaultRoundSlot>();
    return *slot;
  }

 private:
  lock::Mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<VaultRoundSlot>> slots_ GUARDED_BY(mutex_);
};

// Made at first use and never destroyed, as the secrets cache is.
VaultRoundSlots& vault_round_slots() {
  static auto* slots = new VaultRoundSlots();
  return *slots;
}

// Called with the slot's round lock held. A new unlock period starts from
// the cache kept on disk, which checks each file by the same key.
engine::FileHashCache* current_hash_cache(VaultRoundSlot& slot, const fs::path& folder) {
  auto period = sync_secrets_cache().unlock_period();
  if (!period) return nullptr;
  if (slot.period != *period) {
    slot.hashes = engine::FileHashCache::load(folder / engine::hash_cache_file_name);
    slot.period = *period;
  }
  return &slot.hashes;
}

// What steps 1 to 8 of a round gather.
struct RoundInputs {
  TargetVault target;
  SyncConfig config;
  base::Uuid vault_uuid{};
  base::Uuid device_id{};
  RemoteStorePtr store;
};

CoreResult<base::Uuid> unlocked_vault_uuid(session::CoreState& state, std::string_view vault_id) {
  return state.with_session(vault_id, [](session::Session& session) -> vault_core::VaultResult<base::Uuid> {
    auto doc = vault_core::load_vault_doc(session.manager.root());
    if (!doc) return std::unexpected(std::move(doc.error()));
    return doc->vault_id;
  });
}

CoreResult<RoundInputs> gather_round_inputs(session::CoreState& state, TargetVault target) {
  auto config = read_sync_config(target.folder / sync_config_file_name);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!*config) return std::unexpected(sync_not_configured());
  auto uuid = unlocked_vault_uuid(state, target.id);
  if (!uuid) return std::unexpected(std::move(uuid.error()));
  auto secrets = load_sync_secrets(state, target.id);
  if (!secrets) return std::unexpected(std::move(secrets.error()));
  auto device = vault_device_id(target.folder);
  if (!device) return std::unexpected(std::move(device.error()));
  auto store = open_remote_store(state, **config, *secrets, target.id);
  if (!store) return std::unexpected(std::move(store.error()));
  return RoundInputs{std::move(target), std::move(**config), *uuid, *device, std::move(*store)};
}

engine::ConflictDecider decider_for(const DecisionMap& decisions) {
  return [&decisions](const engine::SyncConflict& conflict) {
    const auto chosen = decisions.find(conflict.id);
    if (chosen == decisions.end()) return engine::default_conflict_decision(conflict);
    return chosen->second ? engine::ConflictDecision::TakeRemote : engine::ConflictDecision::KeepLocal;
  };
}

// Remembers the hash of every item blob the round fetched. The engine
// writes a download only when it matches the sealed remote manifest, so an
// item file with one of these hashes is a download of this round.
class FetchedBlobs final : public ForwardingStore {
 public:
  using ForwardingStore::ForwardingStore;

  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    auto got = inner().get(path);
    if (got && path.find("/items/") != std::string_view::npos && path.ends_with(".blob")) {
      lock::MutexLock hold(mutex_);
      hashes_.insert(sync_core::manifest::hash_blob(*got));
    }
    return got;
  }

  std::set<sync_core::manifest::BlobHash> hashes() const {
    lock::MutexLock hold(mutex_);
    return hashes_;
  }

 private:
  mutable lock::Mutex mutex_;
  mutable std::set<sync_core::manifest::BlobHash> hashes_ GUARDED_BY(mutex_);
};

// Signs each download with the session's vault key before the engine puts
// it in place: a round stopped between the download and the signing that
// follows it would otherwise leave the item unreadable.
class DownloadSigner final : public sync_core::ItemSigner {
 public:
  DownloadSigner(session::CoreState& state, std::string vault_id) : state_(state), vault_id_(std::move(vault_id)) {}

  sync_core::SyncResult<std::optional<std::vector<std::uint8_t>>> sign_item(
      const base::Uuid& id, std::span<const std::uint8_t> bytes) const override {
    std::optional<vault_core::VaultResult<std::optional<vault_core::manager::Signature>>> signature;
    auto reached = state_.with_session(vault_id_, [&](session::Session& session) -> std::expected<void, FfiError> {
      signature = session.manager.upkeep().sign_arriving_item(session.keys, id, bytes);
      return {};
    });
    if (!reached)
      return std::unexpected(
          sync_core::SyncError(sync_core::SyncError::Unavailable{"sign download: " + reached.error().describe()})
              .with_cause(reached.error().ffi_error() ? reached.error().ffi_error()->cause() : base::ErrorCause::None));
    if (!*signature) return std::unexpected(sync_core::SyncError::Vault{std::move(signature->error())});
    if (!**signature) return std::optional<std::vector<std::uint8_t>>{};
    return std::optional<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>((***signature).begin(), (***signature).end()));
  }

 private:
  session::CoreState& state_;
  std::string vault_id_;
};

// The ids of the item and trash files whose bytes are one of `fetched`;
// through the round's hash cache, when there is one, only the files that
// changed since the round hashed them are read.
std::vector<base::Uuid> files_of_fetched_blobs(const fs::path& vault_folder,
                                               const std::set<sync_core::manifest::BlobHash>& fetched,
                                               engine::FileHashCache* hashes) {
  std::vector<base::Uuid> ids;
  if (fetched.empty()) return ids;
  for (const fs::path& dir : {vault_core::items_dir(vault_folder), vault_core::trash_dir(vault_folder)}) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const auto id = vault_core::item_id_from_file_name(it->path().filename().string());
      if (!id) continue;
      if (hashes != nullptr) {
        auto hash = hashes->hash(it->path());
        if (hash && fetched.contains(*hash)) ids.push_back(*id);
        continue;
      }
      auto bytes = read_file(it->path());
      if (!bytes) continue;
      const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      if (fetched.contains(sync_core::manifest::hash_blob(content))) ids.push_back(*id);
    }
  }
  return ids;
}

// The vault's index brought up to the item files that rounds changed: this
// round's (`changed`, when it ran whole) and what the engine recorded as
// owed, also by a round killed after its base moved on and before this
// rebuild. The record goes once the index holds them.
void rebuild_owed_index(session::CoreState& state, const RoundInputs& inputs, const SyncReport* changed) {
  const auto owed = engine::read_rebuild_owed(inputs.target.folder);
  const bool changed_here = changed != nullptr && (changed->items_downloaded != 0 || changed->deletions_applied != 0 ||
                                                   changed->items_purged != 0);
  if (owed.empty() && !changed_here) return;
  std::vector<base::Uuid> ids = owed;
  if (changed_here) ids.insert(ids.end(), changed->changed_ids.begin(), changed->changed_ids.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (auto rebuilt = session::rebuild_after_sync(state, inputs.target.id, ids); !rebuilt) {
    base::log_line("[Orbalen] rebuild manifest after sync failed: " + rebuilt.error().describe());
    return;
  }
  if (auto dropped = engine::drop_rebuild_owed(inputs.target.folder, owed); !dropped)
    base::log_line("[Orbalen] clear owed index rebuild failed: " + dropped.error().display());
}

void save_hashes(engine::FileHashCache* hashes, const fs::path& folder) {
  if (hashes != nullptr)
    if (auto saved = hashes->save(folder / engine::hash_cache_file_name); !saved)
      base::log_line("[Orbalen] keep file hashes failed: " + saved.error().display());
}

CoreResult<SyncReport> engine_round(session::CoreState& state, const RoundInputs& inputs, const DecisionMap& decisions,
                                    VaultRoundSlot& slot) {
  session::SessionManifestCipher sealer(state, inputs.target.id);
  const FetchedBlobs store(*inputs.store);
  engine::FileHashCache* hashes = current_hash_cache(slot, inputs.target.folder);
  const DownloadSigner signer(state, inputs.target.id);
  engine::SyncContext context{inputs.target.folder, store,  sealer, inputs.device_id, inputs.vault_uuid, true,
                              state.clock(),        hashes, &signer};
  auto report = engine::run_sync(context, decider_for(decisions));
  if (report) report->clock_offset_ms = clock_offset_beyond_tolerance(store, state.clock().unix_ms());
  if (!report) {
    // What the round downloaded before it failed is signed and listed now:
    // a later round finds it in place and never takes it for damage.
    const auto downloaded = files_of_fetched_blobs(inputs.target.folder, store.hashes(), hashes);
    save_hashes(hashes, inputs.target.folder);
    reconcile_after_failed_sync(state, inputs.target.id, downloaded);
    rebuild_owed_index(state, inputs, nullptr);
    return std::unexpected(vault_error_from_sync(std::move(report.error())));
  }
  save_hashes(hashes, inputs.target.folder);
  return std::move(*report);
}

// The account's home vault keeps the sharing identity's files.
bool is_home_vault(std::string_view vault_id) {
  auto data = data_dir();
  if (!data) return false;
  auto home = account_store::primary_vault_folder(*data);
  return home && home->name == vault_id;
}

bool is_shared_folder(const fs::path& folder) {
  return account_store::folder_holds(folder, account_store::shared_vault_marker);
}

// Steps after a successful engine round: nothing here fails the round.
std::uint32_t follow_up_round(session::CoreState& state, const RoundInputs& inputs, SyncReport& report) {
  const std::string& id = inputs.target.id;
  // Another member's master password must never be taken for this account's.
  if (!is_shared_folder(inputs.target.folder))
    report.password_changed_elsewhere =
        reconcile_keyset_after_sync(state, inputs.target.folder, inputs.vault_uuid, *inputs.store);
  if (is_home_vault(id)) shared_vault::sync_identity(state, id, inputs.target.folder, inputs.vault_uuid, *inputs.store);
  rebuild_owed_index(state, inputs, &report);
  const std::uint32_t merged = auto_merge_conflicts(state, id, inputs.target.folder, report.merge_candidates);
  if (auto absorbed = session::absorb_sync_staging(state, id); !absorbed)
    base::log_line("[Orbalen] absorb sync staging into history failed: " + absorbed.error().describe());
  sync_ai_access_log(state, id, inputs.vault_uuid, *inputs.store);
  return merged;
}

struct RoundOutcome {
  SyncReport report;
  std::uint32_t merged = 0;
};

// `held`: the caller already holds the folder's rounds.
CoreResult<RoundOutcome> one_round(session::CoreState& state, const std::optional<std::string>& vault_id,
                                   const ConflictDecisions& decisions, const VaultRoundHold* held) {
  auto target = resolve_target_vault(state, vault_id);
  if (!target) return std::unexpected(std::move(target.error()));
  VaultRoundSlot& slot = vault_round_slots().slot(target->folder);
  std::unique_lock serialised(slot.round, std::defer_lock);
  if (held == nullptr) serialised.lock();
  auto inputs = gather_round_inputs(state, std::move(*target));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  const DecisionMap decision_map = parse_decisions(decisions);
  // A shared vault's storage holds the other members' accounts by design,
  // and its keys come from the member list, not from an account's key set.
  if (!is_shared_folder(inputs->target.folder)) {
    if (auto foreign = check_foreign_vault(*inputs->store, inputs->vault_uuid, inputs->config.provider); !foreign)
      return std::unexpected(std::move(foreign.error()));
    if (auto pending =
            publish_pending_rekey(state, inputs->target.id, inputs->target.folder, inputs->vault_uuid, *inputs->store);
        !pending)
      return std::unexpected(std::move(pending.error()));
  }
  auto report = engine_round(state, *inputs, decision_map, slot);
  if (!report) return std::unexpected(std::move(report.error()));
  const std::uint32_t merged = follow_up_round(state, *inputs, *report);
  return RoundOutcome{std::move(*report), merged};
}

void add_second_round(SyncReport& report, const CoreResult<SyncReport>& second) {
  if (!second) {
    report.warn(sync_core::engine::SyncWarningKind::not_uploaded,
                "upload merged items failed: " + second.error().describe());
    return;
  }
  report.items_uploaded += second->items_uploaded;
  for (std::size_t at = 0; at < second->warnings.size(); ++at)
    report.warn(second->warning_kind(at), second->warnings[at]);
  report.password_changed_elsewhere = report.password_changed_elsewhere || second->password_changed_elsewhere;
}

}  // namespace

std::optional<std::int64_t> clock_offset_beyond_tolerance(const sync_core::RemoteStore& store, std::int64_t now_ms) {
  const auto server = store.server_time_ms();
  if (!server) return std::nullopt;
  const std::int64_t offset = now_ms - *server;
  // The server's time has whole seconds and the reply came a moment ago.
  if (offset <= clock_offset_tolerance_ms && offset >= -clock_offset_tolerance_ms) return std::nullopt;
  return offset;
}

DecisionMap parse_decisions(const ConflictDecisions& decisions) {
  DecisionMap map;
  for (const auto& [id_text, choice] : decisions) {
    auto id = base::parse_uuid(id_text);
    if (!id) continue;
    if (choice == "remote")
      map[*id] = true;
    else if (choice == "local")
      map[*id] = false;
  }
  return map;
}

namespace {

CoreResult<SyncReport> vault_sync(session::CoreState& state, const VaultRoundHold* held,
                                  const std::optional<std::string>& vault_id, const ConflictDecisions& decisions,
                                  bool retry_merged) {
  auto outcome = one_round(state, vault_id, decisions, held);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (outcome->merged > 0 && retry_merged)
    add_second_round(outcome->report, vault_sync(state, held, vault_id, {}, false));
  return std::move(outcome->report);
}

}  // namespace

CoreResult<SyncReport> run_vault_sync(session::CoreState& state, const std::optional<std::string>& vault_id,
                                      const ConflictDecisions& decisions, bool retry_merged) {
  return vault_sync(state, nullptr, vault_id, decisions, retry_merged);
}

VaultRoundHold hold_vault_rounds(const fs::path& vault_folder) {
  return VaultRoundHold(std::unique_lock(vault_round_slots().slot(vault_folder).round));
}

CoreResult<SyncReport> run_vault_sync(session::CoreState& state, const VaultRoundHold& held,
                                      const std::optional<std::string>& vault_id, const ConflictDecisions& decisions,
                                      bool retry_merged) {
  return vault_sync(state, &held, vault_id, decisions, retry_merged);
}

std::uint32_t auto_merge_conflicts(session::CoreState& state, std::string_view vault_id, const fs::path& vault_folder,
                                   const std::vector<engine::MergeCandidate>& candidates) {
  if (candidates.empty()) return 0;
  auto merged = state.with_session(vault_id, [&](session::Session& session) -> std::expected<std::uint32_t, FfiError> {
    std::uint32_t count = 0;
    for (const auto& candidate : candidates) {
      auto base_copy = read_file(vault_core::sync_base_item_path(vault_folder, candidate.id));
      if (!base_copy) continue;
      const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(base_copy->data()),
                                                base_copy->size());
      // A base copy replaced since the round is not the ancestor the engine meant.
      if (sync_core::manifest::hash_blob(bytes) != candidate.base_blob_hash) continue;
      auto done =
          session.manager.sync_staging().auto_merge_conflict(session.keys, candidate.id, bytes, candidate.copy_version);
      if (!done)
        base::log_line("[Orbalen] merge sync conflict " + candidate.id.to_string() +
                       " failed: " + FfiError::from_core_error(std::move(done.error())).display());
      else if (*done)
        ++count;
    }
    return count;
  });
  return merged ? *merged : 0;
}

void reconcile_after_failed_sync(session::CoreState& state, std::string_view vault_id,
                                 std::span<const base::Uuid> downloaded) {
  auto outcome = state.with_session(vault_id, [&](session::Session& session) -> std::expected<void, FfiError> {
    bool changed = false;
    if (auto resigned = session.manager.upkeep().resign_items(session.keys, downloaded); resigned && *resigned > 0)
      changed = true;
    // The downloads re-signed above already call for a rebuild: an item
    // replaced under its id is not told by the listing check below.
    if (auto resigned = session.manager.upkeep().resign_vault(session.keys))
      changed = changed || resigned->items + resigned->trash + resigned->history > 0 || resigned->manifest;
    if (auto repaired = session.manager.upkeep().repair_item_signatures(session.keys); repaired && *repaired > 0)
      changed = true;
    if (!changed) {
      auto matches = session.manager.manifest_matches_disk(session.keys);
      if (!matches) return std::unexpected(FfiError::from_core_error(std::move(matches.error())));
      if (*matches) return {};
    }
    if (auto rebuilt = session.manager.rebuild_manifest(session.keys); !rebuilt)
      return std::unexpected(FfiError::from_core_error(std::move(rebuilt.error())));
    return {};
  });
  if (!outcome) base::log_line("[Orbalen] reconcile after failed sync failed: " + outcome.error().describe());
}

void sync_ai_access_log(session::CoreState& state, std::string_view vault_id, const base::Uuid& vault_uuid,
                        const sync_core::RemoteStore& store) {
  const std::string remote_path = vault_uuid.to_string() + "/" + std::string(vault_core::ai_access_log_file_name);
  auto downloaded = store.get(remote_path);
  if (!downloaded && !downloaded.error().get_if<sync_core::SyncError::RemoteNotFound>()) {
    base::log_line("[Orbalen] ai access download failed: " + downloaded.error().display());
    return;
  }
  const std::int64_t now = state.clock().unix_ms();
  bool remote_unreadable = false;
  auto upload = state.with_session(
      vault_id, [&](session::Session& session) -> std::expected<std::optional<std::vector<std::uint8_t>>, FfiError> {
        const fs::path& folder = session.manager.root();
        vault_core::AiAccessLog remote;
        if (downloaded) {
          auto opened = vault_core::AiAccessLog::deserialize(*downloaded, session.keys);
          // Another device's log this one cannot read is never replaced by this one's.
          if (!opened) {
            remote_unreadable = true;
            return std::nullopt;
          }
          remote = std::move(*opened);
        }
        auto local = vault_core::ai_access_log::read_for_update(folder, session.keys);
        if (!local) return std::unexpected(FfiError::from_core_error(std::move(local.error())));
        auto merged = vault_core::ai_access_log::merge(*local, remote, now);
        if (merged.local_changed)
          if (auto saved = vault_core::ai_access_log::save(folder, session.keys, merged.log); !saved)
            return std::unexpected(FfiError::from_core_error(std::move(saved.error())));
        if (!merged.remote_changed || merged.log.entries.empty()) return std::nullopt;
        auto sealed = merged.log.serialize(session.keys);
        if (!sealed) return std::unexpected(FfiError::from_core_error(std::move(sealed.error())));
        return std::optional(std::move(*sealed));
      });
  if (remote_unreadable) base::log_line("[Orbalen] ai access remote log does not open; left as it is");
  if (!upload) {
    base::log_line("[Orbalen] ai access merge failed: " + upload.error().describe());
    return;
  }
  if (*upload)
    if (auto put = store.put(remote_path, **upload); !put)
      base::log_line("[Orbalen] ai access upload failed: " + put.error().display());
}

}  // namespace safecore::api::sync
