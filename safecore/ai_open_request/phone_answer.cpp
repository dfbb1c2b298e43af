/*
 * Turns a phone's JSON answer into a DecisionChoice and passes it to the target's resolve
 * callback. The record is looked up first, because its payload kind settles what a missing answer
 * means, and its client and verified flag become the thread's caller while resolve runs. An error
 * on the way comes back as text and resolve is then not called.
 */
#include "safecore/ai_open_request/phone_answer.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/session/caller.hpp"

namespace safecore::ai_open_request {

namespace {

// The caller of the AI request, set for its decision and cleared after it.
class CallerGuard {
 public:
  CallerGuard(std::string_view name, bool verified) { session::set_thread_caller(name, verified); }
  // Clears to no caller instead of restoring an earlier one, so two guards must not be nested on
  // one thread.
  ~CallerGuard() { session::set_thread_caller(std::nullopt, false); }
  CallerGuard(const CallerGuard&) = delete;
  CallerGuard& operator=(const CallerGuard&) = delete;
};

}  // namespace

std::expected<DecisionChoice, std::string> phone_choice(const AiRequestRecord& record,
                                                        const base::json::Value* answer) {
  if (answer == nullptr) {
    DecisionChoice choice;
    const bool duplicate = std::holds_alternative<DuplicatePayload>(record.payload);
    choice.kind = duplicate ? DecisionKind::cancel : DecisionKind::deny;
    return choice;
  }
  const base::json::Value* word = answer->find("decision");
  std::vector<std::string> picks;
  // A pick that is not a string becomes an empty one, so later picks keep their positions: ["a",
  // 5, "b"] gives "a", "", "b".
  if (const base::json::Value* list = answer->find("picks"); list != nullptr && list->is_array())
    for (const base::json::Value& pick : *list->if_array())
      picks.emplace_back(pick.is_string() ? pick.if_string()->view() : std::string_view());
  const base::json::Value* show = answer->find("show_secret");
  // Only a JSON true counts; a missing member or the text "true" leaves it false.
  const bool show_secret = show != nullptr && show->is_bool() && *show->if_bool();
  return parse_decision(word != nullptr && word->is_string() ? word->if_string()->view() : "", picks, show_secret);
}

std::expected<void, std::string> apply_phone_answer(const PhoneAnswerTarget& target, std::string_view relay_id,
                                                    const base::json::Value* answer) {
  std::optional<AiRequestRecord> record;
  if (target.find_by_relay_id) record = target.find_by_relay_id(relay_id);
  if (!record || !target.resolve) return std::unexpected(std::string(l10n::desktop_texts().request_gone()));
  auto choice = phone_choice(*record, answer);
  if (!choice) return std::unexpected(std::move(choice.error()));
  // Declared after record, so the caller is cleared before the name it was set from is destroyed.
  CallerGuard caller(record->client, record->verified);
  return target.resolve(record->id, std::move(*choice));
}

}  // namespace safecore::ai_open_request
