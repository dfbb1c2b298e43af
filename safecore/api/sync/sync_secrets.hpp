// A vault's sync provider credentials: sealed under the vault's own keys in
// "sync.secrets.enc", and held in clear while the vault is unlocked in one
// process-wide cache by vault id, which every lock empties. A file that
// cannot be opened reads as no secrets; the user connects again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json/descriptors.hpp"
#include "base/secret.hpp"
#include "crypto_core/keys.hpp"
#include "generated/safecore/api/sync/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

inline constexpr std::string_view sync_secrets_file_name = "sync.secrets.enc";

// Present and not the empty text.
bool is_set(const std::optional<base::SecretString>& field) noexcept;
bool has_any_secret(const SyncSecrets& secrets) noexcept;

// The sealed plaintext: compact JSON, all seven keys in order, absent as null.
base::SecretString sync_secrets_plaintext(const SyncSecrets& secrets);
// Keys in any order, missing or null as absent, unknown keys skipped.
std::optional<SyncSecrets> parse_sync_secrets_plaintext(std::string_view plaintext);

using SecretsChange = std::function<void(SyncSecrets&)>;

// The cache. Its lock is solitary: never held together with another lock,
// so never across file access, cryptography or the sessions lock.
class SyncSecretsCache {
 public:
  SyncSecretsCache();

  std::expected<std::optional<SyncSecrets>, Aborted> find(std::string_view vault_id);
  std::expected<void, Aborted> insert(std::string vault_id, SyncSecrets secrets);
  std::expected<void, Aborted> remove(std::string_view vault_id);
  // Every entry, of every vault, even behind a poisoned lock; starts a new
  // unlock period.
  std::expected<void, Aborted> clear();
  // Counts the clears: a value taken before a lock differs after it.
  std::expected<std::uint64_t, Aborted> unlock_period();
  // Changes the vault's entry (`base` put in first when there is none) and
  // returns a copy of it; none, with nothing changed, when `only_in_period`
  // is given and a lock has come since.
  std::expected<std::optional<SyncSecrets>, Aborted> change(std::string_view vault_id, const SyncSecrets& base,
                                                            const SecretsChange& change,
                                                            std::optional<std::uint64_t> only_in_period);

 private:
  struct Entries {
    std::map<std::string, SyncSecrets, std::less<>> by_vault;
    std::uint64_t period = 0;
  };
  lock::Guarded<Entries> entries_;
};

// The process's cache.
SyncSecretsCache& sync_secrets_cache() noexcept;

// The vault's secrets: the cached entry, else the file opened under the
// vault's session. Empty when none are available; not cached when a file
// exists that cannot be opened yet (a locked vault), so a later call retries.
std::expected<SyncSecrets, Aborted> load_sync_secrets(session::CoreState& state, std::string_view vault_id);

// Seals the secrets into the folder's "sync.secrets.enc" (atomically), or
// deletes the file when no field is set.
std::expected<void, FfiError> persist_sync_secrets(const std::filesystem::path& vault_folder,
                                                   const crypto_core::VaultKeys& keys, const SyncSecrets& secrets);
// The same with the keys of the vault's session: NotUnlocked without one.
CoreResult<void> persist_vault_sync_secrets(session::CoreState& state, std::string_view vault_id,
                                            const SyncSecrets& secrets);

// Changes the vault's cached secrets, starting from what load_sync_secrets
// finds, and seals the result. A failed persist is logged; the cache keeps
// the change. With `only_in_period`, nothing at all happens once a lock has
// come after that period began (a token refresh finishing after the lock).
std::expected<void, Aborted> update_sync_secrets(session::CoreState& state, std::string_view vault_id,
                                                 const SecretsChange& change,
                                                 std::optional<std::uint64_t> only_in_period = std::nullopt);

}  // namespace safecore::api::sync

template <>
struct base::json::Record<safecore::api::sync::SyncSecrets> {
  using T = safecore::api::sync::SyncSecrets;
  static constexpr std::string_view name = "SyncSecrets";
  static constexpr auto fields = std::make_tuple(
      optional("webdav_password", &T::webdav_password), optional("dropbox_token", &T::dropbox_token),
      optional("dropbox_refresh_token", &T::dropbox_refresh_token), optional("onedrive_token", &T::onedrive_token),
      optional("onedrive_refresh_token", &T::onedrive_refresh_token), optional("s3_secret_key", &T::s3_secret_key),
      optional("lan_token", &T::lan_token));
};
