/*
 * Keeps a decaying score for each item and, separately, decides when the rating prompt may show.
 * Entries are not decayed in place: each holds a score with its time, and readers compute the
 * present value. record_use is the path that changes the scores and writes the whole record back;
 * the constructor loads that record through read_usage_record. The gate functions depend on their
 * arguments alone.
 */
#include "app_core/services/usage_stats_service.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app_core::services {

double usage_score_at(const UsageEntry& entry, std::int64_t now_ms) noexcept {
  // With the clock set back, the exponent would be negative and the score would grow, so it is
  // returned as stored.
  if (now_ms <= entry.at) return entry.score;
  const double elapsed = static_cast<double>(now_ms - entry.at);
  // A score of 8 recorded 28 days ago has passed two half-lives and gives 2.
  return entry.score * std::pow(0.5, elapsed / static_cast<double>(usage_half_life_ms));
}

const UsageEntry* UsageScores::find(std::string_view id) const {
  auto found = entries_.find(std::string(id));
  return found == entries_.end() ? nullptr : &found->second;
}

void UsageScores::put(const std::string& id, UsageEntry entry) {
  auto [slot, added] = entries_.insert_or_assign(id, entry);
  // Appending new ids only keeps each id once in order_ and both containers on the same set, which
  // size() and prune() rely on.
  if (added) order_.push_back(id);
}

void UsageScores::prune(std::int64_t now_ms) {
  std::erase_if(order_, [&](const std::string& id) {
    // Not checked against end(), because put() adds each id to both containers. A lone use, score
    // 1, drops below 0.05 after about 60.5 days.
    auto found = entries_.find(id);
    if (usage_score_at(found->second, now_ms) >= usage_prune_below) return false;
    entries_.erase(found);
    return true;
  });
}

double UsageScores::score(std::string_view id, std::int64_t now_ms) const {
  const auto* entry = find(id);
  return entry == nullptr ? 0.0 : usage_score_at(*entry, now_ms);
}

PrefValue usage_record(const UsageScores& scores) {
  PrefObject record;
  record.members.reserve(scores.size());
  for (const auto& id : scores.order()) {
    const auto* entry = scores.find(id);
    PrefObject member;
    member.members.push_back({"s", PrefValue{entry->score}});
    member.members.push_back({"t", PrefValue{entry->at}});
    record.members.push_back({id, PrefValue{std::move(member)}});
  }
  return PrefValue{std::move(record)};
}

UsageScores read_usage_record(const PrefValue* stored) {
  UsageScores scores;
  if (stored == nullptr) return scores;
  std::optional<PrefValue> parsed;
  if (const auto* text = stored->if_string()) {
    if (text->empty()) return scores;
    auto value = parse_pref_json(*text);
    if (!value) return scores;
    parsed = std::move(*value);
    // Points into parsed, which is declared outside this block so that it lives until the loop
    // ends.
    stored = &*parsed;
  }
  const auto* record = stored->if_object();
  if (record == nullptr) return scores;
  for (const auto& member : record->members) {
    const auto* fields = member.value.if_object();
    if (fields == nullptr) continue;
    const auto* s = fields->find("s");
    const auto* t = fields->find("t");
    // A value of the wrong kind ends the reading, as a failed conversion would.
    if ((s != nullptr && !s->as_number()) || (t != nullptr && !t->as_number())) break;
    // Comes after the kind check: a member with only a numeric "s" is skipped, while one whose "s"
    // is text ends the loop.
    if (s == nullptr || t == nullptr) continue;
    const std::int64_t at =
        t->if_int() != nullptr ? *t->if_int() : static_cast<std::int64_t>(std::trunc(*t->as_number()));
    scores.put(member.key, UsageEntry{at, *s->as_number()});
  }
  return scores;
}

// scores_ reads through store_, which is declared first and so already set; the parameter has been
// moved from by then.
UsageStatsService::UsageStatsService(std::shared_ptr<PreferencesStore> store, const base::Clock& clock)
    : store_(std::move(store)), clock_(clock), scores_(read_usage_record(store_->find(usage_stats_key))) {}

Task<void> UsageStatsService::record_use(const std::string& id) {
  const auto now = clock_.unix_ms();
  // Decay comes before the added point: 4 from 14 days ago becomes 2 + 1 = 3, and 63.5 stops at
  // 64.
  const double next = std::min(scores_.score(id, now) + 1.0, usage_score_cap);
  scores_.put(id, UsageEntry{now, next});
  scores_.prune(now);
  return store_->set(usage_stats_key, usage_record(scores_));
}

namespace engagement_gate {

namespace {
constexpr double day_ms = 86'400'000.0;

double days_between(std::int64_t from, std::int64_t to) { return static_cast<double>(to - from) / day_ms; }

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}
}  // namespace

bool should_ask(const EngagementInputs& in) {
  if (in.never) return false;
  if (in.asked_version == in.current_version) return false;
  if (in.unlock_count < 10) return false;
  // An unset time would otherwise count as a launch in 1970 and pass the seven-day wait.
  if (in.first_launch_at <= 0) return false;
  if (days_between(in.first_launch_at, in.now) < 7.0) return false;
  if (in.last_asked_at > 0 && days_between(in.last_asked_at, in.now) < 120.0) return false;
  return true;
}

// Parts are not checked for digits: "1.4-rc" stays as it is, "3." gives "3.0" and ".5" gives "0".
std::string feature_version_of(std::string_view version) {
  const auto base = version.substr(0, version.find('+'));
  const auto dot = base.find('.');
  const auto major = trimmed(base.substr(0, dot));
  if (major.empty()) return "0";
  std::string_view minor;
  if (dot != std::string_view::npos) {
    const auto rest = base.substr(dot + 1);
    minor = trimmed(rest.substr(0, rest.find('.')));
  }
  return std::string(major) + "." + (minor.empty() ? std::string("0") : std::string(minor));
}

}  // namespace engagement_gate

}  // namespace app_core::services
