// The AI access grant in force (if any) and the one check every session
// operation asks first: may the calling thread use the vault now?
//
// The grant lock is solitary: it is taken and released before any other
// lock of the process state, never held together with one.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "safecore/core_result.hpp"
#include "safecore/lock/guarded.hpp"
#include "safecore/session/ai_grant.hpp"
#include "safecore/session/clock.hpp"

namespace safecore::session {

class AccessGate {
 public:
  explicit AccessGate(const Clock& clock = system_clocks()) noexcept;

  // Yes on a thread acting for a grant, and whenever no grant is in force
  // (the session lookup then decides). With a grant: only a matching caller,
  // strictly before both deadlines. An expired grant stays until it is ended.
  std::expected<bool, Aborted> access_allowed();

  std::expected<std::optional<AiAccessGrant>, Aborted> current_ai_grant();
  std::expected<bool, Aborted> grant_in_force();

  // Puts `grant` (or nothing) in place; returns the grant it replaces.
  std::expected<std::optional<AiAccessGrant>, Aborted> exchange_ai_grant(std::optional<AiAccessGrant> grant);

  // Removes the grant in force when its grant_id is `grant_id`; one step
  // under the lock, so a grant put in place meanwhile is never removed.
  std::expected<std::optional<AiAccessGrant>, Aborted> take_ai_grant_with_id(std::string_view grant_id);

  // Under the grant lock: when the grant in force is in time, drops every
  // approved request `covered` accepts; returns the grant's id when that
  // left its list empty (or it was empty already), so it can end.
  std::expected<std::optional<std::string>, Aborted> use_up_approved_requests(
      const std::function<bool(const ApprovedRequest&)>& covered);

  // Records a use under the grant when the calling thread matches it; once per text.
  std::expected<void, Aborted> note_grant_item_use(std::string_view item);

  const Clock& clock() const noexcept { return clock_; }

 private:
  const Clock& clock_;
  lock::Guarded<std::optional<AiAccessGrant>> grant_;
};

}  // namespace safecore::session
