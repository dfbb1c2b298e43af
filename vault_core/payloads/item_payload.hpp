// The decrypted content of one vault item.
#pragma once

#include <cstdint>
#include <optional>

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

  friend bool operator==(const ItemPayload&, const ItemPayload&) = default;
};

}  // namespace payloads
}  // namespace vault_core
