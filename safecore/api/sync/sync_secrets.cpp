#include "safecore/api/sync/sync_secrets.hpp"

#include "safecore/api/sync/sync_config.hpp"

#include <system_error>
#include <utility>

#include "base/json/codec.hpp"
#include "base/log.hpp"
#include "crypto_core/item.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::sync {

namespace fs = std::filesystem;

namespace {

constexpr lock::LockInfo sync_secrets_lock{"sync secrets", "sync secrets mutex poisoned", lock::Rank::solitary};

bool secrets_file_exists(const fs::path& vault_folder) {
  return metadata_readable(vault_folder / sync_secrets_file_name);
}

// The file's secrets, or none when there is no file or it does not open.
// Only a blob that exists, parses and then fails to open is logged.
std::expected<std::optional<SyncSecrets>, Aborted> open_secrets_file(session::CoreState& state,
                                                                     std::string_view vault_id,
                                                                     const fs::path& vault_folder) {
  if (!secrets_file_exists(vault_folder)) return std::nullopt;
  auto text = read_file(vault_folder / sync_secrets_file_name);
  if (!text) return std::nullopt;
  auto blob = base::json::read<crypto_core::EncryptedItemBlob>(*text);
  if (!blob) return std::nullopt;
  auto plain =
      state.with_session(vault_id, [&](session::Session& session) -> std::expected<base::SecretBytes, FfiError> {
        auto opened = crypto_core::open_item(*blob, session::sync_secrets_item_id, session.keys);
        if (!opened) return std::unexpected(FfiError::from_crypto_error(std::move(opened.error())));
        return std::move(*opened);
      });
  if (!plain) {
    if (plain.error().is_aborted()) return std::unexpected(*plain.error().aborted());
    base::log_line("[Orbalen] sync secrets decrypt failed (" + plain.error().ffi_error()->display() +
                   ") — 按未配置处理,用户可重新连接");
    return std::nullopt;
  }
  const std::string_view plaintext(reinterpret_cast<const char*>(plain->data()), plain->size());
  return parse_sync_secrets_plaintext(plaintext);
}

void log_persist_failure(const CoreFailure& failure) {
  base::log_line("[Orbalen] persist sync secrets failed: " + failure.describe());
}

}  // namespace

bool is_set(const std::optional<base::SecretString>& field) noexcept { return field && !field->empty(); }

bool has_any_secret(const SyncSecrets& s) noexcept {
  return is_set(s.webdav_password) || is_set(s.dropbox_token) || is_set(s.dropbox_refresh_token) ||
         is_set(s.onedrive_token) || is_set(s.onedrive_refresh_token) || is_set(s.s3_secret_key) || is_set(s.lan_token);
}

base::SecretString sync_secrets_plaintext(const SyncSecrets& secrets) {
  base::SecretString out;
  base::json::write_compact(secrets, out);
  return out;
}

std::optional<SyncSecrets> parse_sync_secrets_plaintext(std::string_view plaintext) {
  auto secrets = base::json::read<SyncSecrets>(plaintext);
  if (!secrets) return std::nullopt;
  return std::move(*secrets);
}

SyncSecretsCache::SyncSecretsCache() : entries_(sync_secrets_lock) {}

std::expected<std::optional<SyncSecrets>, Aborted> SyncSecretsCache::find(std::string_view vault_id) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto found = (*entries)->by_vault.find(vault_id);
  if (found == (*entries)->by_vault.end()) return std::nullopt;
  return found->second;
}

std::expected<void, Aborted> SyncSecretsCache::insert(std::string vault_id, SyncSecrets secrets) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::move(entries.error()));
  (*entries)->by_vault.insert_or_assign(std::move(vault_id), std::move(secrets));
  return {};
}

std::expected<void, Aborted> SyncSecretsCache::remove(std::string_view vault_id) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (const auto found = (*entries)->by_vault.find(vault_id); found != (*entries)->by_vault.end())
    (*entries)->by_vault.erase(found);
  return {};
}

