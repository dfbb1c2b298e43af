/*
 * Keeps the token of a held publish lock in a file in the vault folder, so that a later round can
 * still release the lock. HeldLock writes the file when it is built with a token and removes it
 * once the store has accepted the release. A refused release writes it again, and
 * release_stranded_lock reads it back and repeats the request.
 */
#include "sync_core/engine/publish_lock.hpp"

#include <system_error>
#include <utility>

#include "sync_core/engine/files.hpp"

namespace sync_core::engine {

namespace {

std::filesystem::path file_of(const std::filesystem::path& vault_folder) {
  return vault_folder / stranded_lock_file_name;
}

void forget_stranded_lock(const std::filesystem::path& vault_folder) {
  // The overload with an error code does not throw on a failed removal, and a file already gone is
  // no error.
  std::error_code error;
  std::filesystem::remove(file_of(vault_folder), error);
}

}  // namespace

// The path on the first line, the token (which may hold line breaks) after it.
std::optional<StrandedLock> read_stranded_lock(const std::filesystem::path& vault_folder) {
  std::error_code error;
  if (!std::filesystem::exists(file_of(vault_folder), error)) return std::nullopt;
  auto bytes = read_whole_file(file_of(vault_folder));
  if (!bytes) return std::nullopt;
  const std::string text(bytes->begin(), bytes->end());
  const std::size_t newline = text.find('\n');
  // Both parts must be non-empty: "a\nb" gives path "a" and token "b", while "\nb" and "a\n" read
  // as none.
  if (newline == std::string::npos || newline == 0 || newline + 1 >= text.size()) return std::nullopt;
  return StrandedLock{text.substr(0, newline), text.substr(newline + 1)};
}

SyncResult<void> write_stranded_lock(const std::filesystem::path& vault_folder, const StrandedLock& lock) {
  const std::string text = lock.path + "\n" + lock.token;
  return write_atomic(file_of(vault_folder), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<SyncError> release_stranded_lock(const RemoteStore& store, const std::filesystem::path& vault_folder) {
  std::error_code error;
  if (!std::filesystem::exists(file_of(vault_folder), error)) return std::nullopt;
  const auto stranded = read_stranded_lock(vault_folder);
  if (stranded)
    if (auto released = store.release_lock(stranded->path, stranded->token); !released)
      return std::move(released.error());
  // Reached after a successful release, but also when the file exists and gives no usable path and
  // token. After a failed release the return above keeps the file.
  forget_stranded_lock(vault_folder);
  return std::nullopt;
}

HeldLock::HeldLock(const RemoteStore& store, std::filesystem::path vault_folder, std::string path,
                   std::optional<std::string> token)
    : store_(store), vault_folder_(std::move(vault_folder)), path_(std::move(path)), token_(std::move(token)) {
  // Where even that fails, a lock of a process killed now only expires on its own.
  if (token_) (void)write_stranded_lock(vault_folder_, {path_, *token_});
}

std::optional<SyncError> HeldLock::release() {
  if (!token_) return std::nullopt;
  // The token is cleared before the store is asked, so a second call, such as the destructor's
  // after an explicit release, returns at once and sends no second request.
  const std::string token = *std::exchange(token_, std::nullopt);
  auto released = store_.release_lock(path_, token);
  if (released) {
    forget_stranded_lock(vault_folder_);
    return std::nullopt;
  }
  // Where even that fails, the lock only expires on its own.
  (void)write_stranded_lock(vault_folder_, {path_, token});
  return std::move(released.error());
}

}  // namespace sync_core::engine
