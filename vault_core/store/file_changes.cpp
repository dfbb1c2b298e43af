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
      folders_(std::exchange(other.folders_, {})),
      names_(std::exchange(other.names_, {})),
      part_start_(std::exchange(other.part_start_, 0)),
      disk_refusal_(std::exchange(other.disk_refusal_, std::nullopt)) {}

namespace {

// Where a path's name starts: after its last separator.
std::size_t name_start(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

FileChanges::Where FileChanges::where(const Path& path) {
  const std::string_view text = path.native();
  const std::size_t split = name_start(text);
  const std::string_view folder = text.substr(0, split);
  Where at;
  // Steps come in runs in one folder: the latest is looked at first.
  auto found = std::find(folders_.rbegin(), folders_.rend(), folder);
  if (found == folders_.rend()) {
    folders_.emplace_back(folder);
    at.folder = static_cast<std::uint32_t>(folders_.size() - 1);
  } else {
    at.folder = static_cast<std::uint32_t>(folders_.rend() - found - 1);
  }
  at.name_at = static_cast<std::uint32_t>(names_.size());
  at.name_size = static_cast<std::uint32_t>(text.size() - split);
  names_.append(text.substr(split));
  return at;
}

FileChanges::Step FileChanges::make_step(Kind kind, const Path& path, const Path& other) {
  return Step{kind, where(path), other.empty() ? Where{} : where(other)};
}

Path FileChanges::path_of(const Where& at) const {
  std::string text = folders_[at.folder];
  text.append(names_, at.name_at, at.name_size);
  return Path(std::move(text));
}

bool FileChanges::names(const Where& at, const Path& path) const noexcept {
  const std::string_view text = path.native();
  const std::size_t split = name_start(text);
  return text.substr(0, split) == folders_[at.folder] &&
         text.substr(split) == std::string_view(names_).substr(at.name_at, at.name_size);
}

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
    return (step.kind == Kind::restore_file || step.kind == Kind::unmake_file) && names(step.path, path);
  });
}

VaultResult<void> FileChanges::note_new_folders(const Path& folder) {
  std::vector<Path> missing;
  for (Path at = folder; !at.empty() && !exists_no_follow(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  // Taken back deepest first, after whatever went into them.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) steps_.push_back(make_step(Kind::unmake_folder, *it));
  return {};
}

VaultResult<void> FileChanges::protect(const Path& path) {
  if (protects(path)) return {};
  if (!exists_no_follow(path)) {
    if (auto noted = note_new_folders(path.parent_path()); !noted) return noted;
    steps_.push_back(make_step(Kind::unmake_file, path));
    return {};
  }
  Path kept = base::temporary_beside(path);
  if (base::io_fault::should_fail(base::io_fault::Need::names)) {
    errno = base::io_fault::injected_errno();
    return noted(std::unexpected(errno_failure("keep", path)));
  }
  if (::link(path.c_str(), kept.c_str()) != 0) return noted(std::unexpected(errno_failure("keep", path)));
  steps_.push_back(make_step(Kind::restore_file, path, kept));
  return {};
}

void FileChanges::note_made(const Path& path) { steps_.push_back(make_step(Kind::unmake_file, path)); }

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
  // The step is owed as soon as the rename happened: a flush that fails
  // after it must not leave the file at its new place when the change is
  // taken back.
  bool renamed = false;
  auto moved = move_file(from, to, renamed);
  if (renamed) steps_.push_back(make_step(Kind::unmove, to, from));
  if (!moved && if_present && moved.error().kind() == VaultError::Kind::NotFound) return {};
  if (!moved) return noted(moved);
  return {};
}

VaultResult<void> FileChanges::remove(const Path& path) { return set_aside(path, Flush::folder); }

VaultResult<void> FileChanges::drop(const Path& path) { return set_aside(path, Flush::none); }

VaultResult<void> FileChanges::set_aside(const Path& path, Flush flush) {
  if (!exists_no_follow(path)) return std::unexpected(VaultError::not_found());
  Path kept = base::temporary_beside(path);
  bool renamed = false;
  auto moved = flush == Flush::folder ? move_file(path, kept, renamed) : rename_unflushed(path, kept);
  if (flush == Flush::none) renamed = moved.has_value();
  if (renamed) steps_.push_back(make_step(Kind::restore_file, path, kept));
  if (!moved) return noted(moved);
  return {};
}

VaultResult<void> FileChanges::remove_folder_if_present(const Path& folder) {
  if (!exists_no_follow(folder)) return {};
  Path kept = base::temporary_beside(folder);
  bool renamed = false;
  auto moved = move_file(folder, kept, renamed);
  if (renamed) steps_.push_back(make_step(Kind::restore_folder, folder, kept));
  if (!moved) return noted(moved);
  return {};
}

void FileChanges::keep() noexcept {
  for (const Step& step : steps_) {
    std::error_code ec;
    if (step.kind == Kind::restore_file) {
      if (!base::io_fault::should_fail(base::io_fault::Need::names)) (void)::unlink(path_of(step.other).c_str());
    } else if (step.kind == Kind::restore_folder) {
      if (!base::io_fault::should_fail(base::io_fault::Need::names)) fs::remove_all(path_of(step.other), ec);
    }
  }
  forget_steps(0);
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
    const Path path = path_of(step.path);
    switch (step.kind) {
      case Kind::restore_file:
      case Kind::restore_folder: whole = rename_back(path_of(step.other), path) && whole; break;
      case Kind::unmove: whole = rename_back(path, path_of(step.other)) && whole; break;
      case Kind::unmake_file:
        if (!exists_no_follow(path)) break;
        if (base::io_fault::should_fail(base::io_fault::Need::names) || ::unlink(path.c_str()) != 0) whole = false;
        break;
      case Kind::unmake_folder:
        // Only an empty folder: one that holds anything was not only ours.
        if (!base::io_fault::should_fail(base::io_fault::Need::names)) (void)::rmdir(path.c_str());
        break;
    }
  }
  forget_steps(first);
  return whole;
}

void FileChanges::forget_steps(std::size_t first) noexcept {
  // The names of the steps that go are the tail of names_ (each step's come after the earlier steps').
  if (first < steps_.size()) names_.resize(steps_[first].path.name_at);
  steps_.resize(first);
  if (steps_.empty()) {
    // The room goes back: a batch's steps may have been many.
    std::vector<Step>().swap(steps_);
    std::string().swap(names_);
    folders_.clear();
  }
}

}  // namespace vault_core
