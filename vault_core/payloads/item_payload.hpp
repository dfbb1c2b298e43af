// The decrypted content of one vault item.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "base/json/descriptors.hpp"
#include "base/json/value.hpp"
#include "vault_core/payloads/custom_field.hpp"
#include "vault_core/payloads/reminder.hpp"
#include "vault_core/types/item_body.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace payloads {

// Per-item policy switches; the vault layer stores and carries them only.
struct SecurityFlags {
  bool require_reauth = false;
  bool block_clipboard = false;
  bool disable_autofill = false;
  bool local_only = false;
  friend bool operator==(const SecurityFlags&, const SecurityFlags&) = default;
};

struct ItemPayload {
  Text title{};
  OptionalText subtitle{};
  bool favorite = false;
  bool watchtower_ignored = false;
  bool ai_readable = false;
  bool ai_use_only = false;  // AI clients may use the values but are not shown them
  TextList tags{};
  SecurityFlags security_flags{};
  ItemBody body{};
  List<CustomField> custom_fields{};
  std::optional<Reminder> reminder{};
  List<AttachmentRef> attachments{};
  std::int64_t password_changed_at = 0;  // Unix ms; 0 when no time is recorded

  // Compact JSON text with every member present, in field order.
  base::SecretString serialize() const;
  base::json::Value to_json_value() const;
  // Reads the object or positional array form; only whitespace may follow.
  static std::expected<ItemPayload, base::json::JsonError> deserialize(std::string_view text);
  static std::expected<ItemPayload, base::json::JsonError> deserialize(std::span<const std::uint8_t> bytes);
  static std::expected<ItemPayload, base::json::JsonError> from_json_value(const base::json::Value& value);

  friend bool operator==(const ItemPayload&, const ItemPayload&) = default;
};

}  // namespace payloads
}  // namespace vault_core

template <>
struct base::json::Record<vault_core::SecurityFlags> {
  using T = vault_core::SecurityFlags;
  static constexpr std::string_view name = "SecurityFlags";
  static constexpr auto fields = std::make_tuple(
      defaulted("require_reauth", &T::require_reauth), defaulted("block_clipboard", &T::block_clipboard),
      defaulted("disable_autofill", &T::disable_autofill), defaulted("local_only", &T::local_only));
};

template <>
struct base::json::Record<vault_core::ItemPayload> {
  using T = vault_core::ItemPayload;
  static constexpr std::string_view name = "ItemPayload";
  static constexpr auto fields = std::make_tuple(
      required("title", &T::title), optional("subtitle", &T::subtitle), defaulted("favorite", &T::favorite),
      defaulted("watchtower_ignored", &T::watchtower_ignored), defaulted("ai_readable", &T::ai_readable),
      defaulted("ai_use_only", &T::ai_use_only), defaulted("tags", &T::tags),
      defaulted("security_flags", &T::security_flags), required("body", &T::body),
      defaulted("custom_fields", &T::custom_fields), optional("reminder", &T::reminder),
      defaulted("attachments", &T::attachments), defaulted("password_changed_at", &T::password_changed_at));
};
