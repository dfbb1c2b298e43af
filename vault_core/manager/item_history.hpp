// An item's earlier versions below "history" / id: numbered copies
// ("<n>.item") and labelled ones ("<n>~<label>.item"), each with its
// signature, and the version history the user sees. A view of one vault
// handle (VaultManager::history()), used while the handle lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/signing.hpp"
#include "vault_core/error.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/item_record.hpp"
#include "vault_core/store/files.hpp"
#include "vault_core/store/paths.hpp"

namespace vault_core {
class FileChanges;  // store/file_changes.hpp
}  // namespace vault_core

namespace vault_core::manager {

class VaultManager;

// A labelled history copy: its number and its label.
struct HistoryLabel {
  std::uint32_t version = 0;
  std::string label;
  friend auto operator<=>(const HistoryLabel&, const HistoryLabel&) = default;
};

// One earlier version of an item, as its version history lists it.
struct HistoryEntry {
  std::optional<std::string> label{};  // none for a numbered copy
  base::Uuid item_id{};
  std::int64_t updated_at = 0;  // the copy's own updated_at
  std::uint32_t version = 0;    // the number in the copy's file name
};

// A record with its opened payload.
struct DecryptedItem {
  ItemRecord record;
  ItemPayload payload;
};

class ItemHistory {
 public:
  using VaultKeys = crypto_core::VaultKeys;
  using Signature = crypto_core::Ed25519Signature;

  explicit ItemHistory(const VaultManager& vault) noexcept;

  // Writes the stored record as "history" / id / version + ".item"; gives the bytes.
  VaultResult<std::string> write_history_record(const ItemRecord& record) const;
  VaultResult<void> write_history_signature(const base::Uuid& id, std::uint32_t version,
                                            const Signature& signature) const;
  // Keeps the history_limit highest numbered copies and the history_limit
  // last labelled copies of an item.
  VaultResult<void> prune_history(const base::Uuid& id) const;
  // The same as a step of a change: the copies it drops come back when the change is taken back.
  VaultResult<void> prune_history(const base::Uuid& id, FileChanges& changes) const;
  VaultResult<std::vector<std::uint32_t>> list_history_versions(const base::Uuid& id) const;
  VaultResult<std::vector<HistoryLabel>> list_history_entries(const base::Uuid& id) const;
  VaultResult<Bytes> read_history_version_bytes(const base::Uuid& id, std::uint32_t version) const;
  VaultResult<std::optional<Signature>> read_history_signature(const base::Uuid& id, std::uint32_t version) const;
  // The numbered copy, signature checked, refused unless it is this item's record in this vault.
  VaultResult<ItemRecord> read_history_version(const VaultKeys& keys, const base::Uuid& id,
                                               std::uint32_t version) const;

  // Numbered and labelled copies written as given: the ".item" file, then its signature.
  VaultResult<void> write_history_version(const base::Uuid& id, std::uint32_t version,
                                          std::span<const std::uint8_t> bytes, const Signature& signature) const;
  VaultResult<void> write_history_entry(const base::Uuid& id, std::uint32_t version, std::string_view label,
                                        std::span<const std::uint8_t> bytes, const Signature& signature) const;
  // A label is 1 to 16 hexadecimal digits; anything else is InvalidArgument.
  VaultResult<ItemRecord> read_history_entry(const VaultKeys& keys, const base::Uuid& id, std::uint32_t version,
                                             std::string_view label) const;
  VaultResult<DecryptedItem> open_history_version(const VaultKeys& keys, const base::Uuid& id,
                                                  std::uint32_t version) const;
  VaultResult<DecryptedItem> open_history_entry(const VaultKeys& keys, const base::Uuid& id, std::uint32_t version,
                                                std::string_view label) const;
  // Absorbs the item's sync staging first; then every copy, signature checked,
  // by version and then updated_at.
  VaultResult<std::vector<HistoryEntry>> list_item_history(const VaultKeys& keys, const base::Uuid& id) const;

 private:
  const VaultManager& vault_;
  const Path& root_;
  std::size_t history_limit_;
};

}  // namespace vault_core::manager
