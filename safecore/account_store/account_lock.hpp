// "account.json" is changed by several workers and processes at once (vault
// creation and deletion, password changes, adoption from another computer).
// Its entries hold each vault's only key wrap, so no change may be lost:
// every write of the file, and every read-modify-write around one, runs
// under one process-wide mutex and an advisory flock on "account.json.lock"
// beside it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

#include "crypto_core/records.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::account_store {

inline constexpr std::string_view account_lock_file_name = "account.json.lock";

// Holds the account file for one change; the data directory is created when missing.
class AccountFileLock {
 public:
  static std::expected<AccountFileLock, FfiError> acquire(const std::filesystem::path& data_dir);
  AccountFileLock(AccountFileLock&& other) noexcept;
  AccountFileLock& operator=(AccountFileLock&&) = delete;
  AccountFileLock(const AccountFileLock&) = delete;
  ~AccountFileLock();

 private:
  AccountFileLock(std::unique_lock<std::mutex> process_lock, int fd) noexcept
      : process_lock_(std::move(process_lock)), fd_(fd) {}
  std::unique_lock<std::mutex> process_lock_;
  int fd_ = -1;
};

using AccountChange = std::function<std::expected<void, FfiError>(crypto_core::AccountKeySet&)>;

// Reads "account.json", applies the change and writes the result, all under
// the account file lock. A failed read or change writes nothing. Returns the
// key set as written.
std::expected<crypto_core::AccountKeySet, FfiError> update_account(const std::filesystem::path& data_dir,
                                                                   const AccountChange& change);

// Appends the entry (replacing one for the same vault UUID in its place).
std::expected<void, FfiError> add_vault_entry(const std::filesystem::path& data_dir,
                                              crypto_core::AccountVaultEntry entry);
// Removes every entry for that vault UUID; none is fine.
std::expected<void, FfiError> remove_vault_entry(const std::filesystem::path& data_dir,
                                                 const crypto_core::RawId& vault_uuid);

// Takes the password wrap and KDF parameters of another computer's key set
// of the same account (else InvalidInput "account id mismatch", nothing
// written), then records `changed_at`.
std::expected<void, FfiError> adopt_password_wrap(const std::filesystem::path& data_dir,
                                                  const crypto_core::AccountKeySet& other, std::int64_t changed_at);

namespace detail {
// The write itself, for callers already holding the lock.
std::expected<void, FfiError> write_account(const std::filesystem::path& data_dir,
                                            const crypto_core::AccountKeySet& account);
}  // namespace detail

}  // namespace safecore::account_store
