// The breached-password pass: a password's SHA-1 digest is looked up by its
// first five hex digits at the range service (k-anonymity: only the prefix
// leaves this computer) and matched locally against the answer's suffixes.
// Results are cached for twelve hours by digest, never by password.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/time.hpp"
#include "watchtower_core/checks/records.hpp"
#include "watchtower_core/checks/watchtower_error.hpp"

namespace watchtower_core::checks::breached {

// Asked from several worker threads at once.
class RangeFetcher {
 public:
  virtual ~RangeFetcher() = default;
  // prefix: five upper-case hex digits. The answer's body.
  virtual std::expected<std::string, WatchtowerError> fetch_range(std::string_view prefix) const = 0;
  // True when every answer is empty, so no password can be found breached.
  virtual bool answers_nothing() const noexcept { return false; }
};

// Answers every prefix with an empty body: no password is found breached.
class OfflineRangeFetcher final : public RangeFetcher {
 public:
  std::expected<std::string, WatchtowerError> fetch_range(std::string_view prefix) const override;
  bool answers_nothing() const noexcept override { return true; }
};

// Digest (40 upper-case hex digits) to breach count, each entry used while it
// is younger than the time to live. One mutex, held for one lookup or store.
class BreachCache {
 public:
  static constexpr std::chrono::seconds default_ttl{43'200};

  explicit BreachCache(const base::Clock& clock, std::chrono::nanoseconds ttl = default_ttl) noexcept
      : clock_(clock), ttl_(ttl) {}
  BreachCache(const BreachCache&) = delete;
  BreachCache& operator=(const BreachCache&) = delete;

  // The count of a fresh entry (strictly younger than the time to live).
  std::optional<std::uint64_t> fresh_count(const std::string& digest_hex) const;
  void store(std::string digest_hex, std::uint64_t count);
  // Removes every entry; the time to live stays.
  void clear();
  std::size_t size() const;

 private:
  struct Entry {
    base::BootTime checked_at;
    std::uint64_t count = 0;
  };
  const base::Clock& clock_;
  std::chrono::nanoseconds ttl_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

struct BreachConfig {
  const RangeFetcher& fetcher;
  BreachCache* cache = nullptr;  // none with the offline fetcher
  std::uint64_t critical_threshold = 100;
  std::uint64_t max_threads = 8;  // 0 counts as 1
  std::chrono::nanoseconds time_budget = std::chrono::seconds(20);
  const base::Clock& clock = base::system_clock();  // the budget's deadline
  // Asked before each range: true (a lock came) fetches no more and caches
  // nothing; the pass is incomplete. Empty: never.
  std::function<bool()> stopped{};
};

struct BreachOutcome {
  std::vector<Finding> findings;
  bool incomplete = false;  // some needed range was not fetched and read
};

// The SHA-1 digest of the password's UTF-8 bytes in 40 upper-case hex digits.
std::string digest_hex(std::string_view password);

// The breach count of `suffix` (35 hex digits) in a range answer: the first
// line whose part before its first ":" is the suffix, ignoring ASCII case;
// 0 when no line matches. A matching line whose count is not an unsigned
// 64-bit decimal (a leading "+" allowed) is a HibpParse error.
std::expected<std::uint64_t, WatchtowerError> count_in_range(std::string_view body, std::string_view suffix);

// Fetches each distinct prefix once, on at most max_threads workers, none
// started after the budget; cache hits first, then the fetched ones, each in
// item order. Never fails: problems only mark the outcome incomplete.
BreachOutcome check_breached(const BreachConfig& config, std::span<const ScanItem> items);

}  // namespace watchtower_core::checks::breached
