// File access for the backup: a streamed replacement of the output file
// (an earlier file at the path survives a failed export), and a read-only
// mapping of the input file that both reading passes walk without copying it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vault_core/error.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::backup {

// Writes through an 8 KiB buffer into a new temporary file beside the
// target (O_EXCL, O_NOFOLLOW, mode 0600); commit() flushes it to disk and
// renames it over the target. Dropped without commit, the temporary goes.
class StreamedFileReplacement {
 public:
  static VaultResult<StreamedFileReplacement> create(const Path& target);
  StreamedFileReplacement(StreamedFileReplacement&&) noexcept;
  StreamedFileReplacement& operator=(StreamedFileReplacement&&) = delete;
  ~StreamedFileReplacement();

  VaultResult<void> write(std::string_view text);
  VaultResult<void> commit();

 private:
  StreamedFileReplacement(int fd, Path temp, Path target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
  VaultResult<void> flush_buffer();

  int fd_ = -1;
  Path temp_;
  Path target_;
  std::string buffer_;
  bool committed_ = false;
};

// The whole file as text, mapped read-only.
class MappedFile {
 public:
  static VaultResult<MappedFile> open(const Path& path);
  MappedFile(MappedFile&&) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  std::string_view text() const noexcept { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vault_core::backup
