// Fills waiting for the browser extension, and the extension's last
// reported active tab. A fill is void 60 s after it was queued; expired
// ones go at the next queuing, taking or sweep (every 30 s).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"

namespace safecore::native_socket {

struct PendingFill {
  std::string item_id;
  std::string host;   // lower-case host name
  std::string field;  // "all", "username" or "password"
  base::WallTime deadline;
  bool ai = false;

  friend bool operator==(const PendingFill&, const PendingFill&) = default;
};

inline constexpr std::chrono::seconds fill_lifetime{60};
inline constexpr std::chrono::seconds sweep_interval{30};

// "username" and "password" exactly; anything else, or none, is "all".
std::string fill_field_name(const std::optional<std::string>& field);

class PendingFills {
 public:
  explicit PendingFills(const base::Clock& clock);

  // Queues the fill (replacing one for the same item and host); its deadline.
  std::expected<base::WallTime, Aborted> enqueue(std::string item_id, std::string host, std::string field, bool ai);
  // Drops expired entries, then removes and returns the first whose host is
  // `host` (ASCII letters lower-cased) or of the same site.
  std::expected<std::optional<PendingFill>, Aborted> take_for_host(std::string_view host);
  // Drops expired entries; behind a poisoned lock nothing happens.
  void sweep() noexcept;
  std::expected<std::vector<PendingFill>, Aborted> entries();

  const base::Clock& clock() const noexcept { return clock_; }
  lock::Guarded<std::vector<PendingFill>>& guarded() noexcept { return fills_; }

 private:
  const base::Clock& clock_;
  lock::Guarded<std::vector<PendingFill>> fills_;
};

// The origin the extension last reported, with the wall time of the report.
class ActiveTab {
 public:
  ActiveTab();
  // Behind a poisoned lock the report is dropped.
  void report(std::string origin, base::WallTime at) noexcept;
  void clear() noexcept;
  // Takes the stored origin out; returns it when its report is at most
  // `max_age` old at `now` (a report from the future is too old). None
  // behind a poisoned lock.
  std::optional<std::string> take_fresh(base::WallTime now, std::chrono::milliseconds max_age) noexcept;
  std::optional<std::string> peek() noexcept;

 private:
  struct Report {
    std::string origin;
    base::WallTime at;
  };
  lock::Guarded<std::optional<Report>> report_;
};

// The deadline in Unix milliseconds; the fallback of the request when the
// time cannot be given so (now + 60000, or 60000 before 1970).
std::uint64_t fill_expiry_ms(base::WallTime deadline, const base::Clock& clock);

}  // namespace safecore::native_socket
