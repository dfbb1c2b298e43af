/*
 * Keeps the guards that pages register and asks them in turn whether the pages may be left. add()
 * ties a registration to the returned handle, while ask_all() works on a copy of the list and
 * chains the answers without blocking.
 */
#include "vault_ui/router/leave_guard.hpp"

#include <algorithm>

namespace vault_ui::router {

namespace svc = app_core::services;

namespace {

// Asks the guards from `index` down to 0, one answer at a time.
svc::Task<bool> ask_from(std::vector<LeaveGuards::Ask> asks, std::size_t index) {
  // index is the number of guards still to ask, so 0 means that all agreed, or that there were
  // none.
  if (index == 0) return svc::Task<bool>::ready(true);
  auto ask = asks[index - 1];
  return ask().then(nullptr,
                    [asks = std::move(asks), index](svc::Task<bool>::Result agreed) mutable -> svc::Task<bool> {
                      // A failed answer counts as a refusal, and the older guards are not asked.
                      if (!agreed || !*agreed) return svc::Task<bool>::ready(false);
                      return ask_from(std::move(asks), index - 1);
                    });
}

}  // namespace

LeaveGuards::Handle LeaveGuards::add(Ask ask, HoldsChanges holds_changes) {
  // Ids are not reused, so a handle released late cannot remove another page's guard.
  const auto id = next_id_++;
  guards_.push_back({id, std::move(ask), std::move(holds_changes)});
  std::weak_ptr<bool> alive = alive_;
  // A shared_ptr runs its deleter even for a null pointer, here when the last copy goes. The
  // handle may outlive this object, so the weak pointer is checked before it is touched.
  return Handle(static_cast<void*>(nullptr), [this, alive, id](void*) {
    if (alive.lock()) remove(id);
  });
}

void LeaveGuards::remove(std::uint64_t id) {
  std::erase_if(guards_, [id](const Guard& guard) { return guard.id == id; });
}

bool LeaveGuards::any_holds_changes() const {
  return std::ranges::any_of(guards_, [](const Guard& guard) { return !guard.holds_changes || guard.holds_changes(); });
}

svc::Task<bool> LeaveGuards::ask_all() {
  // Copied because a guard may close its page while answering, which erases its entry from
  // guards_.
  std::vector<Ask> asks;
  for (const Guard& guard : guards_) asks.push_back(guard.ask);
  const auto count = asks.size();
  return ask_from(std::move(asks), count);
}

const app_core::state::ServiceProvider<LeaveGuards> leave_guards_provider("leaveGuardsProvider",
                                                                          [](app_core::state::Watch&) {
                                                                            return std::make_shared<LeaveGuards>();
                                                                          });

}  // namespace vault_ui::router
