// Files attached to items: each sealed in its own blob ("attachments" / id +
// ".blob") under its own id, the reference kept in the item's payload, so
// adding or removing one is a change of the item. A view of one vault handle
// (VaultManager::attachments()), used while the handle lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "vault_core/error.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core::manager {

class VaultManager;

class ItemAttachments {
 public:
  using VaultKeys = crypto_core::VaultKeys;

  static constexpr std::size_t max_attachment_bytes = 52'428'800;

  explicit ItemAttachments(const VaultManager& vault) noexcept;

  VaultResult<AttachmentRef> add_attachment(const VaultKeys& keys, const base::Uuid& item_id, std::string_view filename,
                                            std::string_view mime_type, std::span<const std::uint8_t> bytes) const;
  struct NewAttachment {
    std::string_view filename;
    std::string_view mime_type;
    std::span<const std::uint8_t> bytes;
  };
  // Adds them all in one change of the item (one new version, however many
  // there are), each sealed in its own blob. One above the size limit is left
  // out: the result gives the positions of those. A failed change adds none.
  // `each_done` is told of every attachment sealed or left out, for an
  // import's progress.
  VaultResult<std::vector<std::size_t>> add_attachments(const VaultKeys& keys, const base::Uuid& item_id,
                                                        std::span<const NewAttachment> attachments,
                                                        const std::function<void()>& each_done = {}) const;
  VaultResult<base::SecretBytes> read_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                                 const base::Uuid& attachment_id) const;
  VaultResult<void> remove_attachment(const VaultKeys& keys, const base::Uuid& item_id,
                                      const base::Uuid& attachment_id) const;

 private:
  const VaultManager& vault_;
  const Path& root_;
};

}  // namespace vault_core::manager
