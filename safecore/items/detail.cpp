#include "safecore/items/detail.hpp"

#include <cstddef>

#include "safecore/items/body_dto.hpp"
#include "safecore/items/dto_copy.hpp"
#include "safecore/items/summary.hpp"

namespace safecore {

namespace {

namespace dtos = ::safecore::api::vault;

dtos::CustomFieldDto custom_field_to_dto(const vault_core::CustomField& field) {
  return {std::string(field.label.view()), field.value, field_type_name(field.field_type), field.order};
}

dtos::AttachmentDto attachment_to_dto(const vault_core::AttachmentRef& ref) {
  return {ref.id.to_string(), std::string(ref.filename.view()), std::string(ref.mime_type.view()),
          static_cast<std::int64_t>(ref.size_bytes), ref.created_at};
}

dtos::ReminderAnchorDto anchor_to_dto(const vault_core::ReminderAnchor& anchor) {
  dtos::ReminderAnchorDto out;
  out.unit = static_cast<dtos::AnchorUnitDto>(anchor.unit);
  out.weekday = anchor.weekday;
  out.month = anchor.month;
  out.day = anchor.day;
  items::dto::copy(out.weekdays, anchor.weekdays);
  items::dto::copy(out.days, anchor.days);
  out.utc_offset_min = anchor.utc_offset_min;
  out.next_at = anchor.next_at;
  return out;
}

}  // namespace

std::string field_type_name(vault_core::CustomFieldType type) {
  const auto position = static_cast<std::size_t>(type);
  if (position >= vault_core::custom_field_type_names.size()) return "text";
  return std::string(vault_core::custom_field_type_names[position]);
}

dtos::ReminderDto reminder_to_dto(const vault_core::Reminder& reminder) {
  dtos::ReminderDto out;
  out.kind = static_cast<dtos::ReminderKindDto>(reminder.kind);
  out.due_at = reminder.due_at;
  out.interval_days = reminder.interval_days;
  out.lead_days = reminder.lead_days;
  out.last_done_at = reminder.last_done_at;
  items::dto::copy(out.note, reminder.note);
  if (reminder.anchor) out.anchor = anchor_to_dto(*reminder.anchor);
  return out;
}

dtos::ItemDetail item_detail(const vault_core::ItemMetadata& entry, const vault_core::ItemPayload& payload) {
  dtos::ItemDetail detail;
  detail.summary = item_summary(entry);
  detail.body = items::body_to_dto(payload.body);
  for (const auto& field : payload.custom_fields) detail.custom_fields.push_back(custom_field_to_dto(field));
  for (const auto& ref : payload.attachments) detail.attachments.push_back(attachment_to_dto(ref));
  const auto& flags = payload.security_flags;
  detail.security = {flags.require_reauth, flags.block_clipboard, flags.disable_autofill, flags.local_only};
  if (payload.reminder) detail.reminder = reminder_to_dto(*payload.reminder);
  return detail;
}

}  // namespace safecore
