// What the last security scan made of a vault's items, kept across a lock:
// sealed under a key derived from the vault's VMK, which only an unlocked
// account has, so the first scan after the unlock reads again only the items
// whose files changed meanwhile (the same after a restart, from its file). What the cache holds is what it holds while
// unlocked (no password's text); its trace key goes with it, sealed too.
#pragma once

#include <filesystem>
#include <optional>

#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::watchtower {

// The cache sealed under the keys; none when it holds nothing to keep.
std::optional<crypto_core::SealedBlob> seal_scan_cache(const ScanCache& cache, const crypto_core::VaultKeys& keys);
// The cache a seal under these keys held; none under other keys or for
// bytes that do not read whole. Every entry it gives is marked as from
// before a lock.
std::optional<ScanCache> open_scan_cache(const crypto_core::SealedBlob& sealed, const crypto_core::VaultKeys& keys);

// At a lock, with the sessions still open: the cache the audit state gave
// up (AuditState::take_scan_cache_at_lock) kept sealed under its vault's
// keys for the next unlock, and written beside the vault's files for the
// first unlock after a restart.
void seal_scan_cache_for_unlock(session::CoreState& state, AuditState& audit, ScanCache last);
// The cache sealed and written beside its vault's files now, while unlocked; false when it was not.
bool write_scan_cache(session::CoreState& state, const ScanCache& cache);
// What the last lock wrote beside the vault's files; none when there is nothing to be read.
std::optional<crypto_core::SealedBlob> sealed_scan_on_disk(const std::filesystem::path& vault_root);

}  // namespace safecore::api::watchtower
