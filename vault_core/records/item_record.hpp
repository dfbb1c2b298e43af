// The clear record of one item file: identity, version and times in the
// clear, the payload sealed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/json/codec.hpp"
#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "vault_core/records/key_records.hpp"

namespace vault_core {
inline namespace records {

// The record schema this system writes; a higher one is refused on decrypting.
inline constexpr std::uint16_t current_schema_version = 4;

struct ItemRecord {
  std::uint16_t schema_version = current_schema_version;
  base::Uuid id{};
  base::Uuid vault_id{};
  std::uint32_t version = 1;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> last_used_at{};
  std::optional<std::int64_t> archived_at{};
  std::optional<std::int64_t> deleted_at{};  // set while the item is in the trash
  crypto_core::EncryptedItemBlob encrypted_blob{};

  static std::expected<ItemRecord, base::json::JsonError> deserialize(std::string_view text);
  static std::expected<ItemRecord, base::json::JsonError> deserialize(std::span<const std::uint8_t> bytes);
  // The item-file form (two-space pretty layout).
  std::string serialize() const;
  std::string serialize_compact() const;

  friend bool operator==(const ItemRecord&, const ItemRecord&) = default;
};

}  // namespace records
}  // namespace vault_core

template <>
struct base::json::Record<vault_core::ItemRecord> {
  using T = vault_core::ItemRecord;
  static constexpr std::string_view name = "ItemRecord";
  static constexpr auto fields = std::make_tuple(
      required("schema_version", &T::schema_version), required("id", &T::id), required("vault_id", &T::vault_id),
      required("version", &T::version), required("created_at", &T::created_at), required("updated_at", &T::updated_at),
      optional("last_used_at", &T::last_used_at), optional("archived_at", &T::archived_at),
      optional("deleted_at", &T::deleted_at), required("encrypted_blob", &T::encrypted_blob));
};
