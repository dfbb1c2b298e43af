/*
 * Gives the backup its output and input files. StreamedFileReplacement is used as create, any
 * number of writes, then commit; its destructor removes the temporary file unless the commit got
 * past the rename. MappedFile owns a mapping whose text() stays valid while the object, or the one
 * it was moved into, lives. Both types hand over ownership on a move, so one object alone cleans
 * up.
 */
#include "vault_core/backup/backup_files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/random.hpp"

namespace vault_core::backup {

namespace {

constexpr std::size_t buffer_size = 8192;

VaultError errno_error(std::string_view what, const Path& path) {
  // Read before anything else, since formatting the message may itself change errno.
  const int code = errno;
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(code)), code);
}

}  // namespace

VaultResult<StreamedFileReplacement> StreamedFileReplacement::create(const Path& target) {
  Path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // A random part keeps two exports to one path in one process apart.
  std::array<std::uint8_t, 8> random{};
  if (!base::fill_random(random))
    return std::unexpected(VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng)));
  std::uint64_t tag = 0;
  // Joins the bytes with the first one highest: 01 02 03 04 05 06 07 08 becomes 0102030405060708
  // in the name.
  for (std::uint8_t b : random) tag = (tag << 8) | b;
  // Kept in the target's own folder because rename() cannot cross file systems.
  const Path temp = folder / fmt::format(".{}.tmp.{}.{:016x}", target.filename().string(), ::getpid(), tag);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_error("create", temp));
  StreamedFileReplacement file(fd, temp, target);
  file.buffer_.reserve(buffer_size);
  return file;
}

StreamedFileReplacement::StreamedFileReplacement(StreamedFileReplacement&& other) noexcept
    : fd_(other.fd_),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      buffer_(std::move(other.buffer_)),
      committed_(other.committed_) {
  // Without these two lines the moved-from object would close the descriptor and delete the
  // temporary file that the new object now owns.
  other.fd_ = -1;
  other.committed_ = true;
}

StreamedFileReplacement::~StreamedFileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

VaultResult<void> StreamedFileReplacement::flush_buffer() {
  std::size_t done = 0;
  // write() may take less than asked: if it accepts 5000 of 8192 bytes, the next round offers the
  // remaining 3192.
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error("write", temp_));
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

VaultResult<void> StreamedFileReplacement::write(std::string_view text) {
  while (!text.empty()) {
    // A successful call leaves the buffer less than full, so there is room for at least one byte
    // here. With 8000 bytes held, a text of 500 gives 192, is flushed, and leaves 308 in the
    // buffer. Callers stop at the first error.
    const std::size_t room = buffer_size - buffer_.size();
    const std::size_t take = std::min(room, text.size());
    buffer_.append(text.substr(0, take));
    text.remove_prefix(take);
    if (buffer_.size() == buffer_size)
      if (auto flushed = flush_buffer(); !flushed) return flushed;
  }
  return {};
}

VaultResult<void> StreamedFileReplacement::commit() {
  if (auto flushed = flush_buffer(); !flushed) return flushed;
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd_) != 0) return std::unexpected(errno_error("fsync", temp_));
  const int fd = fd_;
  // Cleared before close() so that the destructor does not close the same number again, even when
  // close() reports an error.
  fd_ = -1;
  if (::close(fd) != 0) return std::unexpected(errno_error("close", temp_));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return std::unexpected(errno_error("rename", temp_));
  committed_ = true;
  Path folder = target_.parent_path();
  // The rename changes the folder, which the fsync of the file does not cover.
  if (auto synced = base::sync_directory(folder.empty() ? Path(".") : folder); !synced)
    return std::unexpected(VaultError::io(synced.error()));
  return {};
}

VaultResult<MappedFile> MappedFile::open(const Path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_error("open", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Built before close(), which may overwrite errno.
    auto error = errno_error("stat", path);
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(VaultError::io(fmt::format("open {}: not a regular file", path.string())));
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap() refuses a length of zero, so an empty file becomes a null mapping with empty text,
  // which the destructor leaves alone.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The error is taken before the close, which could change errno. A mapping outlives its
  // descriptor, so closing is right in both cases.
  auto error = data == MAP_FAILED ? std::optional<VaultError>(errno_error("map", path)) : std::nullopt;
  ::close(fd);
  if (error) return std::unexpected(std::move(*error));
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace vault_core::backup
