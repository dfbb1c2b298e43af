/*
 * Hands a pending, unclaimed request to the phone and records the relay id before a worker starts,
 * so that the request can already be found by that id.
 */
#include "safecore/ai_open_request/phone_route.hpp"

namespace safecore::ai_open_request {

bool route_to_phone(AiRequestRegistry& registry, PhoneRoute* phone, std::uint64_t id,
                    const std::optional<std::string>& requester) {
  if (phone == nullptr) return false;
  const std::optional<AiRequestRecord> record = registry.find_by_id(id);
  if (!record) return false;
  // Tested before claimed, because the handover itself sets claimed and a second call would
  // otherwise return false.
  if (record->relay_id) return true;
  if (record->state != AiRequestState::pending || record->claimed) return false;
  std::optional<RelayHandoff> handoff = phone->submit(*record, requester);
  if (!handoff || handoff->relay_id.empty()) return false;
  registry.mark_routed_to_phone(id, handoff->relay_id);
  if (handoff->is_new) phone->start_worker(handoff->relay_id);
  return true;
}

}  // namespace safecore::ai_open_request
