#include "vault_core/store/staging.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "vault_core/store/files.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core {

namespace fs = std::filesystem;

namespace {

// Whether a folder has at least one entry.
VaultResult<bool> has_entries(const Path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(listing_error(folder, ec));
  return it != fs::directory_iterator();
}

VaultResult<std::vector<base::Uuid>> items_with_copies(const Path& staging) {
  std::vector<base::Uuid> ids;
  std::error_code ec;
  if (!fs::exists(staging, ec) || ec) return ids;
  fs::directory_iterator it(staging, ec);
  if (ec) return std::unexpected(listing_error(staging, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(listing_error(staging, ec));
    std::error_code type_ec;
    // A link is not followed: staging folders are real folders the sync engine made.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    auto id = base::parse_uuid(it->path().filename().string());
    if (!id) continue;
    auto filled = has_entries(it->path());
    if (!filled) return std::unexpected(filled.error());
    if (*filled) ids.push_back(*id);
  }
  if (ec) return std::unexpected(listing_error(staging, ec));
  std::sort(ids.begin(), ids.end());
  return ids;
}

VaultResult<void> remove_copy(const Path& copy, const Path& item_folder) {
  if (path_exists(copy))
    if (auto removed = remove_file(copy); !removed && removed.error().kind() != VaultError::Kind::NotFound)
      return removed;
  if (!path_exists(item_folder)) return {};
  auto filled = has_entries(item_folder);
  if (!filled) return std::unexpected(filled.error());
  if (*filled) return {};
  std::error_code ec;
  fs::remove(item_folder, ec);
  if (ec)
    return std::unexpected(
        VaultError::io(fmt::format("delete folder {}: {}", item_folder.string(), ec.message()), ec.value()));
  return {};
}

}  // namespace

VaultResult<std::vector<base::Uuid>> list_conflict_copies(const Path& folder) {
  return items_with_copies(folder / "conflicts");
}

VaultResult<std::vector<base::Uuid>> list_superseded_copies(const Path& folder) {
  return items_with_copies(folder / "superseded");
}

VaultResult<void> remove_conflict_copy(const Path& folder, const base::Uuid& id, std::uint32_t number) {
  return remove_copy(conflict_copy_path(folder, id, number), item_conflicts_dir(folder, id));
}

VaultResult<void> remove_superseded_copy(const Path& folder, const base::Uuid& id, std::uint32_t number) {
  return remove_copy(superseded_copy_path(folder, id, number), item_superseded_dir(folder, id));
}

VaultResult<ItemRecord> read_record_file(const Path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto record = ItemRecord::deserialize(*bytes);
  if (!record) return std::unexpected(VaultError::serialization(record.error()));
  return std::move(*record);
}

std::optional<ItemRecord> check_staging_copy(const crypto_core::VaultKeys& keys, std::span<const std::uint8_t> bytes) {
  auto record = ItemRecord::deserialize(bytes);
  if (!record) return std::nullopt;
  // The payload is only opened to prove the copy genuine; it is wiped as it goes out of scope.
  if (!decrypt_item_record(*record, keys)) return std::nullopt;
  return std::move(*record);
}

}  // namespace vault_core
