#include "vault_core/store/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"

namespace vault_core {

namespace fs = std::filesystem;

namespace {

VaultError io_error(std::string_view what, const Path& path, const std::error_code& ec) {
  return VaultError::io(fmt::format("{} {}: {}", what, path.string(), ec.message()), ec.value());
}

VaultError errno_error(std::string_view what, const Path& path) {
  return io_error(what, path, std::error_code(errno, std::generic_category()));
}

bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Makes the folder and the missing ones above it, each new one flushed
// into the folder that holds it: a power cut must not take away a folder
// (an item's history/<id>/) whose files were flushed already.
VaultResult<void> create_folders(const Path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  if (base::io_fault::should_fail()) {
    ec = base::io_fault::injected_error();
    return std::unexpected(io_error("create folder", folder, ec));
  }
  std::vector<Path> missing;
  for (Path at = folder; !at.empty() && !fs::is_directory(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (!fs::create_directory(*level, ec) && ec) return std::unexpected(io_error("create folder", *level, ec));
    const Path holder = level->has_parent_path() ? level->parent_path() : Path(".");
    if (auto synced = base::sync_directory(holder); !synced) return std::unexpected(VaultError::io(synced.error()));
  }
  return {};
}

// Whether the entry name ends in ".item"; gives the rest.
std::optional<std::string_view> item_stem(std::string_view name) {
  if (name.size() <= item_suffix.size() || !name.ends_with(item_suffix)) return std::nullopt;
  return name.substr(0, name.size() - item_suffix.size());
}

std::optional<std::uint32_t> version_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Calls `take` with every entry name of a folder; a folder that cannot be
// queried has no entries. Read with readdir, not directory_iterator: a vault
// lists folders of tens of thousands of files at every unlock, and building a
// path object for each entry cost more than reading the folder.
template <class Take>
VaultResult<void> for_each_entry_name(const Path& folder, Take&& take) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return {};
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(errno_error("list folder", folder));
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") take(name);
  }
  if (errno != 0) return std::unexpected(errno_error("list folder", folder));
  return {};
}

}  // namespace

VaultResult<void> write_file_atomic(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto made = create_folders(path.parent_path()); !made) return made;
  if (auto written = base::write_file_atomic(path, bytes); !written)
    return std::unexpected(VaultError::io(written.error()));
  return {};
}

VaultResult<void> write_file_atomic(const Path& path, std::string_view text) {
  return write_file_atomic(path, as_bytes(text));
}

VaultResult<void> write_file_atomic(const Path& path, std::span<const std::uint8_t> bytes,
                                    base::Durability durability) {
  if (auto made = create_folders(path.parent_path()); !made) return made;
  if (auto written = base::write_file_atomic(path, bytes, durability); !written)
    return std::unexpected(VaultError::io(written.error()));
  return {};
}

VaultResult<void> overwrite_staged_file(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto written = base::overwrite_staged_file(path, bytes); !written)
    return std::unexpected(VaultError::io(written.error()));
  return {};
}

VaultResult<base::FileIdentity> write_file_atomic_identified(const Path& path, std::span<const std::uint8_t> bytes) {
  if (auto made = create_folders(path.parent_path()); !made) return std::unexpected(made.error());
  auto written = base::write_file_atomic_identified(path, bytes);
  if (!written) return std::unexpected(VaultError::io(written.error()));
  return *written;
}

VaultResult<base::FileReplacement> begin_file_replacement(const Path& path) {
  if (auto made = create_folders(path.parent_path()); !made) return std::unexpected(made.error());
  auto begun = base::FileReplacement::begin(path);
  if (!begun) return std::unexpected(VaultError::io(begun.error()));
  return std::move(*begun);
}

