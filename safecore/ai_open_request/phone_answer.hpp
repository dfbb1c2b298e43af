// A phone's answer to an AI request relayed to it, turned into the user's
// decision and applied as the desktop's would be, under the request's
// caller. The relay carries the answer; what it means is the AI requests'.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/ai_open_request/registry.hpp"

namespace safecore::ai_open_request {

// The waiting requests a phone's answer reaches.
struct PhoneAnswerTarget {
  std::function<std::optional<AiRequestRecord>(std::string_view relay_id)> find_by_relay_id;
  std::function<std::expected<void, std::string>(std::uint64_t id, DecisionChoice choice)> resolve;
};

// The choice an answer makes ("decision", "picks", "show_secret"); none,
// a denial: a duplicate is cancelled, an open request denied.
std::expected<DecisionChoice, std::string> phone_choice(const AiRequestRecord& record, const base::json::Value* answer);

// Applies the answer to the request relayed under the id; the error is the
// text logged (the request gone, an unknown decision, a failed one).
std::expected<void, std::string> apply_phone_answer(const PhoneAnswerTarget& target, std::string_view relay_id,
                                                    const base::json::Value* answer);

}  // namespace safecore::ai_open_request
