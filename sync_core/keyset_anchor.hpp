// The anti-rollback anchor beside a vault ("sync.keyset.version.json",
// sealed): the highest keyset bundle version this device accepted and
// whether it ever saw a tagged bundle. With it, a round refuses a bundle
// that went back, lost its tag, no longer opens or vanished, and recognises
// that another device rotated the vault's keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "sync_core/error.hpp"
#include "sync_core/remote_store.hpp"
#include "sync_core/sealer.hpp"

namespace sync_core {

inline constexpr std::string_view keyset_anchor_file_name = "sync.keyset.version.json";

struct KeysetAnchor {
  std::uint64_t last_seen_version = 0;
  bool tagged = false;
  friend bool operator==(const KeysetAnchor&, const KeysetAnchor&) = default;
};

// No anchor when the file does not exist; a file that does not open under
// this vault's keys is DataCorrupted, advising to delete it.
SyncResult<std::optional<KeysetAnchor>> read_keyset_anchor(const std::filesystem::path& vault_folder,
                                                           const SyncSealer& sealer);
SyncResult<std::optional<std::uint64_t>> read_keyset_anchor_version(const std::filesystem::path& vault_folder,
                                                                    const SyncSealer& sealer);
// Sealed and replaced atomically; a file-write failure is Vault.
SyncResult<void> write_keyset_anchor(const std::filesystem::path& vault_folder, std::uint64_t version, bool tagged,
                                     const SyncSealer& sealer, const base::Clock& clock = base::system_clock());
// Writes `version`, keeping the anchor's own `tagged` (false without one).
SyncResult<void> record_keyset_anchor(const std::filesystem::path& vault_folder, std::uint64_t version,
                                      const SyncSealer& sealer, const base::Clock& clock = base::system_clock());

// DataCorrupted when the remote version is below the anchor's.
SyncResult<void> check_keyset_regression(std::optional<std::uint64_t> anchor_version, std::uint64_t remote_version);

// The text of the error when another device rotated the vault's keys: the
// code "vault_rekeyed" first, which the UI reads as the error's cause. The
// one text of that error, wherever it is made.
inline constexpr std::string_view vault_rekeyed_text =
    "vault_rekeyed: this vault's keys were changed on another device \u2014 rejoin with the master password";

// What a round's keyset check works with.
struct KeysetCheck {
  const RemoteStore& store;
  base::Uuid vault_id{};
  std::filesystem::path vault_folder;
  const SyncSealer& sealer;
  const base::Clock& clock = base::system_clock();
};

// The round's error when fetching the remote manifest failed with `fetch_error`:
// the "vault_rekeyed" error when the bundle says another device rotated the
// keys, else `fetch_error` itself.
SyncError keyset_error_after_failed_manifest(const KeysetCheck& check, SyncError fetch_error);
// After the remote manifest was fetched: checks the bundle against the anchor
// and moves the anchor forward.
SyncResult<void> check_keyset_against_anchor(const KeysetCheck& check);

}  // namespace sync_core