namespace {

// Sized for a read to fill: a text buffer is not zeroed first, which at the
// manifest's size costs a pass over memory of its own.
void size_for_file_read(std::string& out, std::size_t size) {
  out.resize_and_overwrite(size, [](char*, std::size_t n) noexcept { return n; });
}
template <class Buffer>
void size_for_file_read(Buffer& out, std::size_t size) {
  out.resize(size);
}

// Reads at most `limit` bytes of the file into `out` (its storage reused)
// and gives the identity of the very file read.
template <class Buffer>
VaultResult<base::FileIdentity> read_file_prefix(const Path& path, Buffer& out, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::unexpected(VaultError::not_found());
    return std::unexpected(errno_error("open", path));
  }
  // Taken before the read: a change while reading makes the next check see
  // another identity, so content read here can never outlive its file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    auto error = errno_error("stat", path);
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  const base::FileIdentity identity = base::identity_of(st);
  size_for_file_read(out, st.st_size > 0 ? std::min(static_cast<std::size_t>(st.st_size), limit) : 0);
  std::size_t filled = 0;
  // Into the buffer sized from the stat; a file that grew since goes on
  // through a small one, so a full buffer is never grown just to see the end.
  char more[4096];
  for (;;) {
    if (filled == limit) break;
    const bool full = filled == out.size();
    const std::size_t room = full ? std::min(sizeof more, limit - filled) : out.size() - filled;
    void* into = full ? static_cast<void*>(more) : static_cast<void*>(out.data() + filled);
    const ssize_t n = ::read(fd, into, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = errno_error("read", path);
      ::close(fd);
      return std::unexpected(std::move(error));
    }
    if (n == 0) break;
    if (full) out.insert(out.end(), more, more + n);
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  ::close(fd);
  return identity;
}

}  // namespace

VaultResult<IdentifiedBytes> read_file_identified(const Path& path, std::size_t max_bytes) {
  IdentifiedBytes out;
  auto identity = read_file_prefix(path, out.bytes, max_bytes + 1);
  if (!identity) return std::unexpected(identity.error());
  out.identity = *identity;
  return out;
}

VaultResult<base::FileIdentity> read_file_into(const Path& path, std::string& out) {
  return read_file_prefix(path, out, std::numeric_limits<std::size_t>::max());
}

VaultError listing_error(const Path& folder, const std::error_code& ec) {
  return VaultError::io(fmt::format("list folder {}: {}", folder.string(), ec.message()), ec.value());
}

VaultResult<Bytes> read_file(const Path& path) {
  auto read = read_file_identified(path);
  if (!read) return std::unexpected(read.error());
  return std::move(read->bytes);
}

VaultResult<IdentifiedSignature> read_signature_file_identified(const Path& path) {
  crypto_core::Ed25519Signature signature{};
  auto read = read_file_identified(path, signature.size());
  if (!read) {
    if (read.error().kind() == VaultError::Kind::NotFound) return IdentifiedSignature{};
    return std::unexpected(read.error());
  }
  if (read->bytes.size() != signature.size()) {
    // A longer file is named by its size on disk, which was not read whole.
    const auto length =
        read->bytes.size() > signature.size() ? static_cast<std::size_t>(read->identity.size) : read->bytes.size();
    return std::unexpected(
        VaultError::invalid_data(fmt::format("signature file has wrong length: {} bytes (expected 64)", length)));
  }
  std::copy(read->bytes.begin(), read->bytes.end(), signature.begin());
  return IdentifiedSignature{signature, read->identity};
}

VaultResult<std::optional<crypto_core::Ed25519Signature>> read_signature_file(const Path& path) {
  auto read = read_signature_file_identified(path);
  if (!read) return std::unexpected(read.error());
  return read->signature;
}

std::optional<base::Uuid> item_id_from_file_name(std::string_view name) {
  auto stem = item_stem(name);
  if (!stem) return std::nullopt;
  auto id = base::parse_uuid(*stem);
  if (!id) return std::nullopt;
  return *id;
}

VaultResult<std::vector<base::Uuid>> list_item_ids(const Path& folder) {
  std::vector<base::Uuid> ids;
  auto listed = for_each_entry_name(folder, [&](std::string_view name) {
    if (auto id = item_id_from_file_name(name)) ids.push_back(*id);
  });
  if (!listed) return std::unexpected(listed.error());
  return ids;
}

