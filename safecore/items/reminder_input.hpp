// A reminder as the UI sends it, made into the stored form: every field
// copied, the anchor's pick lists cleaned up.
#pragma once

#include "generated/safecore/api/vault/records.hpp"
#include "vault_core/payloads/reminder.hpp"

namespace safecore::items {

// Weekdays outside 1-7 and days outside 1-31 are dropped and the rest sorted
// without repeats. A single pick becomes the anchor's weekday (or day) with
// an empty list; several stay a list and the smallest becomes the weekday
// (or day); none leaves the weekday (or day) as sent.
vault_core::Reminder reminder_from_dto(const api::vault::ReminderDto& dto);

}  // namespace safecore::items
