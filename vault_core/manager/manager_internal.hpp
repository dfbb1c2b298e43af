// Shared by the sources of the vault handle; not part of its interface.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_set>

#include "base/locked_box.hpp"
#include "base/random.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/manager/batch_positions.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/manager/vault_manager.hpp"
#include "vault_core/store/file_changes.hpp"

namespace vault_core::manager {

// The checks that passed on this handle, by digest. Bounded: past the limit
// it starts again empty, which only costs checks done again.
class VerifiedChecks {
 public:
  bool knows(const VerifiedDigest& digest) const {
    std::shared_lock lock(mutex_);
    return digests_.contains(digest);
  }
  void add(std::span<const VerifiedDigest> digests) {
    std::unique_lock lock(mutex_);
    if (digests_.size() + digests.size() > most_digests) digests_.clear();
    digests_.insert(digests.begin(), digests.end());
  }

 private:
  static constexpr std::size_t most_digests = 1u << 18;
  struct Hash {
    std::size_t operator()(const VerifiedDigest& digest) const noexcept {
      std::size_t value;
      std::memcpy(&value, digest.data(), sizeof value);  // already uniform
      return value;
    }
  };
  mutable std::shared_mutex mutex_;
  std::unordered_set<VerifiedDigest, Hash> digests_;
};

// The handle's four locks with what each guards. When held together they
// are taken in this order: batch, index, signing, verifying.
struct VaultManager::Locks {
  std::mutex batch_mutex;
  std::optional<ManifestPayload> batch_manifest;
  BatchPositions batch_positions;  // of batch_manifest's entries
  std::uint32_t pending_saves = 0;
  std::optional<FileChanges> batch_changes;  // present exactly while a batch runs
  std::optional<VaultError> batch_refused;

  std::mutex index_mutex;
  SessionIndex index;

  std::mutex signing_mutex;
  std::optional<base::LockedBox<crypto_core::SigningKey>> signing_key;  // for as long as the handle lives

  std::mutex verifying_mutex;
  std::optional<crypto_core::VerifyingKey> verifying_key;

  VerifiedChecks verified;  // its own lock, taken alone
  std::atomic<std::uint64_t> curve_checks{0};
  std::atomic<std::uint64_t> manifest_copies{0};
};

// A change's file steps: while a batch runs, a part of the batch's steps
// (taken back alone when the change fails, kept with the batch otherwise),
// else its own. Not kept, they are taken back when the scope ends.
class VaultManager::ChangeScope {
 public:
  explicit ChangeScope(const VaultManager& vault) : locks_(*vault.locks_) {
    std::lock_guard lock(locks_.batch_mutex);
    if (locks_.batch_changes) {
      batch_ = &*locks_.batch_changes;
      outer_part_ = batch_->begin_part();
    }
  }
  ~ChangeScope() {
    if (kept_ || batch_ == nullptr) return;
    if (batch_->undo_part(outer_part_)) return;
    std::lock_guard lock(locks_.batch_mutex);
    if (!locks_.batch_refused)
      locks_.batch_refused = VaultError::io("a refused change of the batch could not be taken back", EIO);
  }
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

  FileChanges& changes() noexcept { return batch_ != nullptr ? *batch_ : own_; }
  void keep() noexcept {
    kept_ = true;
    if (batch_ != nullptr)
      batch_->end_part(outer_part_);
    else
      own_.keep();
  }

 private:
  Locks& locks_;
  FileChanges own_;
  FileChanges* batch_ = nullptr;
  std::size_t outer_part_ = 0;
  bool kept_ = false;
};

// The manifest is sealed like an item whose id is the nil UUID.
inline constexpr crypto_core::RawId manifest_seal_id{};

inline VaultError random_failure(const base::RandomError&) {
  return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng));
}

inline base::Uuid vault_uuid(const VaultKeys& keys) { return base::Uuid{keys.vault_id}; }

// Whether the record is the one of this item in this vault: a genuine file
// copied under another item's name, or from another vault, is not.
inline bool record_belongs(const ItemRecord& record, const base::Uuid& id, const VaultKeys& keys) {
  return record.id == id && record.vault_id == vault_uuid(keys);
}

// Runs work(i) once for every i below `count`, spread over the usable cores
// with at least `per_thread` of them a thread (starting one costs more than
// fewer). While a test counts this thread's file operations, all of them
// run here. Returns when every one has run.
void spread_over_cores(std::size_t count, std::size_t per_thread, const std::function<void(std::size_t)>& work);

}  // namespace vault_core::manager
