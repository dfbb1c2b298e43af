/*
 * Keeps the due times of the last synced list, posts one counted notification for those newly due,
 * and sets one timer for the nearest later one. Both sync and that timer run check, which needs
 * the texts to be set first. The announced ids outlive each sync, so syncing again does not repeat
 * them.
 */
#include "app_core/services/reminder_notifications.hpp"

#include <algorithm>
#include <optional>

#include "app_core/services/session_notification_bus.hpp"

namespace app_core::services {

std::shared_ptr<NotificationBus> make_session_notification_bus() { return std::make_shared<SessionNotificationBus>(); }

SessionReminderNotifier::SessionReminderNotifier(std::shared_ptr<NotificationBus> bus, time::TimerScheduler& timers)
    : bus_(std::move(bus)), timers_(timers) {
  bus_->on_action([this](const std::string& action) {
    if (action == "default" && tap_handler_) tap_handler_(std::string());
  });
}

void SessionReminderNotifier::attach_tap_handler(std::function<void(const std::string&)> handler) {
  tap_handler_ = std::move(handler);
}

void SessionReminderNotifier::sync(const models::ItemList& items) {
  // A null list means nothing is synced; an empty list is synced but has no reminders.
  synced_ = items != nullptr;
  reminders_.clear();
  if (items)
    for (const auto& item : *items)
      if (item && item->reminder_due_at) reminders_.push_back({item->id, *item->reminder_due_at});
  check();
}

void SessionReminderNotifier::check() {
  // Cancelled before the early return, so a null sync leaves no timer from the old list.
  next_timer_.cancel();
  // Until the root view gives the texts nothing counts as announced.
  if (!synced_ || !texts_.body) return;
  const std::int64_t now = timers_.clock().unix_ms();
  int newly_due = 0;
  std::optional<std::int64_t> next;
  for (const auto& [id, due] : reminders_) {
    if (due <= now) {
      if (announced_.insert(id).second) ++newly_due;
    } else {
      // With now 1000 and dues 900, 1500 and 1200, one is counted and the timer waits 200 ms.
      next = next ? std::min(*next, due) : due;
    }
  }
  if (newly_due > 0) bus_->notify(texts_.title, texts_.body(newly_due));
  if (next) next_timer_.start_once(std::chrono::milliseconds(*next - now), [this] { check(); });
}

}  // namespace app_core::services
