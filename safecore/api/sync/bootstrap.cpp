/*
 * Joins this device to a vault that already exists on a remote store. The wire arguments become a
 * JoinRequest, which is checked before the store is opened; the remote vault is then named or
 * chosen by password, and its keyset bundle must open before local files are written. After the
 * write come a first sync round, a re-signing and manifest rebuild, the keeping of the sync
 * secrets, and sign-in. Errors up to and including the write end the join, while a failed round,
 * repair or sign-in is logged and the join still succeeds. The opened bundle carries the unwrapped
 * account through the whole path, so sign-in needs no second key derivation.
 */
#include "safecore/api/sync/bootstrap.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "crypto_core/account.hpp"
#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/lan_sync/client/pairing_client.hpp"
#include "safecore/session/manifest_ciphers.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/vaults/meta.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/keyset_anchor.hpp"
#include "sync_core/manifest/manifest.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

// Named, not anonymous: the library compiles in unity batches.
namespace bootstrap_detail {

std::unexpected<FfiError> refused(std::string text) {
  return std::unexpected(FfiError(FfiError::InvalidInput{std::move(text)}));
}

// A missing value and one of white space alone count the same, so a form field holding two spaces
// is treated as not given. The second overload does the same for secrets without copying them into
// a plain string.
bool blank(const std::optional<std::string>& text) { return !text || base::trim_white_space(*text).empty(); }
bool blank(const std::optional<base::SecretString>& text) {
  return !text || base::trim_white_space(text->view()).empty();
}

// Text that is kept comes back untrimmed; the white space is looked at just to decide whether
// something was given.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
  if (blank(text)) return std::nullopt;
  return text;
}

// Step 2 of the wire's checks: a host needs port, certificate and a code or
// a token; without one, none of them may be given.
std::optional<FfiError> lan_settings_refusal(const WireJoinArguments& wire) {
  const bool has_secret = !blank(wire.lan_pairing_code) || !blank(wire.lan_token);
  // For the port it is its presence that counts, not its number. Presence of a code or a token is
  // enough for has_secret; both together are accepted too.
  const bool complete = !blank(wire.lan_host) && wire.lan_port && !blank(wire.lan_cert_der_b64) && has_secret;
  const bool empty = blank(wire.lan_host) && !wire.lan_port && blank(wire.lan_cert_der_b64) && !has_secret;
  // What is refused is the state in between. A host without a port gives complete = false and
  // empty = false, and so does a pairing code sent without a host.
  if (complete || empty) return std::nullopt;
  return FfiError::InvalidInput{std::string(lan_config_incomplete_text)};
}

// The counterpart of refused() for the checking functions: there a value is the reason to stop and
// nullopt means accepted, whereas refused() builds the error branch of a std::expected.
std::optional<FfiError> refusal(std::string text) { return FfiError::InvalidInput{std::move(text)}; }

// The providers reached through a path, for which join_request_refusal asks for a folder_path and
// no secret.
bool folder_provider(std::string_view provider) {
  return provider == "local_folder" || provider == "icloud" || provider == "lan_share";
}

