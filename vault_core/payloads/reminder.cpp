/*
 * Works out when a reminder falls due and moves it on when it is saved or marked done. For a
 * calendar rule, normalize and mark_done turn a time into a local day number, search for the next
 * matching day, and store the start of that day in next_at, which due() then simply returns.
 * Interval reminders store no date; theirs is computed from last_done_at on each call. Day and
 * time sums that could overflow go through saturating helpers.
 */
#include "vault_core/payloads/reminder.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace vault_core {
inline namespace payloads {

namespace {

using time::DayNumber;

// With a high of 31, a stored 0 becomes 1 and a stored 40 becomes 31.
std::uint8_t clamp_pick(std::uint8_t value, std::uint8_t high) noexcept {
  return std::clamp<std::uint8_t>(value, 1, high);
}

// Distinct clamped picks in ascending order.
List<std::uint8_t> sorted_distinct(const List<std::uint8_t>& picks, std::uint8_t high) {
  List<std::uint8_t> out;
  out.reserve(picks.size());
  // Clamping comes before sorting and deduplication because it can create duplicates: with a high
  // of 7, the picks 9, 7 and 0 end up as 1 and 7.
  for (auto p : picks) out.push_back(clamp_pick(p, high));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The smallest gap between neighbouring picks, or the wrap-around gap when smaller.
std::uint32_t smallest_gap(const List<std::uint8_t>& sorted, std::uint32_t wrap_gap) {
  std::uint32_t gap = wrap_gap;
  // The picks must be ascending and distinct, or the subtraction would give a negative or zero
  // gap.
  for (std::size_t i = 1; i < sorted.size(); ++i) gap = std::min<std::uint32_t>(gap, sorted[i] - sorted[i - 1]);
  return std::max<std::uint32_t>(gap, 1);
}

std::uint32_t week_gap(const ReminderAnchor& anchor) {
  if (anchor.weekdays.size() < 2) return 7;
  const auto picks = sorted_distinct(anchor.weekdays, 7);
  if (picks.size() < 2) return 7;
  // Picks 1, 3 and 6 lie 2 and 3 days apart, and 1 + 7 - 6 = 2 days across the week's end, so the
  // gap is 2.
  return smallest_gap(picks, picks.front() + 7u - picks.back());
}

// The wrap-around gap is measured against the shortest month, where every
// pick above the 28th falls on the 28th.
std::uint32_t month_gap(const ReminderAnchor& anchor) {
  if (anchor.days.empty()) return 30;
  if (anchor.days.size() == 1) return 28;
  const auto picks = sorted_distinct(anchor.days, 31);
  if (picks.size() < 2) return 28;
  // Picks 5 and 20 are 15 days apart, but from the 20th to the 28th is 8 days and 5 more reach the
  // next pick, so the gap is 13.
  const std::uint32_t to_month_end = picks.back() > 28 ? 0u : 28u - picks.back();
  return smallest_gap(picks, picks.front() + to_month_end);
}

DayNumber next_weekly(const ReminderAnchor& anchor, DayNumber day) {
  List<std::uint8_t> picks = anchor.weekdays;
  if (picks.empty()) picks.push_back(anchor.weekday.value_or(1));
  const unsigned today = time::weekday(day);
  std::int64_t ahead = 7;
  // The result is 0 when today is itself a pick. From a Friday (5), a Monday pick gives (1 + 7 -
  // 5) % 7 = 3 days; adding 7 first keeps the unsigned difference from wrapping.
  for (auto p : picks) ahead = std::min<std::int64_t>(ahead, (clamp_pick(p, 7) + 7 - today) % 7);
  return time::saturating_add(day, ahead);
}

unsigned period_months(AnchorUnit unit) {
  switch (unit) {
    case AnchorUnit::Quarter: return 3;
    case AnchorUnit::HalfYear: return 6;
    default: return 12;
  }
}

DayNumber next_in_months(const ReminderAnchor& anchor, DayNumber day) {
  // Indexed by month number from 1 to 12; slot 0 stays unused.
  std::array<bool, 13> month_picked{};
  List<std::uint8_t> picked_days;
  if (anchor.unit == AnchorUnit::Month) {
    month_picked.fill(true);
    picked_days = anchor.days;
    if (picked_days.empty()) picked_days.push_back(anchor.day.value_or(1));
  } else {
    const unsigned length = period_months(anchor.unit);
    const unsigned start = std::clamp<unsigned>(anchor.month.value_or(1), 1, length);
    // A quarterly rule with month 2 picks months 2, 5, 8 and 11. A half-yearly rule with month 8
    // is clamped to 6 and picks 6 and 12.
    for (unsigned m = start; m <= 12; m += length) month_picked[m] = true;
    picked_days.push_back(anchor.day.value_or(1));
  }

  const auto today = time::civil_from_days(day);
  std::int64_t year = today.year;
  unsigned month = today.month;
  // Every rule recurs within 13 months; 25 months is a safe bound.
  for (int scanned = 0; scanned < 25; ++scanned) {
    if (month_picked[month]) {
      const unsigned length = time::days_in_month(year, month);
      std::optional<DayNumber> best;
      for (auto p : picked_days) {
        // A day the month lacks falls on its last day, so a pick of 31 gives 30 April instead of
        // skipping the month.
        const unsigned on = std::min<unsigned>(clamp_pick(p, 31), length);
        const DayNumber candidate = time::days_from_civil({year, month, on});
        // Picks are unsorted, so all are compared. The lower bound matters in the first month,
        // where some picks may already have passed.
        if (candidate >= day && (!best || candidate < *best)) best = candidate;
      }
      if (best) return *best;
    }
    if (++month > 12) {
      month = 1;
      if (year == std::numeric_limits<std::int64_t>::max()) break;
      ++year;
    }
  }
  // Only reachable at the end of the representable range.
  return std::numeric_limits<DayNumber>::max();
}

}  // namespace

std::uint32_t ReminderAnchor::shortest_gap_days() const {
  switch (unit) {
    case AnchorUnit::Week: return week_gap(*this);
    case AnchorUnit::Month: return month_gap(*this);
    case AnchorUnit::Quarter: return 91;
    case AnchorUnit::HalfYear: return 182;
    case AnchorUnit::Year: return 365;
  }
  // Reached only when unit holds a value outside the enumerators.
  return 1;
}

time::DayNumber ReminderAnchor::next_on_or_after(time::DayNumber from) const {
  if (unit == AnchorUnit::Week) return next_weekly(*this, from);
  return next_in_months(*this, from);
}

std::optional<std::int64_t> Reminder::due() const {
  if (kind == ReminderKind::Expiry) {
    if (!last_done_at) return due_at;
    if (!due_at) return std::nullopt;
    // A completion counts only from the opening of the lead window on.
    const auto window_opens = time::saturating_sub(*due_at, static_cast<std::int64_t>(lead_days) * time::ms_per_day);
    // With 30 lead days and a due time on day 100, a completion on day 69 leaves the reminder due,
    // while one on day 70 settles it.
    if (*last_done_at < window_opens) return due_at;
    return std::nullopt;
  }
  // Empty until normalize or mark_done has filled in next_at.
  if (anchor) return anchor->next_at;
  if (last_done_at && interval_days)
    return time::saturating_add(*last_done_at, static_cast<std::int64_t>(*interval_days) * time::ms_per_day);
  return std::nullopt;
}

std::uint32_t Reminder::effective_lead_days() const {
  if (kind != ReminderKind::Recurring) return lead_days;
  // A weekly rule has a gap of 7, so the default 30 lead days shrink to 3.
  if (anchor) return std::min(lead_days, anchor->shortest_gap_days() / 2);
  if (interval_days) return std::min(lead_days, *interval_days / 2);
  return lead_days;
}

Reminder Reminder::normalize(Reminder reminder, std::int64_t now_ms) {
  if (reminder.kind == ReminderKind::Expiry) {
    reminder.anchor.reset();
    return reminder;
  }
  // Gives an interval reminder its starting point: one saved with 10 days and no completion falls
  // due 10 days from now.
  if (!reminder.last_done_at) reminder.last_done_at = now_ms;
  // A next_at that is already set is kept, so after a change of rule it must be cleared for a new
  // date to be searched.
  if (auto& a = reminder.anchor; a && !a->next_at) {
    // The search includes today, so a rule saved on one of its days is due at once.
    const auto next = a->next_on_or_after(time::local_day(now_ms, a->utc_offset_min));
    a->next_at = time::start_of_local_day(next, a->utc_offset_min);
  }
  return reminder;
}

Reminder Reminder::mark_done(Reminder reminder, std::int64_t now_ms) {
  reminder.last_done_at = now_ms;
  if (auto& a = reminder.anchor) {
    // Move past both today and the occurrence being completed, so completing
    // early skips exactly that occurrence and completing late is not due again.
    auto from = time::local_day(now_ms, a->utc_offset_min);
    if (a->next_at) from = std::max(from, time::local_day(*a->next_at, a->utc_offset_min));
    // For a Monday rule completed on the Wednesday before, from is that coming Monday, the search
    // starts on Tuesday, and the Monday after it is stored.
    const auto next = a->next_on_or_after(time::saturating_add(from, 1));
    a->next_at = time::start_of_local_day(next, a->utc_offset_min);
  }
  return reminder;
}

}  // namespace payloads
}  // namespace vault_core
