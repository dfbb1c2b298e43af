#include "safecore/native_socket/pending_fills.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "safecore/socket_requests/origin.hpp"

namespace safecore::native_socket {

namespace {

constexpr lock::LockInfo pending_fills_lock{"pending_fills", "pending_fills mutex poisoned", lock::Rank::solitary};
constexpr lock::LockInfo active_tab_lock{"active_tab", "active_tab mutex poisoned", lock::Rank::solitary};

void drop_expired(std::vector<PendingFill>& fills, base::WallTime now) {
  std::erase_if(fills, [now](const PendingFill& fill) { return fill.deadline <= now; });
}

}  // namespace

std::string fill_field_name(const std::optional<std::string>& field) {
  if (field == "username" || field == "password") return *field;
  return "all";
}

PendingFills::PendingFills(const base::Clock& clock) : clock_(clock), fills_(pending_fills_lock) {}

std::expected<base::WallTime, Aborted> PendingFills::enqueue(std::string item_id, std::string host, std::string field,
                                                             bool ai) {
  const base::WallTime now = clock_.wall_now();
  const base::WallTime deadline = now + fill_lifetime;
  auto fills = fills_.lock();
  if (!fills) return std::unexpected(std::move(fills.error()));
  drop_expired(**fills, now);
  std::erase_if(**fills, [&](const PendingFill& f) { return f.item_id == item_id && f.host == host; });
  (*fills)->push_back(PendingFill{std::move(item_id), std::move(host), std::move(field), deadline, ai});
  return deadline;
}

std::expected<std::optional<PendingFill>, Aborted> PendingFills::take_for_host(std::string_view host) {
  const base::WallTime now = clock_.wall_now();
  const std::string wanted = base::ascii_lower(host);
  auto fills = fills_.lock();
  if (!fills) return std::unexpected(std::move(fills.error()));
  drop_expired(**fills, now);
  auto found = std::find_if((*fills)->begin(), (*fills)->end(), [&](const PendingFill& fill) {
    return fill.host == wanted || socket_requests::same_site(fill.host, wanted);
  });
  if (found == (*fills)->end()) return std::optional<PendingFill>();
  PendingFill taken = std::move(*found);
  (*fills)->erase(found);
  return std::optional<PendingFill>(std::move(taken));
}

void PendingFills::sweep() noexcept {
  const base::WallTime now = clock_.wall_now();
  if (auto fills = fills_.lock()) drop_expired(**fills, now);
}

std::expected<std::vector<PendingFill>, Aborted> PendingFills::entries() {
  auto fills = fills_.lock();
  if (!fills) return std::unexpected(std::move(fills.error()));
  return **fills;
}

ActiveTab::ActiveTab() : report_(active_tab_lock) {}

void ActiveTab::report(std::string origin, base::WallTime at) noexcept {
  if (auto report = report_.lock()) **report = Report{std::move(origin), at};
}

void ActiveTab::clear() noexcept {
  if (auto report = report_.lock()) (*report)->reset();
}

std::optional<std::string> ActiveTab::take_fresh(base::WallTime now, std::chrono::milliseconds max_age) noexcept {
  auto report = report_.lock();
  if (!report) return std::nullopt;
  std::optional<Report> taken = std::exchange(**report, std::nullopt);
  if (!taken || taken->at > now || now - taken->at > max_age) return std::nullopt;
  return std::move(taken->origin);
}

std::optional<std::string> ActiveTab::peek() noexcept {
  auto report = report_.lock();
  if (!report || !**report) return std::nullopt;
  return (**report)->origin;
}

std::uint64_t fill_expiry_ms(base::WallTime deadline, const base::Clock& clock) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.time_since_epoch());
  if (since_epoch.count() >= 0) return static_cast<std::uint64_t>(since_epoch.count());
  const std::int64_t now = clock.unix_ms();
  return now < 0 ? 60000 : static_cast<std::uint64_t>(now) + 60000;
}

}  // namespace safecore::native_socket
