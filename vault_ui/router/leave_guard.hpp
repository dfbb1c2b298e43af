// Pages that ask before they are left (an editor holding unsaved changes).
// The main window's close asks them first, newest first, and closes only
// when every one agreed; a page registers while it is shown and its
// registration ends with the handle it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace vault_ui::router {

class LeaveGuards {
 public:
  // True when the page may be left; it may ask, save or close itself first.
  using Ask = std::function<app_core::services::Task<bool>()>;
  // Ends the registration when destroyed.
  using Handle = std::shared_ptr<void>;
  // True while the page holds something its leaving would lose.
  using HoldsChanges = std::function<bool()>;

  // A guard without `holds_changes` always counts as holding changes.
  [[nodiscard]] Handle add(Ask ask, HoldsChanges holds_changes = {});
  bool empty() const noexcept { return guards_.empty(); }
  bool any_holds_changes() const;
  // True when every guard agreed; stops at the first refusal.
  app_core::services::Task<bool> ask_all();

 private:
  void remove(std::uint64_t id);

  struct Guard {
    std::uint64_t id;
    Ask ask;
    HoldsChanges holds_changes;
  };
  std::vector<Guard> guards_;
  std::uint64_t next_id_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const app_core::state::ServiceProvider<LeaveGuards> leave_guards_provider;

}  // namespace vault_ui::router
