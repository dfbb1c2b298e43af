#include "vault_core/store/file_changes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"

namespace vault_core {

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const Path& path) {
  struct ::stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

VaultError errno_failure(std::string_view what, const Path& path) {
  const int error = errno;
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), std::generic_category().message(error)), error);
}

bool same_file(const Path& a, const Path& b) {
  struct ::stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool rename_back(const Path& from, const Path& to) {
  if (base::io_fault::should_fail(base::io_fault::Need::names)) return false;
  // A file never replaced is still the kept link itself, which a rename would leave.
  if (same_file(from, to)) return ::unlink(from.c_str()) == 0;
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  (void)base::sync_directory(to.parent_path().empty() ? Path(".") : to.parent_path());
  return true;
}

}  // namespace

FileChanges::FileChanges(FileChanges&& other) noexcept
    : durability_(other.durability_),
      steps_(std::exchange(other.steps_, {})),
      part_start_(std::exchange(other.part_start_, 0)),
      disk_refusal_(std::exchange(other.disk_refusal_, std::nullopt)) {}

VaultResult<void> FileChanges::noted(VaultResult<void> outcome) {
  if (outcome || disk_refusal_ || outcome.error().kind() != VaultError::Kind::Io) return outcome;
  const int error = outcome.error().os_error();
  if (error == ENOSPC || error == EDQUOT || error == EROFS) disk_refusal_ = outcome.error();
  return outcome;
}

FileChanges::~FileChanges() {
  if (!steps_.empty()) (void)undo();
}

bool FileChanges::protects(const Path& path) const {
  return std::any_of(steps_.begin() + static_cast<std::ptrdiff_t>(part_start_), steps_.end(), [&](const Step& step) {
    return (step.kind == Kind::restore_file || step.kind == Kind::unmake_file) && step.path == path;
  });
}

VaultResult<void> FileChanges::note_new_folders(const Path& folder) {
  std::vector<Path> missing;
  for (Path at = folder; !at.empty() && !exists_no_follow(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // Taken back deepest first, after whatever went into them.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) steps_.push_back({Kind::unmake_folder, *it, {}});
  return {};
}

VaultResult<void> FileChanges::protect(const Path& path) {
  if (protects(path)) return {};
  if (!exists_no_follow(path)) {
    if (auto noted = note_new_folders(path.parent_path()); !noted) return noted;
    steps_.push_back({Kind::unmake_file, path, {}});
    return {};
  }
  Path kept = base::temporary_beside(path);
  if (base::io_fault::should_fail(base::io_fault::Need::names)) {
    errno = base::io_fault::injected_errno();
    return noted(std::unexpected(errno_failure("keep", path)));
  }
  if (::link(path.c_str(), kept.c_str()) != 0) return noted(std::unexpected(errno_failure("keep", path)));
  steps_.push_back({Kind::restore_file, path, std::move(kept)});
  return {};
}

void FileChanges::note_made(const Path& path) { steps_.push_back({Kind::unmake_file, path, {}}); }

VaultResult<void> FileChanges::put(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto protected_ = protect(path); !protected_) return protected_;
  return noted(vault_core::write_file_atomic(path, bytes, durability_));
}

VaultResult<void> FileChanges::put(const Path& path, std::string_view text) { return put(path, as_bytes(text)); }

VaultResult<base::FileReplacement> FileChanges::begin_put(const Path& path) {
  if (auto protected_ = protect(path); !protected_) return std::unexpected(protected_.error());
  auto begun = begin_file_replacement(path);
  if (!begun) return std::unexpected(noted(std::unexpected(begun.error())).error());
  return begun;
}

VaultResult<void> FileChanges::finish_put(base::FileReplacement& file, VaultResult<void> written) {
  if (!written) return noted(std::move(written));
  if (durability_ == base::Durability::deferred) {
    if (auto committed = file.commit_unsynced(); !committed)
      return noted(std::unexpected(VaultError::io(committed.error())));
    return {};
  }
  if (auto committed = file.commit(); !committed) return noted(std::unexpected(VaultError::io(committed.error())));
  return {};
}

VaultResult<void> FileChanges::move(const Path& from, const Path& to, bool if_present) {
  if (if_present && !exists_no_follow(from)) return {};
  if (!exists_no_follow(from)) return std::unexpected(VaultError::not_found());
  // A file moved over is kept; a missing target needs no step of its own,
  // since moving back takes the file away again.
  if (exists_no_follow(to) && !protects(to)) {
    if (auto protected_ = protect(to); !protected_) return protected_;
  }
  if (auto noted = note_new_folders(to.parent_path()); !noted) return noted;
  auto moved = if_present ? move_file_if_present(from, to) : move_file(from, to);
  if (!moved) return noted(moved);
  steps_.push_back({Kind::unmove, to, from});
  return {};
}

VaultResult<void> FileChanges::remove(const Path& path) {
  if (!exists_no_follow(path)) return std::unexpected(VaultError::not_found());
  Path kept = base::temporary_beside(path);
  if (auto moved = move_file(path, kept); !moved) return noted(moved);
  steps_.push_back({Kind::restore_file, path, std::move(kept)});
  return {};
}

VaultResult<void> FileChanges::remove_folder_if_present(const Path& folder) {
  if (!exists_no_follow(folder)) return {};
  Path kept = base::temporary_beside(folder);
  if (auto moved = move_file(folder, kept); !moved) return noted(moved);
  steps_.push_back({Kind::restore_folder, folder, std::move(kept)});
  return {};
}

void FileChanges::keep() noexcept {
  for (const Step& step : steps_) {
    std::error_code ec;
    if (step.kind == Kind::restore_file) {
      if (!base::io_fault::should_fail(base::io_fault::Need::names)) (void)::unlink(step.other.c_str());
    } else if (step.kind == Kind::restore_folder) {
      if (!base::io_fault::should_fail(base::io_fault::Need::names)) fs::remove_all(step.other, ec);
    }
  }
  steps_.clear();
  part_start_ = 0;
}

bool FileChanges::undo() noexcept {
  part_start_ = 0;
  return undo_from(0);
}

std::size_t FileChanges::begin_part() noexcept { return std::exchange(part_start_, steps_.size()); }

void FileChanges::end_part(std::size_t outer) noexcept { part_start_ = std::min(outer, steps_.size()); }

bool FileChanges::undo_part(std::size_t outer) noexcept {
  const bool whole = undo_from(std::min(part_start_, steps_.size()));
  end_part(outer);
  return whole;
}

bool FileChanges::undo_from(std::size_t first) noexcept {
  bool whole = true;
  for (auto it = steps_.rbegin(); it != steps_.rend() - static_cast<std::ptrdiff_t>(first); ++it) {
    const Step& step = *it;
    switch (step.kind) {
      case Kind::restore_file:
      case Kind::restore_folder: whole = rename_back(step.other, step.path) && whole; break;
      case Kind::unmove: whole = rename_back(step.path, step.other) && whole; break;
      case Kind::unmake_file:
        if (!exists_no_follow(step.path)) break;
        if (base::io_fault::should_fail(base::io_fault::Need::names) || ::unlink(step.path.c_str()) != 0) whole = false;
        break;
      case Kind::unmake_folder:
        // Only an empty folder: one that holds anything was not only ours.
        if (!base::io_fault::should_fail(base::io_fault::Need::names)) (void)::rmdir(step.path.c_str());
        break;
    }
  }
  steps_.resize(first);
  return whole;
}

}  // namespace vault_core
