// How often and how recently each item's secrets were copied: one point a
// use, halving every 14 days, capped at 64 and forgotten below 0.05. The
// record lives in the preferences store under "usage_stats_v1"; one
// service per process, so both UI engines add to the same scores.
//
// EngagementGate, beside it, decides when the rate-the-app prompt may show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app_core/services/preferences_store.hpp"
#include "base/time.hpp"

namespace app_core::services {

struct UsageEntry {
  std::int64_t at = 0;  // Unix ms of the last recorded use
  double score = 0;     // as of `at`
  friend bool operator==(const UsageEntry&, const UsageEntry&) = default;
};

inline constexpr std::string_view usage_stats_key = "usage_stats_v1";
inline constexpr std::int64_t usage_half_life_ms = 1'209'600'000;
inline constexpr double usage_score_cap = 64.0;
inline constexpr double usage_prune_below = 0.05;

// The entry's score at `now`, decayed from its time; unchanged at or before it.
double usage_score_at(const UsageEntry& entry, std::int64_t now_ms) noexcept;

// Item ids with their entries, in insertion order.
class UsageScores {
 public:
  const UsageEntry* find(std::string_view id) const;
  // Replaces an entry in its place, or adds it last.
  void put(const std::string& id, UsageEntry entry);
  // Removes the entries whose score at `now` is below the threshold.
  void prune(std::int64_t now_ms);
  const std::vector<std::string>& order() const noexcept { return order_; }
  std::size_t size() const noexcept { return order_.size(); }

  // The item's current score; 0 without an entry.
  double score(std::string_view id, std::int64_t now_ms) const;

 private:
  std::vector<std::string> order_;
  std::unordered_map<std::string, UsageEntry> entries_;
};

// The stored form: {"<id>": {"s": score, "t": ms}, ...} in order.
PrefValue usage_record(const UsageScores& scores);
// Reads a stored record; stops at the first member it cannot convert
// (what was read before stays). Anything but an object (or its JSON text)
// reads as empty.
UsageScores read_usage_record(const PrefValue* stored);

class UsageStatsService {
 public:
  // Reads the stored scores; neither decays nor prunes.
  UsageStatsService(std::shared_ptr<PreferencesStore> store, const base::Clock& clock);

  const UsageScores& scores() const noexcept { return scores_; }
  double score(std::string_view id) const { return scores_.score(id, clock_.unix_ms()); }
  // Adds one use now, prunes, and writes the record; completes when written.
  Task<void> record_use(const std::string& id);

 private:
  std::shared_ptr<PreferencesStore> store_;
  const base::Clock& clock_;
  UsageScores scores_;
};

struct EngagementInputs {
  std::int64_t last_asked_at = 0;  // 0: never
  std::optional<std::string> asked_version;
  std::string current_version;
  std::int64_t first_launch_at = 0;
  bool never = false;
  std::int64_t now = 0;
  std::int64_t unlock_count = 0;
};

namespace engagement_gate {
bool should_ask(const EngagementInputs& inputs);
// "1.4" of "1.4.2+15", "2.0" of "2", "0" of "".
std::string feature_version_of(std::string_view version);
}  // namespace engagement_gate

}  // namespace app_core::services
