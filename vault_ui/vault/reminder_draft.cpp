/*
 * Holds the logic that turns a stored reminder into editable state and back again. A stored
 * reminder enters through apply_reminder_to_draft, after which after_details_loaded decides
 * whether the due date follows the item's expiry. The control and the pickers then change the
 * draft, and reminder_from_draft builds the value to store, which reminder_changed compares with
 * the stored one. Two flags steer most decisions: use_anchor_ says whether the calendar rule or
 * the day count applies, and due_from_expiry_ says whether the due text may be overwritten by a
 * sync.
 */
#include "vault_ui/vault/reminder_draft.hpp"

#include <charconv>
#include <memory>

#include <fmt/format.h>
#include <unicode/timezone.h>

namespace vault_ui::vault {

namespace {

namespace cal = app_core::models::local_calendar;
using app_core::models::ItemKind;
using app_core::models::ReminderAnchor;

// Blank text has to return early, because substr with a start of npos would throw.
std::string_view draft_trim(std::string_view text) {
  constexpr std::string_view blank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Accepts a number only when it fills the whole trimmed text: " +30 " gives 30, while "30 days",
// an empty text and a value too large for int give none. The plus sign is removed by hand because
// from_chars accepts a minus but no plus.
std::optional<int> parse_int(std::string_view text) {
  text = draft_trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string text_of(const design_system::TextController& ctrl) { return ctrl.text().trimmed().toStdString(); }

// A blank note becomes none, so that clearing the field compares equal to a stored reminder
// without a note.
std::optional<std::string> note_or_none(const design_system::TextController& ctrl) {
  auto note = text_of(ctrl);
  if (note.empty()) return std::nullopt;
  return note;
}

}  // namespace

// "2024-02-29T10:00" is cut to ten characters and gives 29 February 2024; "2025-02-29" fails the
// day check. The month is checked first, so days_in_month is only asked about months 1 to 12.
std::optional<cal::Date> parse_reminder_date(std::string_view text) {
  text = draft_trim(text);
  if (const auto t = text.find('T'); t != std::string_view::npos) text = text.substr(0, t);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = parse_int(text.substr(0, 4));
  const auto month = parse_int(text.substr(5, 2));
  const auto day = parse_int(text.substr(8, 2));
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > cal::days_in_month(*year, *month)) return std::nullopt;
  return cal::Date{*year, *month, *day};
}

// Month and day are padded to two digits because parse_reminder_date insists on ten characters; a
// date with a four-digit year therefore reads back unchanged.
std::string iso_date_text(cal::Date date) { return fmt::format("{}-{:02}-{:02}", date.year, date.month, date.day); }

int local_utc_offset_min(TimeMs at) {
  // createDefault hands over ownership of the zone, hence the unique_ptr.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0;
  std::int32_t dst = 0;
  // The false says that the time is UTC, not local wall time. Both parts come back in
  // milliseconds: an hour of base offset plus an hour of daylight saving is 7,200,000, which gives
  // 120 minutes.
  zone->getOffset(static_cast<UDate>(at), false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (raw + dst) / 60'000;
}

app_core::services::Task<void> ensure_reminder_permission(const utils::ActionView& view,
                                                          utils::GuideDialogPresenter& dialogs,
                                                          utils::SystemSettingsOpener& settings,
                                                          const base::Clock& clock) {
  // The handler drops the Result unread and returns an empty one, which is how a Task<bool>
  // becomes a Task<void>.
  return utils::ensure_notification_permission(view, dialogs, settings, clock, false)
      .then(nullptr,
            [](app_core::services::Task<bool>::Result) -> app_core::services::Task<void>::Result { return {}; });
}

// Host and clock are kept by reference and must outlive the draft. The rule starts as today's
// default, so the frequency picker has something to open with before any reminder is applied.
ReminderDraft::ReminderDraft(const ReminderDraftHost& host, const base::Clock& clock)
    : host_(host), clock_(clock), anchor_(utils::default_reminder_anchor(clock.unix_ms())) {}

// Texts without a stored counterpart are cleared, so nothing of an earlier draft stays in them. A
// reminder that is not recurring leaves use_anchor_ and anchor_ as they were.
void ReminderDraft::apply_reminder_to_draft(const ItemReminder& stored) {
  reminder_ = stored;
  due_.set_text(stored.due_at ? QString::fromStdString(iso_date_text(cal::date_of(*stored.due_at))) : QString());
  interval_.set_text(stored.interval_days ? QString::number(*stored.interval_days) : QString());
  note_.set_text(stored.note ? QString::fromStdString(*stored.note) : QString());
  if (stored.kind != ReminderKind::Recurring) return;
  use_anchor_ = stored.anchor.has_value();
  if (!stored.anchor) return;
  // The next time and the UTC offset are not taken over; reminder_from_draft fills them in when it
  // builds the result.
  anchor_ = ReminderAnchor{.unit = stored.anchor->unit,
                           .weekday = stored.anchor->weekday,
                           .month = stored.anchor->month,
                           .day = stored.anchor->day,
                           .weekdays = stored.anchor->weekdays,
                           .days = stored.anchor->days};
}

// Must run after apply_reminder_to_draft, since it reads the due text set there. A stored due date
// on the same calendar day as the expiry is taken to follow it: with both on 31 March, a later
// change of the expiry moves the due date too. On different days it counts as chosen by hand.
void ReminderDraft::after_details_loaded(bool focus_reminder) {
  if (focus_reminder) sync_reminder_with_expiry(true);
  if (!reminder_ || reminder_->kind != ReminderKind::Expiry) return;
  const auto expiry = expiry_date();
  const auto due = parse_reminder_date(text_of(due_));
  if (!expiry || !due) return;
  const cal::Date expiry_day = cal::date_of(*expiry);
  if (expiry_day.year == due->year && expiry_day.month == due->month && expiry_day.day == due->day)
    due_from_expiry_ = true;
}

// A card is given its month's last day, so month 2 of 2028 means 29 February 2028. Other kinds use
// their date field, and a missing or unreadable one gives none.
std::optional<TimeMs> ReminderDraft::expiry_date() const {
  if (host_.kind() == ItemKind::CreditCard) {
    const auto month = parse_int(host_.field_text("expiry_month"));
    const auto year = parse_int(host_.field_text("expiry_year"));
    if (!month || !year || *month < 1 || *month > 12) return std::nullopt;
    return cal::local_midnight({*year, *month, cal::days_in_month(*year, *month)});
  }
  const auto text = host_.field_text("expires_at");
  if (draft_trim(text).empty()) return std::nullopt;
  const auto date = parse_reminder_date(text);
  if (!date) return std::nullopt;
  return cal::local_midnight(*date);
}

// Creates an expiry reminder when there is none, and refreshes an existing one only if its due
// text is empty or came from the expiry. A recurring reminder is left alone, even with force. When
// the expiry is missing, the draft keeps its current due date.
void ReminderDraft::sync_reminder_with_expiry(bool force) {
  const auto expiry = expiry_date();
  if (!expiry) return;
  if (!reminder_) {
    if (reminder_off_ && !force) return;
    reminder_ = ItemReminder{.kind = ReminderKind::Expiry, .lead_days = expiry_lead_days};
  } else if (reminder_->kind != ReminderKind::Expiry || (!due_from_expiry_ && !text_of(due_).empty())) {
    // A due date the user chose by hand is never overwritten.
    return;
  }
  due_.set_text(QString::fromStdString(iso_date_text(cal::date_of(*expiry))));
  due_from_expiry_ = true;
}

// Clearing due_from_expiry_ makes any due text still present count as the user's own; an empty one
// can still be filled by the next sync.
void ReminderDraft::pick(std::optional<ReminderKind> kind) {
  due_from_expiry_ = false;
  if (!kind) {
    reminder_.reset();
    reminder_off_ = true;
    return;
  }
  const auto stored = host_.stored_reminder();
  const bool same_kind = stored && stored->kind == *kind;
  // The done time comes from the stored reminder, not the draft, so choosing "Off" and then the
  // stored kind again keeps it. A different kind starts without one.
  reminder_ = ItemReminder{.kind = *kind,
                           .lead_days = *kind == ReminderKind::Expiry ? expiry_lead_days : recurring_lead_days,
                           .last_done_at = same_kind ? stored->last_done_at : std::nullopt};
  // Switching to a kind that is not the stored one starts from today's default rule; returning to
  // a stored recurring reminder keeps the rule or day count already in the draft.
  if (*kind == ReminderKind::Recurring && !same_kind) {
    use_anchor_ = true;
    set_anchor_unit();
  }
}

// The cleared flag is what keeps a later sync from replacing this date.
void ReminderDraft::set_picked_due(cal::Date date) {
  due_from_expiry_ = false;
  due_.set_text(QString::fromStdString(iso_date_text(date)));
}

std::optional<cal::Date> ReminderDraft::due_picker_start() const {
  const auto due = parse_reminder_date(text_of(due_));
  if (!due || cal::local_midnight(*due) < cal::day_of(clock_.unix_ms())) return std::nullopt;
  return due;
}

// The rule wins while use_anchor_ is set. Otherwise the day count must be a whole number of at
// least 1, so "0" or an empty text gives none.
std::optional<utils::ReminderFrequency> ReminderDraft::recurring_frequency() const {
  if (use_anchor_) return utils::ReminderFrequency::by_rule(anchor_);
  const auto days = parse_int(text_of(interval_));
  if (!days || *days < 1) return std::nullopt;
  return utils::ReminderFrequency::every_days(*days);
}

utils::ReminderFrequency ReminderDraft::frequency_picker_start() const {
  return recurring_frequency().value_or(utils::ReminderFrequency::by_rule(anchor_));
}

// Only the chosen form is written; the other keeps its old value. A frequency with neither a rule
// nor a day count writes "0", which recurring_frequency and reminder_from_draft both refuse.
void ReminderDraft::apply_frequency(const utils::ReminderFrequency& frequency) {
  use_anchor_ = frequency.anchor.has_value();
  if (frequency.anchor)
    anchor_ = *frequency.anchor;
  else
    interval_.set_text(QString::number(frequency.days.value_or(0)));
}

void ReminderDraft::set_anchor_unit() { anchor_ = utils::default_reminder_anchor(clock_.unix_ms()); }

TimeMs ReminderDraft::next_occurrence() const {
  const auto stored = host_.stored_reminder();
  if (stored && stored->anchor && anchor_.same_rule(stored->anchor) && stored->anchor->next_at)
    return *stored->anchor->next_at;
  return anchor_.first_on(clock_.unix_ms());
}

// None has two meanings: the reminder is off, or the draft is incomplete, as with an unreadable
// due date or a day count below 1. Callers can tell them apart through reminder().
std::optional<ItemReminder> ReminderDraft::reminder_from_draft() const {
  if (!reminder_) return std::nullopt;
  const auto note = note_or_none(note_);
  const auto stored = host_.stored_reminder();
  switch (reminder_->kind) {
    case ReminderKind::Expiry: {
      const auto due = parse_reminder_date(text_of(due_));
      if (!due) return std::nullopt;
      const TimeMs due_at = cal::local_midnight(*due);
      // A new due date reminds again even when the old one was stopped.
      const bool same_due = stored && stored->due_at == due_at;
      return ItemReminder{.kind = ReminderKind::Expiry,
                          .due_at = due_at,
                          .lead_days = reminder_->lead_days,
                          .last_done_at = same_due ? reminder_->last_done_at : std::nullopt,
                          .note = note};
    }
    case ReminderKind::Recurring: {
      if (use_anchor_) {
        ReminderAnchor rule{.unit = anchor_.unit,
                            .weekday = anchor_.weekday,
                            .month = anchor_.month,
                            .day = anchor_.day,
                            .weekdays = anchor_.weekdays,
                            .days = anchor_.days,
                            .utc_offset_min = local_utc_offset_min(clock_.unix_ms())};
        // An unchanged rule keeps its stored next time; a changed one goes out without it.
        if (stored && stored->anchor && rule.same_rule(stored->anchor)) rule.next_at = stored->anchor->next_at;
        return ItemReminder{.kind = ReminderKind::Recurring,
                            .anchor = rule,
                            .interval_days = app_core::models::nominal_days(rule.unit),
                            .lead_days = reminder_->lead_days,
                            .last_done_at = reminder_->last_done_at,
                            .note = note};
      }
      const auto days = parse_int(text_of(interval_));
      if (!days || *days <= 0) return std::nullopt;
      return ItemReminder{.kind = ReminderKind::Recurring,
                          .interval_days = *days,
                          .lead_days = reminder_->lead_days,
                          .last_done_at = reminder_->last_done_at,
                          .note = note};
    }
  }
  return std::nullopt;
}

bool ReminderDraft::reminder_changed(const std::optional<ItemReminder>& next) const {
  const auto stored = host_.stored_reminder();
  if (!next && !stored) return false;
  if (!next || !stored) return true;
  if (next->kind != stored->kind || next->due_at != stored->due_at || next->interval_days != stored->interval_days ||
      next->lead_days != stored->lead_days || next->note != stored->note)
    return true;
  // A rule and a plain day count differ even when their interval_days are equal, so the presence
  // of an anchor is compared as well.
  if (!next->anchor && !stored->anchor) return false;
  if (next->anchor && stored->anchor) return !next->anchor->same_rule(stored->anchor);
  return true;
}

}  // namespace vault_ui::vault