// A JoinRequest's vault_id: the vault to fetch when it is a UUID, and the
// local vault's folder name whenever it is not blank.
std::optional<base::Uuid> named_remote_vault(const std::optional<std::string>& vault_id) {
  if (blank(vault_id)) return std::nullopt;
  // Text that is not a UUID is no error here. An id of "work" yields nullopt, so find_remote_vault
  // picks the vault by password, while local_vault_id still uses "work" for the local folder.
  auto parsed = base::parse_uuid(*vault_id);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::expected<std::string, FfiError> local_vault_id(const std::optional<std::string>& vault_id) {
  if (!blank(vault_id)) return *vault_id;
  return vaults::make_vault_id();
}

// A LAN join needs a token: the one given, else one from pairing now.
CoreResult<void> obtain_lan_token(JoinRequest& request) {
  // The dereferences below rely on join_request_refusal having run first: for "lan" it has made
  // sure of host, port and a decodable certificate, and of a code that is not blank when no token
  // is set.
  if (request.config.provider != "lan" || is_set(request.secrets.lan_token)) return {};
  const auto& config = request.config;
  auto certificate = base::base64_decode(*config.lan_cert_der_b64, base::Base64Form::standard_padded);
  if (!certificate) return refused("lan cert not base64");
  auto token = lan_sync::client::pair_with_code(*config.lan_host, *config.lan_port, *certificate,
                                                request.lan_pairing_code->view());
  if (!token) return std::unexpected(lan_pair_error(*config.lan_host, *config.lan_port, token.error()));
  // Stored in the request itself, because open_remote_store and later keep_secrets read it from
  // there. The pairing code is not needed again after this.
  request.secrets.lan_token = std::move(*token);
  return {};
}

// The configuration the new vault keeps: the request's, with the conflict
// policy every join starts with and an unreadable pin dropped.
SyncConfig kept_config(SyncConfig config) {
  config.conflict_policy = "lww";
  // Tested here as well because bootstrap_vault_from_sync also accepts a JoinRequest that was not
  // built by join_request_from_wire.
  config.webdav_cert_sha256 = unless_blank(std::move(config.webdav_cert_sha256));
  return config;
}

// The pointer returned leads into account.vaults, so it holds only while that key set is neither
// moved nor changed; nullptr means the account does not list the vault.
const crypto_core::AccountVaultEntry* entry_of(const crypto_core::AccountKeySet& account,
                                               const crypto_core::RawId& vault) {
  const auto found = std::ranges::find_if(account.vaults, [&](const auto& entry) { return entry.vault_id == vault; });
  return found == account.vaults.end() ? nullptr : &*found;
}

// The order of account.vaults carries meaning: its front entry counts as the account's first
// vault, here for the default name and in choose_candidate for the choice.
bool is_first_vault(const crypto_core::AccountKeySet& account, const base::Uuid& vault) {
  return !account.vaults.empty() && account.vaults.front().vault_id == vault.bytes;
}

std::string display_name_of(const std::optional<std::string>& requested, const sync_core::KeysetBundle& bundle,
                            const base::Uuid& remote) {
  // A requested name is trimmed, so "  Home " is stored as "Home". A blank one falls back to one
  // of two defaults, depending on whether this is the account's first vault.
  if (!blank(requested)) return std::string(base::trim_white_space(*requested));
  return std::string(is_first_vault(bundle.account, remote) ? first_vault_display_name : restored_vault_display_name);
}

// What a join proved and opened before anything local is written.
struct OpenedBundle {
  sync_core::KeysetBundle bundle;
  crypto_core::VaultKeys keys;
  // What the password unwrapped, for the sign-in that ends the join: the
  // key derivation, the slowest step, runs once.
  crypto_core::UnlockedAccount account;
};

// Goes from the password to the vault keys in steps: the password unlocks the account in the
// bundle, the account's entry for the keyslot's vault is looked up, and root key, entry and
// keyslot together open the vault keys. A password that does not fit fails at the unlock, before
// anything is written locally.
CoreResult<OpenedBundle> open_bundle(const sync_core::RemoteStore& store, const base::Uuid& remote,
                                     crypto_core::account::PasswordKeys& password) {
  auto bundle = sync_core::fetch_keyset_bundle(store, remote, remote);
  if (!bundle) return std::unexpected(vault_error_from_sync(std::move(bundle.error())));
  auto root = password.unlock(bundle->account);
  if (!root) return std::unexpected(FfiError::from_crypto_error(std::move(root.error())));
  const auto* entry = entry_of(bundle->account, bundle->keyslot.vault_id);
  if (entry == nullptr) return std::unexpected(FfiError::Internal{"bundle keyslot not registered in account"});
  // Must come before the bundle is moved into the result, since entry points into bundle->account.
  auto keys = crypto_core::account::open_vault_keys(*root, *entry, bundle->keyslot);
  if (!keys) return std::unexpected(FfiError::from_crypto_error(std::move(keys.error())));
  return OpenedBundle{std::move(*bundle), std::move(*keys), std::move(*root)};
}

// Removes the account files a failed write left, so that a retry is not
// refused as an existing account.
class AccountFilesWritten {
 public:
  explicit AccountFilesWritten(const fs::path& data) : data_(data) {}
  // Called after a file has been saved, so the list holds just what this join put there.
  void note(std::string_view name) { written_.emplace_back(name); }
  // Emptying the list disarms the destructor, which then has nothing to remove.
  void keep() { written_.clear(); }
  // Runs on the early returns of write_bootstrap_files. If saving the key slot fails, for example,
  // both the account file and the password meta file are removed again. A destructor can't return
  // an error, so a failed removal is logged.
  ~AccountFilesWritten() {
    for (const auto& name : written_)
      if (auto removed = remove_path(data_ / name); !removed)
        base::log_line("[Orbalen] bootstrap: removing " + name + " failed: " + removed.error().describe());
  }

 private:
  fs::path data_;
  std::vector<std::string> written_;
};

// Where the join writes. `data` is the folder of the account files, `folder` the vault's own
// folder, and `id` also the key under which the sync secrets are cached. plan_local_vault leaves
// display_name empty, as the default name depends on the bundle.
struct LocalVault {
  fs::path data;
  fs::path folder;
  std::string id;
  std::string display_name;
};

// Writes in two places that are undone separately: the account files in the data folder by the
// guard below, the vault folder by the caller through rollback_vault_folder.
CoreResult<void> write_bootstrap_files(const LocalVault& local, const OpenedBundle& opened, const SyncConfig& config,
                                       const base::Clock& clock) {
  if (auto created = create_folder_tree(local.folder); !created)
    return std::unexpected(FfiError::from_io_error(std::move(created.error())));
  AccountFilesWritten written(local.data);
  if (auto saved = account_store::save_account(local.data, opened.bundle.account); !saved)
    return std::unexpected(std::move(saved.error()));
  written.note(account_store::account_file_name);
  // A bundle that carries no time of the last password change is recorded as 0.
  if (auto saved = account_store::save_password_meta(local.data, opened.bundle.password_changed_at.value_or(0)); !saved)
    return std::unexpected(std::move(saved.error()));
  written.note(account_store::password_meta_file_name);
  if (auto saved = account_store::save_key_slot(local.folder, opened.bundle.keyslot); !saved)
    return std::unexpected(std::move(saved.error()));
  // Created with the keys opened from the remote bundle rather than with fresh ones, since the
  // first round fills this folder with items from that same remote vault.
  auto vault = vault_core::manager::VaultManager::create(local.folder, opened.keys, local.display_name, clock);
  if (!vault) return std::unexpected(FfiError::from_core_error(std::move(vault.error())));
  if (auto meta = safecore::vaults::write_vault_meta(local.folder, {local.id, local.display_name, clock.unix_ms()});
      !meta)
    return std::unexpected(std::move(meta.error()));
  if (auto saved = write_sync_config(local.folder / sync_config_file_name, config); !saved)
    return std::unexpected(std::move(saved.error()));
  // Records the version of the bundle just joined, sealed with the vault keys. The result is
  // dropped on purpose: a failed record does not undo the join.
  session::KeyManifestCipher sealer(opened.keys);
  (void)sync_core::record_keyset_anchor(local.folder, opened.bundle.bundle_version, sealer, clock);
  // Has to stay behind the last step that can return an error; from here on the guard no longer
  // removes the account files.
  written.keep();
  return {};
}

// Deletes the whole tree, which relies on the caller having refused a folder that was already
// there. If the folder was not created at all, there is nothing to undo.
void rollback_vault_folder(const fs::path& folder) {
  if (!metadata_readable(folder)) return;
  if (auto removed = remove_tree(folder); !removed)
    base::log_line("[Orbalen] bootstrap rollback failed for " + base::lossy_utf8(folder.native()) + ": " +
                   removed.error().describe());
}

// How far the first round got: whether it ended without error or skipped
// transfer, and how many items of the remote manifest it left missing (0
// when the manifest could not be read, which `complete` then says).
struct FirstRound {
  bool complete = false;
  std::uint32_t items_pending = 0;
  bool store_unreachable = false;  // the round ended as the store stopped answering
};

// Counts from the files on disk, not from the sync report, so the number also holds after a round
// that broke off. With 5 entries in the manifest, 1 of them deleted, 2 files in the item folder
// and 1 in the trash, the result is 1.
std::uint32_t items_missing(const fs::path& folder, const sync_core::manifest::SyncManifest& manifest) {
  std::uint32_t missing = 0;
  for (const auto& item : manifest.items) {
    // Deleted and purged entries have no file to wait for and would otherwise be counted as
    // missing for good.
    if (item.is_deleted() || item.is_purged()) continue;
    if (!metadata_readable(vault_core::item_path(folder, item.id)) &&
        !metadata_readable(vault_core::trash_item_path(folder, item.id)))
      ++missing;
  }
  return missing;
}

// `expected`: the remote manifest as read before the join wrote anything.
FirstRound first_round(session::CoreState& state, const fs::path& folder, const sync_core::RemoteStore& store,
                       const OpenedBundle& opened, const base::Uuid& remote,
                       const sync_core::SyncResult<std::optional<sync_core::manifest::SyncManifest>>& expected) {
  auto device = vault_device_id(folder);
  base::Uuid device_id{};
  if (device) {
    device_id = *device;
  } else {
    // This round only; nothing is stored for it.
    base::log_line("[Orbalen] bootstrap: device_id load failed: " + device.error().display());
    if (auto drawn = base::generate_uuid_v4()) device_id = *drawn;
  }
  session::KeyManifestCipher sealer(opened.keys);
  sync_core::engine::SyncContext context{folder, store, sealer, device_id, remote, false, state.clock()};
  auto report = sync_core::engine::sync_vault(context);
  FirstRound outcome;
  if (!report) {
    base::log_line("[Orbalen] bootstrap initial sync_now failed: " + report.error().display() +
                   " — 用户可手动重试同步");
    // Only an Unavailable error that is not marked lasting counts as a store that stopped
    // answering. Other errors leave the flag false, and the round is then simply not complete.
    const auto* unavailable = report.error().get_if<sync_core::SyncError::Unavailable>();
    outcome.store_unreachable = unavailable != nullptr && !unavailable->lasting;
  } else {
    for (const auto& warning : report->warnings) base::log_line("[Orbalen] bootstrap initial sync: " + warning);
    // A round that returned normally but with warnings is not complete either.
    outcome.complete = report->warnings.empty();
  }
  // Two tests: the outer one asks whether the manifest could be read, the inner one whether the
  // store has one at all. A store without a manifest leaves nothing pending and does not change
  // `complete`.
  if (expected && *expected) outcome.items_pending = items_missing(folder, **expected);
  if (!expected) outcome.complete = false;
  // Missing items outweigh a round without warnings: with 3 files absent the outcome is
  // items_pending = 3 and complete = false.
  if (outcome.items_pending > 0) outcome.complete = false;
  return outcome;
}

// Signatures and manifest made this device's own after the download.
void repair_downloaded_vault(session::CoreState& state, const fs::path& folder, const crypto_core::VaultKeys& keys) {
  // Both steps here are best effort, with failures logged and not returned, because the downloaded
  // files are already in place and the join goes on with them.
  if (auto vault = session::vault_folder_handle(folder, state.clock()); !vault) {
    base::log_line("[Orbalen] bootstrap resign: VaultManager::open failed: " + vault.error().describe());
  } else if (auto signed_files = vault->upkeep().resign_vault(keys); !signed_files) {
    base::log_line("[Orbalen] bootstrap resign failed: " + signed_files.error().describe() +
                   " — read 时会触发 SignatureInvalid,用户可手动重同步");
  } else {
    base::log_line("[Orbalen] bootstrap resign: items=" + std::to_string(signed_files->items) + " trash=" +
                   std::to_string(signed_files->trash) + " history=" + std::to_string(signed_files->history) +
                   " manifest=" + (signed_files->manifest ? "true" : "false"));
  }
  // The vault is opened anew for the rebuild, so that a failure to open or re-sign above does not
  // keep the manifest from being rebuilt. Re-signing comes first, so the rebuild works on files
  // already signed again.
  if (auto vault = session::vault_folder_handle(folder, state.clock()); !vault) {
    base::log_line("[Orbalen] bootstrap rebuild: VaultManager::open failed: " + vault.error().describe());
  } else if (auto rebuilt = vault->rebuild_manifest(keys); !rebuilt) {
    base::log_line("[Orbalen] bootstrap rebuild manifest failed: " + rebuilt.error().describe() +
                   " — 首次同步后可手动重试");
  } else {
    // The whole index was rebuilt: nothing the first round recorded is owed any more.
    namespace engine = sync_core::engine;
    (void)engine::drop_rebuild_owed(folder, engine::read_rebuild_owed(folder));
  }
}

CoreResult<void> keep_secrets(const LocalVault& local, const crypto_core::VaultKeys& keys, const SyncSecrets& secrets) {
  // Without secrets neither a file nor a cache entry is made.
  if (!has_any_secret(secrets)) return {};
  // Failing to store them on disk is only logged, since the cached copy below still serves while
  // the program runs. Failing to cache them is returned as an error.
  if (auto persisted = persist_sync_secrets(local.folder, keys, secrets); !persisted)
    base::log_line("[Orbalen] bootstrap: persist sync secrets failed: " + persisted.error().display() +
                   " — 用户需在同步设置里重填一次");
  if (auto cached = sync_secrets_cache().insert(local.id, secrets); !cached)
    return std::unexpected(std::move(cached.error()));
  return {};
}

// With the account key the join's password unwrapped, which must open the
// account as written here, as the password would.
void sign_in(session::CoreState& state, const LocalVault& local, const crypto_core::UnlockedAccount& account) {
  // Without a data folder there is nothing to sign in to; the join keeps its result and no session
  // is installed.
  auto data = data_dir();
  if (!data) return;
  CoreResult<void> installed = session::unlock_holding_data_folder(state, *data, [&]() -> CoreResult<void> {
    // Read back from disk instead of taken from the bundle, so that sign-in tests the account file
    // a later unlock will read.
    auto key_set = account_store::load_account(*data);
    if (!key_set) return std::unexpected(std::move(key_set.error()));
    if (key_set->version != crypto_core::AccountKeySet::current_version)
      return std::unexpected(
          FfiError::Internal{fmt::format("no migration path from account format v{}", key_set->version)});
    // Uses the account key already unwrapped in open_bundle, which avoids running the slow
    // password derivation again.
    auto opened = crypto_core::account::unlock_account_with_ark(account.ark, *key_set);
    if (!opened) return std::unexpected(FfiError::from_crypto_error(opened.error()));
    auto unlocked =
        account_store::open_vault_keys_from_slots(*data, std::move(*opened), key_set->vaults, state.clock());
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    return session::open_vaults_after_unlock(state, std::move(*unlocked), local.id);
  });
  // Reported in the log alone: the account and vault files are written, and the user can still
  // unlock with the password.
  if (!installed)
    base::log_line(
        "[Orbalen] bootstrap: install session failed: " +
        (installed.error().ffi_error() ? installed.error().ffi_error()->debug() : installed.error().describe()) +
        " — 用户需手动解锁一次");
}

// Decides the local names and paths without creating the vault folder. Whether that folder already
// exists is tested later, just before the write.
CoreResult<LocalVault> plan_local_vault(const JoinRequest& request) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  // A device that already has an account file can't join this way, since write_bootstrap_files
  // would replace that account.
  if (metadata_readable(*data / account_store::account_file_name)) return std::unexpected(FfiError::AlreadyExists{});
  auto id = local_vault_id(request.vault_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto folder = vault_dir(*id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return LocalVault{std::move(*data), std::move(*folder), std::move(*id), {}};
}

// The remote vault's candidates that the password opens, for the choice
// among several.
struct VaultCandidate {
  crypto_core::RawId account_id{};
  // The front of the account's vault list, or nullopt when the account lists none;
  // choose_candidate prefers this vault to the most recently changed one.
  std::optional<crypto_core::RawId> first_vault;
  base::Uuid vault_id{};
  std::int64_t latest_change = 0;
};

// The newest modification time among the files in one vault's folder, or 0 when there are none.
// With files of this vault at 100 and 250 and one of another vault at 900, the result is 250.
std::int64_t latest_change_under(const std::vector<sync_core::RemoteFileEntry>& entries, const base::Uuid& vault) {
  const std::string prefix = vault.to_string() + "/";
  std::int64_t latest = 0;
  for (const auto& entry : entries) {
    std::string_view path = entry.path;
    while (path.starts_with('/')) path.remove_prefix(1);
    if (path.starts_with(prefix)) latest = std::max(latest, entry.modified_at);
  }
  return latest;
}

// Every candidate's bundle fetched at once; a failed fetch is none.
// Every candidate's bundle fetched at once, one thread each, all joined
// before the result; a failed fetch is none. A thread that could not start
// or ended abnormally fails the whole choice.
CoreResult<std::vector<std::optional<sync_core::KeysetBundle>>> fetch_bundles(const sync_core::RemoteStore& store,
                                                                              const std::vector<base::Uuid>& vaults) {
  using Fetched = std::optional<sync_core::KeysetBundle>;
  // The futures keep the order of `vaults`, and so does the result: pick_remote_vault matches
  // bundles to folders by index.
  std::vector<std::future<Fetched>> pending;
  pending.reserve(vaults.size());
  bool crashed = false;
  for (const auto& vault : vaults) {
    try {
      // The threads share one store by reference, so its reads must be able to run side by side,
      // and the store must outlive the threads.
      pending.push_back(std::async(std::launch::async, [&store, vault]() -> Fetched {
        auto bundle = sync_core::fetch_keyset_bundle(store, vault, vault);
        if (!bundle) return std::nullopt;
        return std::move(*bundle);
      }));
    } catch (const std::exception&) {
      // std::async throws when it can't start a thread. The loop stops there, but the threads
      // already started are still waited for below.
      crashed = true;
      break;
    }
  }
  std::vector<Fetched> fetched;
  for (auto& one : pending) {
    try {
      fetched.push_back(one.get());
    } catch (const std::exception&) {
      crashed = true;
      // An empty entry keeps the later results at their own index.
      fetched.emplace_back();
    }
  }
  // Kept apart from a fetch that merely failed: that one is nullopt and just drops its vault from
  // the choice, while a lost thread could hide the right vault.
  if (crashed) return std::unexpected(FfiError::Internal{"keyset bundle fetch thread failed"});
  return fetched;
}

// Needs at least one candidate, as front() is read at once; pick_remote_vault returns
// InvalidCredentials before calling with none.
base::Uuid choose_candidate(const std::vector<VaultCandidate>& candidates) {
  const VaultCandidate* chosen = &candidates.front();
  // Because of >=, a tie goes to the later candidate: changes at 10, 30 and 30 choose the third.
  // The candidates come sorted by UUID, so the result does not depend on the order of the listing.
  for (const auto& candidate : candidates)
    if (candidate.latest_change >= chosen->latest_change) chosen = &candidate;
  // The newest vault settles the account, then that account's first vault is preferred. If A is
  // the first vault, changed at 10, and B of the same account changed at 30, B is found first but
  // A is returned. If A is not among the candidates, B stays.
  if (chosen->first_vault)
    for (const auto& candidate : candidates)
      if (candidate.account_id == chosen->account_id && candidate.vault_id.bytes == *chosen->first_vault)
        return candidate.vault_id;
  return chosen->vault_id;
}

}  // namespace bootstrap_detail

namespace bd = bootstrap_detail;

namespace bootstrap_detail {

struct FoundVault {
  base::Uuid remote;
  OpenedBundle opened;
};

// The vault the request names, else the one pick_remote_vault chooses, with
// its bundle opened by the master password.
CoreResult<FoundVault> find_remote_vault(const sync_core::RemoteStore& store, const JoinRequest& request) {
  base::Uuid remote{};
  // The candidates' and the chosen bundle's key sets are mostly one account's: one derivation opens them all.
  crypto_core::account::PasswordKeys password(request.master_password.view());
  // A named vault skips the listing and the choice; whether it exists shows when open_bundle
  // fetches its bundle.
  if (auto named = named_remote_vault(request.vault_id)) {
    remote = *named;
  } else {
    auto picked = pick_remote_vault(store, password);
    if (!picked) return std::unexpected(std::move(picked.error()));
    remote = *picked;
  }
  // pick_remote_vault returns just the id, so a chosen vault's bundle is fetched again here. The
  // shared `password` object spares a second derivation for the same account.
  auto opened = open_bundle(store, remote, password);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return FoundVault{remote, std::move(*opened)};
}

}  // namespace bootstrap_detail

// Sorts the flat wire arguments into the configuration, the secrets and the join's own fields.
// Apart from the password and the LAN settings nothing is checked yet; join_request_refusal does
// that by provider.
std::expected<JoinRequest, FfiError> join_request_from_wire(WireJoinArguments wire, SyncSecrets secrets,
                                                            base::SecretString master_password,
                                                            std::optional<std::string> vault_name,
                                                            std::optional<std::string> vault_id) {
  if (master_password.view().empty()) return bd::refused("master password is empty");
  // Blank secrets are cleared first, so that a plain presence test on the token further down means
  // a real one.
  if (bd::blank(wire.lan_pairing_code)) wire.lan_pairing_code.reset();
  if (bd::blank(wire.lan_token)) wire.lan_token.reset();
  if (auto refusal = bd::lan_settings_refusal(wire)) return std::unexpected(std::move(*refusal));
  JoinRequest request;
  SyncConfig& config = request.config;
  config.provider = wire.provider;
  // For Dropbox a blank folder becomes nullopt, which later allows the search in the default
  // folder. Other providers keep the text as sent, and a blank one is refused later where a folder
  // is required.
  if (wire.provider == "dropbox")
    config.dropbox_app_folder = bd::unless_blank(wire.folder);
  else
    config.folder_path = wire.folder;
  config.webdav_url = std::move(wire.webdav_url);
  config.webdav_username = std::move(wire.webdav_username);
  config.webdav_cert_sha256 = bd::unless_blank(std::move(wire.webdav_cert_sha256));
  // Host, port and certificate are copied as a set; lan_settings_refusal has already ruled out a
  // partial one.
  if (!bd::blank(wire.lan_host)) {
    config.lan_host = std::move(wire.lan_host);
    config.lan_port = wire.lan_port;
    config.lan_cert_der_b64 = std::move(wire.lan_cert_der_b64);
  }
  if (wire.provider == "s3") {
    config.s3_bucket = std::move(wire.s3_bucket);
    config.s3_region = std::move(wire.s3_region);
    config.s3_access_key = std::move(wire.s3_access_key);
    config.s3_endpoint = bd::unless_blank(std::move(wire.s3_endpoint));
  }
  // A token given on the wire takes the place of one in `secrets`; without one, the token in
  // `secrets` stays.
  if (wire.provider == "lan" && wire.lan_token) secrets.lan_token = std::move(wire.lan_token);
  request.secrets = std::move(secrets);
  request.lan_pairing_code = std::move(wire.lan_pairing_code);
  request.master_password = std::move(master_password);
  request.vault_name = std::move(vault_name);
  request.vault_id = std::move(vault_id);
  return request;
}

// Returns the first reason to refuse, or nullopt when the provider has what it needs. Provider
// names are compared exactly, so "Dropbox" with a capital ends at the last line as unsupported.
std::optional<FfiError> join_request_refusal(const JoinRequest& request) {
  const SyncConfig& config = request.config;
  const std::string& provider = config.provider;
  if (provider == "lan") {
    if (!config.lan_host || !config.lan_port || !config.lan_cert_der_b64) return bd::refusal("lan config missing");
    // Decoded just to test it, so that a malformed certificate is refused before pairing or
    // opening the store.
    if (!base::base64_decode(*config.lan_cert_der_b64, base::Base64Form::standard_padded))
      return bd::refusal("lan cert not base64");
    if (!is_set(request.secrets.lan_token) && bd::blank(request.lan_pairing_code))
      return bd::refusal("lan pairing code or token required");
    return std::nullopt;
  }
  if (provider == "webdav") {
    if (bd::blank(config.webdav_url)) return bd::refusal("webdav url is empty");
    if (bd::blank(config.webdav_username)) return bd::refusal("webdav username is empty");
    if (!is_set(request.secrets.webdav_password)) return bd::refusal("webdav password is empty");
    // The prefix is compared as it stands: a scheme in capitals or a space in front of it is
    // refused.
    if (!config.webdav_url->starts_with("http://") && !config.webdav_url->starts_with("https://"))
      return bd::refusal("webdav url must start with http:// or https://");
    return std::nullopt;
  }
  if (bd::folder_provider(provider)) {
    if (bd::blank(config.folder_path)) return bd::refusal("folder_path is empty");
    return std::nullopt;
  }
  if (provider == "dropbox") {
    if (!is_set(request.secrets.dropbox_token)) return bd::refusal("dropbox token is empty");
    return std::nullopt;
  }
  if (provider == "s3") {
    if (bd::blank(config.s3_bucket)) return bd::refusal("s3 bucket is empty");
    if (bd::blank(config.s3_region)) return bd::refusal("s3 region is empty");
    if (bd::blank(config.s3_access_key)) return bd::refusal("s3 access key is empty");
    if (!is_set(request.secrets.s3_secret_key)) return bd::refusal("s3 secret key is empty");
    // The endpoint is optional, and its scheme is checked only when one is given.
    if (config.s3_endpoint && !config.s3_endpoint->starts_with("http://") &&
        !config.s3_endpoint->starts_with("https://"))
      return bd::refusal("s3 endpoint must start with http:// or https://");
    return std::nullopt;
  }
  if (provider == "onedrive") {
    if (!is_set(request.secrets.onedrive_token)) return bd::refusal("onedrive token is empty");
    return std::nullopt;
  }
  return bd::refusal("unsupported provider: " + provider);
}

std::vector<base::Uuid> remote_bundle_folders(const std::vector<sync_core::RemoteFileEntry>& entries) {
  std::vector<base::Uuid> found;
  for (const auto& entry : entries) {
    std::string_view path = entry.path;
    while (path.starts_with('/')) path.remove_prefix(1);
    const auto slash = path.find('/');
    // Accepts the bundle file directly inside a top-level folder. A file in the root has no slash,
    // and "<uuid>/sub/<bundle>" leaves "sub/<bundle>" after the first slash, so both are passed
    // over, as are folders whose name is not a UUID.
    if (slash == std::string_view::npos || path.substr(slash + 1) != sync_core::keyset_bundle_file_name) continue;
    if (auto uuid = base::parse_uuid(path.substr(0, slash))) found.push_back(*uuid);
  }
  std::ranges::sort(found, [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
  // std::unique drops equal neighbours only, hence the sort before it. Duplicates can arise when
  // the listing names the same file with and without a leading slash.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// For callers that hold just the password text. find_remote_vault uses the other overload, so that
// the derived keys also serve to open the chosen bundle.
CoreResult<base::Uuid> pick_remote_vault(const sync_core::RemoteStore& store, std::string_view master_password) {
  crypto_core::account::PasswordKeys password(master_password);
  return pick_remote_vault(store, password);
}

CoreResult<base::Uuid> pick_remote_vault(const sync_core::RemoteStore& store,
                                         crypto_core::account::PasswordKeys& password) {
  // This one listing serves both to find the vault folders and to compare their modification
  // times.
  auto entries = store.list();
  if (!entries) return std::unexpected(vault_error_from_sync(std::move(entries.error())));
  const auto folders = remote_bundle_folders(*entries);
  // bootstrap_vault_from_sync relies on this exact error to look in the default Dropbox folder.
  if (folders.empty()) return std::unexpected(FfiError::NotFound{});
  // A single vault is returned without trying the password; a wrong one then shows in open_bundle,
  // with its own error.
  if (folders.size() == 1) return folders.front();
  auto bundles = bd::fetch_bundles(store, folders);
  if (!bundles) return std::unexpected(std::move(bundles.error()));
  std::vector<bd::VaultCandidate> candidates;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const auto& bundle = (*bundles)[i];
    // Drops vaults whose bundle could not be fetched or does not open with this password, such as
    // those of another account on the same storage.
    if (!bundle || !password.unlock(bundle->account)) continue;
    std::optional<crypto_core::RawId> first;
    if (!bundle->account.vaults.empty()) first = bundle->account.vaults.front().vault_id;
    candidates.push_back(
        {bundle->account.account_id, first, folders[i], bd::latest_change_under(*entries, folders[i])});
  }
  // Bundle files were listed, but none could be both fetched and opened with this password.
  if (candidates.empty()) return std::unexpected(FfiError::InvalidCredentials{});
  return bd::choose_candidate(candidates);
}

CoreResult<BootstrapResult> bootstrap_vault_from_sync(session::CoreState& state, JoinRequest request) {
  if (request.master_password.view().empty()) return bd::refused("master password is empty");
  // Planned before the settings are checked, so a device that already has an account gets
  // AlreadyExists even when the request is incomplete.
  auto local = bd::plan_local_vault(request);
  if (!local) return std::unexpected(std::move(local.error()));
  if (auto refusal = join_request_refusal(request)) return std::unexpected(std::move(*refusal));
  // Must follow the refusal check, whose guarantees it depends on, and precede the opening of the
  // store, which needs the token it fills in.
  if (auto token = bd::obtain_lan_token(request); !token) return std::unexpected(std::move(token.error()));
  auto store = open_remote_store(state, request.config, request.secrets, local->id);
  if (!store) return std::unexpected(std::move(store.error()));

  auto found = bd::find_remote_vault(**store, request);
  // The sync page keeps a Dropbox vault in its default folder unless told
  // otherwise, and the join page names no folder: a join that finds no
  // vault in the account root looks there too, and keeps that folder.
  if (!found && found.error().ffi_error() != nullptr && found.error().ffi_error()->is<FfiError::NotFound>() &&
      request.config.provider == "dropbox" && !request.config.dropbox_app_folder) {
    request.config.dropbox_app_folder = std::string(default_dropbox_app_folder);
    // The folder is part of the configuration, so a new store has to be opened for the change to
    // take effect; the search then starts over in it.
    store = open_remote_store(state, request.config, request.secrets, local->id);
    if (!store) return std::unexpected(std::move(store.error()));
    found = bd::find_remote_vault(**store, request);
  }
  if (!found) return std::unexpected(std::move(found.error()));
  const base::Uuid remote = found->remote;
  // A reference into `found`, which therefore has to stay unchanged until the end of the function.
  const bd::OpenedBundle& opened = found->opened;
  // This test must come before the write: rollback_vault_folder deletes the whole folder, and
  // without the test that could be a vault from before this join.
  if (metadata_readable(local->folder)) return std::unexpected(FfiError::AlreadyExists{});
  local->display_name = bd::display_name_of(request.vault_name, opened.bundle, remote);
  // What the first round should bring, read before anything is written, so
  // that a round cut short can say how much it left; a manifest that does
  // not open refuses the join as it refuses every other computer's round,
  // rather than leaving an empty vault signed in.
  session::KeyManifestCipher sealer(opened.keys);
  // Other errors than an unreadable manifest, such as a connection that breaks, do not stop the
  // join; first_round then reports the round as not complete.
  const auto expected = sync_core::manifest::fetch_remote_manifest(**store, sealer, remote);
  if (!expected && expected.error().is<sync_core::SyncError::RemoteManifestUnreadable>())
    return std::unexpected(FfiError::from_sync_error(expected.error()));

  if (auto written = bd::write_bootstrap_files(*local, opened, bd::kept_config(request.config), state.clock());
      !written) {
    bd::rollback_vault_folder(local->folder);
    return std::unexpected(std::move(written.error()));
  }
  const auto first = bd::first_round(state, local->folder, **store, opened, remote, expected);
  bd::repair_downloaded_vault(state, local->folder, opened.keys);
  // Set after the write has succeeded, so a join that was rolled back does not become the active
  // vault.
  if (auto active = state.set_active_vault_id(local->id); !active) return std::unexpected(std::move(active.error()));
  if (auto kept = bd::keep_secrets(*local, opened.keys, request.secrets); !kept)
    return std::unexpected(std::move(kept.error()));
  bd::sign_in(state, *local, opened.account);
  // An incomplete first round is still a successful join. If 12 items did not arrive, the caller
  // gets items_pending = 12 and complete = false beside the folder and the remote id.
  return BootstrapResult{base::lossy_utf8(local->folder.native()), remote.to_string(), first.items_pending,
                         first.complete, first.store_unreachable};
}

// ---- Bridge function 14.

std::expected<BootstrapResult, FfiError> bootstrap_vault_from_sync(
    std::string provider, std::optional<std::string> folder_path, std::optional<std::string> webdav_url,
    std::optional<std::string> webdav_username, std::optional<std::string> webdav_cert_sha256,
    std::optional<std::string> lan_host, std::optional<std::uint16_t> lan_port,
    std::optional<std::string> lan_cert_der_b64, std::optional<base::SecretString> lan_pairing_code,
    std::optional<base::SecretString> lan_token, SyncSecrets secrets, base::SecretString master_password,
    std::optional<std::string> vault_name, std::optional<std::string> target_vault_id,
    std::optional<std::string> s3_bucket, std::optional<std::string> s3_region,
    std::optional<std::string> s3_access_key, std::optional<std::string> s3_endpoint) {
  // Filled by position, so the order must match the fields of WireJoinArguments. Many neighbours
  // share the type std::optional<std::string>, and two of them swapped would still compile.
  WireJoinArguments wire{std::move(provider),
                         std::move(folder_path),
                         std::move(webdav_url),
                         std::move(webdav_username),
                         std::move(webdav_cert_sha256),
                         std::move(lan_host),
                         lan_port,
                         std::move(lan_cert_der_b64),
                         std::move(lan_pairing_code),
                         std::move(lan_token),
                         std::move(s3_bucket),
                         std::move(s3_region),
                         std::move(s3_access_key),
                         std::move(s3_endpoint)};
  auto request = join_request_from_wire(std::move(wire), std::move(secrets), std::move(master_password),
                                        std::move(vault_name), std::move(target_vault_id));
  if (!request) return std::unexpected(std::move(request.error()));
  return ffi_result(bootstrap_vault_from_sync(session::core_state(), std::move(*request)));
}

}  // namespace safecore::api::sync