VaultResult<ItemFileIds> list_item_file_ids(const Path& folder) {
  ItemFileIds ids;
  std::vector<base::Uuid> signatures;
  auto listed = for_each_entry_name(folder, [&](std::string_view name) {
    if (auto id = item_id_from_file_name(name)) {
      ids.items.push_back(*id);
    } else if (name.ends_with(signature_suffix)) {
      if (auto signed_id = base::parse_uuid(name.substr(0, name.size() - signature_suffix.size())))
        signatures.push_back(*signed_id);
    }
  });
  if (!listed) return std::unexpected(listed.error());
  if (signatures.empty()) return ids;
  std::vector<base::Uuid> items = ids.items;
  std::sort(items.begin(), items.end());
  for (const auto& id : signatures)
    if (!std::binary_search(items.begin(), items.end(), id)) ids.lone_signatures.push_back(id);
  return ids;
}

VaultResult<std::vector<std::uint32_t>> list_version_numbers(const Path& folder) {
  std::vector<std::uint32_t> numbers;
  auto listed = for_each_entry_name(folder, [&](std::string_view name) {
    auto stem = item_stem(name);
    if (!stem) return;
    if (auto n = version_number(*stem)) numbers.push_back(*n);
  });
  if (!listed) return std::unexpected(listed.error());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

VaultResult<void> rename_unflushed(const Path& from, const Path& to) {
  if (base::io_fault::should_fail(base::io_fault::Need::names)) {
    errno = base::io_fault::injected_errno();
    return std::unexpected(errno_error("move", from));
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (errno == ENOENT && !path_exists(from)) return std::unexpected(VaultError::not_found());
    return std::unexpected(errno_error("move", from));
  }
  return {};
}

VaultResult<void> move_file(const Path& from, const Path& to) {
  bool renamed = false;
  return move_file(from, to, renamed);
}

VaultResult<void> move_file(const Path& from, const Path& to, bool& renamed) {
  renamed = false;
  if (auto made = create_folders(to.parent_path()); !made) return made;
  if (auto moved = rename_unflushed(from, to); !moved) return moved;
  renamed = true;
  // Both folders changed; the move survives a crash only when both are synced
  // (once, when they are one folder: a second flush of it adds nothing).
  auto sync = [](const Path& dir) -> VaultResult<void> {
    if (auto synced = base::sync_directory(dir.empty() ? Path(".") : dir); !synced)
      return std::unexpected(VaultError::io(synced.error()));
    return {};
  };
  if (auto synced = sync(to.parent_path()); !synced) return synced;
  if (from.parent_path() == to.parent_path()) return {};
  return sync(from.parent_path());
}

VaultResult<void> move_file_if_present(const Path& from, const Path& to) {
  std::error_code ec;
  (void)fs::symlink_status(from, ec);
  if (ec) return {};  // a source that cannot be queried is not there to move
  auto moved = move_file(from, to);
  if (!moved && moved.error().kind() == VaultError::Kind::NotFound) return {};
  return moved;
}

VaultResult<void> remove_file(const Path& path) {
  if (base::io_fault::should_fail(base::io_fault::Need::names)) {
    errno = base::io_fault::injected_errno();
    return std::unexpected(errno_error("delete", path));
  }
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return std::unexpected(VaultError::not_found());
    return std::unexpected(errno_error("delete", path));
  }
  return {};
}

VaultResult<void> remove_folder_if_present(const Path& folder) {
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec) {
    if (is_missing(ec)) return {};
    return std::unexpected(io_error("query", folder, ec));
  }
  if (!fs::exists(status)) return {};
  if (base::io_fault::should_fail(base::io_fault::Need::names))
    ec = base::io_fault::injected_error();
  else
    fs::remove_all(folder, ec);
  if (ec) return std::unexpected(io_error("delete folder", folder, ec));
  return {};
}

bool path_exists(const Path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

bool vault_exists(const Path& folder) { return path_exists(vault_doc_path(folder)); }
bool manifest_exists(const Path& folder) { return path_exists(manifest_path(folder)); }

VaultResult<void> create_vault_dirs(const Path& folder) {
  for (const Path& dir : {folder, items_dir(folder), trash_dir(folder), history_dir(folder), attachments_dir(folder)})
    if (auto made = create_folders(dir); !made) return made;
  return {};
}

}  // namespace vault_core
