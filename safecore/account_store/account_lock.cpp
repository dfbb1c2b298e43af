#include "safecore/account_store/account_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/json_files.hpp"

namespace safecore::account_store {

namespace {

// One for the whole process. The flock alone would serialise the threads
// too (each opens its own description); the mutex keeps them from each
// holding a descriptor while they wait, and orders them without the kernel.
std::mutex& account_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::unexpected<FfiError> io_failure(int os_error, std::string_view what) {
  return std::unexpected(FfiError::from_io_error(base::IoError::from_errno(os_error, what)));
}

}  // namespace

std::expected<AccountFileLock, FfiError> AccountFileLock::acquire(const std::filesystem::path& data_dir) {
  std::unique_lock process_lock(account_file_mutex());
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error)
    return std::unexpected(
        FfiError::from_io_error(base::IoError::from_error_code(error, "create folder " + data_dir.string())));
  const std::filesystem::path lock_path = data_dir / account_lock_file_name;
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return io_failure(errno, "open " + lock_path.string());
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    return io_failure(saved, "lock " + lock_path.string());
  }
  return AccountFileLock(std::move(process_lock), fd);
}

AccountFileLock::AccountFileLock(AccountFileLock&& other) noexcept
    : process_lock_(std::move(other.process_lock_)), fd_(std::exchange(other.fd_, -1)) {}

AccountFileLock::~AccountFileLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) ::close(fd_);
}

std::expected<crypto_core::AccountKeySet, FfiError> update_account(const std::filesystem::path& data_dir,
                                                                   const AccountChange& change) {
  auto lock = AccountFileLock::acquire(data_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto account = load_account(data_dir);
  if (!account) return account;
  if (auto changed = change(*account); !changed) return std::unexpected(std::move(changed.error()));
  if (auto written = detail::write_account(data_dir, *account); !written)
    return std::unexpected(std::move(written.error()));
  return account;
}

std::expected<void, FfiError> add_vault_entry(const std::filesystem::path& data_dir,
                                              crypto_core::AccountVaultEntry entry) {
  auto updated = update_account(data_dir, [&](crypto_core::AccountKeySet& account) -> std::expected<void, FfiError> {
    auto& vaults = account.vaults;
    auto same = std::find_if(vaults.begin(), vaults.end(), [&](const auto& e) { return e.vault_id == entry.vault_id; });
    if (same != vaults.end())
      *same = std::move(entry);
    else
      vaults.push_back(std::move(entry));
    return {};
  });
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

std::expected<void, FfiError> remove_vault_entry(const std::filesystem::path& data_dir,
                                                 const crypto_core::RawId& vault_uuid) {
  auto updated = update_account(data_dir, [&](crypto_core::AccountKeySet& account) -> std::expected<void, FfiError> {
    std::erase_if(account.vaults, [&](const auto& e) { return e.vault_id == vault_uuid; });
    return {};
  });
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

std::expected<void, FfiError> adopt_password_wrap(const std::filesystem::path& data_dir,
                                                  const crypto_core::AccountKeySet& other, std::int64_t changed_at) {
  auto updated = update_account(data_dir, [&](crypto_core::AccountKeySet& local) -> std::expected<void, FfiError> {
    if (local.account_id != other.account_id) return std::unexpected(FfiError::InvalidInput{"account id mismatch"});
    local.wrapped_ark = other.wrapped_ark;
    local.kdf = other.kdf;
    return {};
  });
  if (!updated) return std::unexpected(std::move(updated.error()));
  return save_password_meta(data_dir, changed_at);
}

}  // namespace safecore::account_store
