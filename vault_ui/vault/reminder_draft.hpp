// The item editor's reminder draft: the reminder being edited, its three
// texts (due date, day count, note), the calendar rule, the coupling of the
// due date to the item's own expiry field, and the conversion to and from
// the stored reminder. Plain logic over a small host interface, so the
// editor only plugs it in; the cells that show it are in
// reminder_cells.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/item_kind.hpp"
#include "app_core/models/item_reminder.hpp"
#include "app_core/models/local_calendar.hpp"
#include "base/time.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "vault_ui/utils/notification_nudge.hpp"
#include "vault_ui/utils/reminder_rule.hpp"

namespace vault_ui::vault {

using app_core::models::ItemReminder;
using app_core::models::ReminderKind;
using app_core::models::TimeMs;

inline constexpr int expiry_lead_days = 30;
inline constexpr int recurring_lead_days = 7;

// What the draft reads of the editor: the kind, the texts of its
// kind-specific fields and the reminder stored with the item being edited.
class ReminderDraftHost {
 public:
  virtual ~ReminderDraftHost() = default;
  virtual app_core::models::ItemKind kind() const = 0;
  // The field's current text; empty when the kind has no such field.
  virtual std::string field_text(std::string_view storage_key) const = 0;
  // None for a new item or one without a reminder.
  virtual std::optional<ItemReminder> stored_reminder() const = 0;
};

// "YYYY-MM-DD" (a time part after "T" is ignored); none for anything else
// or a day the month does not have.
std::optional<app_core::models::local_calendar::Date> parse_reminder_date(std::string_view text);
std::string iso_date_text(app_core::models::local_calendar::Date date);
// The local zone's offset from UTC at `at`, in whole minutes east.
int local_utc_offset_min(TimeMs at);

// Asks for permission to show reminder notifications (not user-initiated)
// before a reminder is stored; the answer is ignored, so a refusal never
// blocks the save.
app_core::services::Task<void> ensure_reminder_permission(const utils::ActionView& view,
                                                          utils::GuideDialogPresenter& dialogs,
                                                          utils::SystemSettingsOpener& settings,
                                                          const base::Clock& clock);

class ReminderDraft {
 public:
  ReminderDraft(const ReminderDraftHost& host, const base::Clock& clock);

  const std::optional<ItemReminder>& reminder() const noexcept { return reminder_; }
  design_system::TextController& due_ctrl() noexcept { return due_; }
  design_system::TextController& interval_ctrl() noexcept { return interval_; }
  design_system::TextController& note_ctrl() noexcept { return note_; }
  const design_system::TextController& due_ctrl() const noexcept { return due_; }
  bool use_anchor() const noexcept { return use_anchor_; }
  const app_core::models::ReminderAnchor& anchor() const noexcept { return anchor_; }
  bool reminder_off() const noexcept { return reminder_off_; }
  bool due_from_expiry() const noexcept { return due_from_expiry_; }

  // Takes over a stored reminder (when the item's details arrive).
  void apply_reminder_to_draft(const ItemReminder& stored);
  // The load step's follow-up: the forced sync when the editor was opened
  // to focus the reminder, then whether the due date follows the expiry.
  void after_details_loaded(bool focus_reminder);

  // The item's expiry date (local midnight), from its kind-specific fields.
  std::optional<TimeMs> expiry_date() const;
  // Copies the expiry date into the draft where a hand-picked date is not
  // in the way; without `force` not after the user chose "Off".
  void sync_reminder_with_expiry(bool force = false);

  // The segmented control: none is "Off".
  void pick(std::optional<ReminderKind> kind);
  // The due-date picker's answer.
  void set_picked_due(app_core::models::local_calendar::Date date);
  // What the due-date picker opens at: the parsed due date, none when it is
  // missing or past (the picker then opens at today).
  std::optional<app_core::models::local_calendar::Date> due_picker_start() const;

  std::optional<utils::ReminderFrequency> recurring_frequency() const;
  // What the frequency picker starts from.
  utils::ReminderFrequency frequency_picker_start() const;
  void apply_frequency(const utils::ReminderFrequency& frequency);
  void set_anchor_unit();
  // The footer's next occurrence: the stored one for an unchanged rule,
  // else the rule's first occurrence from today.
  TimeMs next_occurrence() const;

  std::optional<ItemReminder> reminder_from_draft() const;
  // Whether `next` differs from the stored reminder (done and next times aside).
  bool reminder_changed(const std::optional<ItemReminder>& next) const;

 private:
  const ReminderDraftHost& host_;
  const base::Clock& clock_;
  std::optional<ItemReminder> reminder_{};
  design_system::TextController due_{};
  design_system::TextController interval_{};
  design_system::TextController note_{};
  bool use_anchor_ = true;
  app_core::models::ReminderAnchor anchor_;
  bool reminder_off_ = false;
  bool due_from_expiry_ = false;
};

}  // namespace vault_ui::vault
