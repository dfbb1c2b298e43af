// Item files with their signatures, and the handle's construction.
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/store/item_files.hpp"

namespace vault_core::manager {

VaultManager::VaultManager(Path root) : root_(std::move(root)), locks_(std::make_unique<Locks>()) {}
VaultManager::VaultManager(VaultManager&&) noexcept = default;
VaultManager& VaultManager::operator=(VaultManager&&) noexcept = default;
VaultManager::~VaultManager() = default;

VaultResult<VaultManager> VaultManager::open(const Path& folder) {
  if (!vault_exists(folder)) return std::unexpected(VaultError::not_found());
  return VaultManager(folder);
}

VaultResult<void> VaultManager::write_item_signed(const VaultKeys& keys, const ItemRecord& record) const {
  auto bytes = write_item_file(root_, record);
  if (!bytes) return std::unexpected(bytes.error());
  auto guard = signing_key(keys);
  if (!guard) return std::unexpected(guard.error());
  const Signature signature = guard->sign(as_bytes(*bytes));
  return write_file_atomic(item_sig_path(root_, record.id), std::span<const std::uint8_t>(signature));
}

VaultResult<ItemRecord> VaultManager::read_record_file(const VaultKeys& keys, const Path& item_file,
                                                       const Path& sig_file, const base::Uuid& id) const {
  auto bytes = read_file(item_file);
  if (!bytes) return std::unexpected(bytes.error());
  auto signature = read_signature_file(sig_file);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_signature(keys, *bytes, *signature); !verified) return std::unexpected(verified.error());
  auto record = ItemRecord::deserialize(*bytes);
  if (!record) return std::unexpected(VaultError::serialization(record.error()));
  if (!record_belongs(*record, id, keys)) return std::unexpected(VaultError::corrupted());
  return std::move(*record);
}

VaultResult<ItemRecord> VaultManager::read_item_record(const VaultKeys& keys, const base::Uuid& id) const {
  return read_record_file(keys, item_path(root_, id), item_sig_path(root_, id), id);
}

VaultResult<ItemRecord> VaultManager::read_trash_record(const VaultKeys& keys, const base::Uuid& id) const {
  return read_record_file(keys, trash_item_path(root_, id), trash_sig_path(root_, id), id);
}

}  // namespace vault_core::manager