std::expected<void, Aborted> SyncSecretsCache::clear() {
  const bool was_poisoned = entries_.poisoned();
  {
    auto entries = entries_.lock_for_clearing();
    entries->by_vault.clear();
    ++entries->period;
  }
  if (was_poisoned) return std::unexpected(Aborted{std::string(sync_secrets_lock.poisoned_message)});
  return {};
}

std::expected<std::uint64_t, Aborted> SyncSecretsCache::unlock_period() {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::move(entries.error()));
  return (*entries)->period;
}

std::expected<std::optional<SyncSecrets>, Aborted> SyncSecretsCache::change(
    std::string_view vault_id, const SyncSecrets& base, const SecretsChange& change,
    std::optional<std::uint64_t> only_in_period) {
  auto entries = entries_.lock();
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (only_in_period && *only_in_period != (*entries)->period) return std::nullopt;
  auto found = (*entries)->by_vault.find(vault_id);
  if (found == (*entries)->by_vault.end()) found = (*entries)->by_vault.emplace(std::string(vault_id), base).first;
  change(found->second);
  return found->second;
}

SyncSecretsCache& sync_secrets_cache() noexcept {
  static auto* const cache = new SyncSecretsCache();  // never destroyed: workers may outlive static destruction
  return *cache;
}

std::expected<SyncSecrets, Aborted> load_sync_secrets(session::CoreState& state, std::string_view vault_id) {
  auto& cache = sync_secrets_cache();
  auto cached = cache.find(vault_id);
  if (!cached) return std::unexpected(std::move(cached.error()));
  if (*cached) return std::move(**cached);

  std::optional<SyncSecrets> loaded;
  if (auto folder = vault_dir(vault_id)) {
    auto opened = open_secrets_file(state, vault_id, *folder);
    if (!opened) return std::unexpected(std::move(opened.error()));
    loaded = std::move(*opened);
  }
  if (!loaded) {
    auto folder = vault_dir(vault_id);
    // Not cached: a later call (after the unlock, say) tries again.
    if (!folder || secrets_file_exists(*folder)) return SyncSecrets{};
    loaded = SyncSecrets{};
  }
  if (auto inserted = cache.insert(std::string(vault_id), *loaded); !inserted)
    return std::unexpected(std::move(inserted.error()));
  return std::move(*loaded);
}

std::expected<void, FfiError> persist_sync_secrets(const fs::path& vault_folder, const crypto_core::VaultKeys& keys,
                                                   const SyncSecrets& secrets) {
  if (!has_any_secret(secrets)) return remove_if_present(vault_folder, sync_secrets_file_name);
  const base::SecretString plaintext = sync_secrets_plaintext(secrets);
  auto blob = crypto_core::seal_item(plaintext.as_bytes(), session::sync_secrets_item_id, keys);
  if (!blob) return std::unexpected(FfiError::from_crypto_error(std::move(blob.error())));
  // Atomic: a crash mid-write must not cost the credentials.
  auto written =
      write_file_atomic(vault_folder / sync_secrets_file_name, json_text(*blob, base::json::Layout::compact));
  if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

CoreResult<void> persist_vault_sync_secrets(session::CoreState& state, std::string_view vault_id,
                                            const SyncSecrets& secrets) {
  auto folder = vault_dir(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  return state.with_session(
      vault_id, [&](session::Session& session) { return persist_sync_secrets(*folder, session.keys, secrets); });
}

std::expected<void, Aborted> update_sync_secrets(session::CoreState& state, std::string_view vault_id,
                                                 const SecretsChange& change,
                                                 std::optional<std::uint64_t> only_in_period) {
  auto& cache = sync_secrets_cache();
  if (only_in_period) {
    auto period = cache.unlock_period();
    if (!period) return std::unexpected(std::move(period.error()));
    if (*period != *only_in_period) return {};
  }
  // From what is stored, so the other providers' secrets stay in the file.
  auto stored = load_sync_secrets(state, vault_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto changed = cache.change(vault_id, *stored, change, only_in_period);
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (!*changed) return {};
  auto persisted = persist_vault_sync_secrets(state, vault_id, **changed);
  if (!persisted) {
    if (persisted.error().is_aborted()) return std::unexpected(*persisted.error().aborted());
    log_persist_failure(persisted.error());
  }
  return {};
}

}  // namespace safecore::api::sync
