// The full record of an item for the UI, built in one place from its
// manifest entry and its decrypted payload (also for old versions and
// conflict copies). Secrets are sent in clear: the UI is trusted with them.
#pragma once

#include <string>

#include "generated/safecore/api/vault/records.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore {

// "text", "password", ... by type; "text" for a value outside the table.
std::string field_type_name(vault_core::CustomFieldType type);

api::vault::ReminderDto reminder_to_dto(const vault_core::Reminder& reminder);

// Title, flags, tags and times come from the entry (through the summary);
// the body, custom fields, attachments, security flags and reminder from the
// payload. Custom field ids and password_changed_at are not sent.
api::vault::ItemDetail item_detail(const vault_core::ItemMetadata& entry, const vault_core::ItemPayload& payload);

}  // namespace safecore
