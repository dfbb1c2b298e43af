#include "safecore/tests/driver/scripted_answers.hpp"

#include <fmt/format.h>

#include <chrono>

#include "generated/safecore/api/native/functions.hpp"
#include "safecore/cli_confirm/registry.hpp"

namespace safecore::test::driver {

namespace {

// The UI's poll interval is far longer; a short one keeps the tests quick.
constexpr std::chrono::milliseconds scripted_poll_interval{5};

std::string one_line(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, " / ");
  return text;
}

const char* verdict(bool approved) { return approved ? "approved" : "denied"; }

}  // namespace

ScriptedAnswers::ScriptedAnswers() {
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      if (!answer_confirmation() && !answer_ai_request()) std::this_thread::sleep_for(scripted_poll_interval);
    }
  });
}

ScriptedAnswers::~ScriptedAnswers() {
  stop_.store(true);
  thread_.join();
}

void ScriptedAnswers::answer_next(bool approved) {
  std::lock_guard hold(mutex_);
  queued_.push_back(approved);
}

void ScriptedAnswers::answer_all(bool approved) {
  std::lock_guard hold(mutex_);
  standing_ = approved;
}

void ScriptedAnswers::leave_waiting() {
  std::lock_guard hold(mutex_);
  standing_.reset();
}

std::vector<std::string> ScriptedAnswers::answered() {
  std::lock_guard hold(mutex_);
  return answered_;
}

std::optional<bool> ScriptedAnswers::take_answer() {
  std::lock_guard hold(mutex_);
  if (!queued_.empty()) {
    const bool approved = queued_.front();
    queued_.pop_front();
    return approved;
  }
  return standing_;
}

void ScriptedAnswers::record(std::string line) {
  std::lock_guard hold(mutex_);
  answered_.push_back(one_line(std::move(line)));
}

// Only takes a request when an answer is scripted, so an unanswered one
// stays where the desktop would find it.
bool ScriptedAnswers::answer_confirmation() {
  auto& registry = cli_confirm::confirm_registry();
  if (registry.pending_count() == 0) return false;
  const auto approved = take_answer();
  if (!approved) return false;
  auto pending = registry.poll();
  if (!pending) {
    // Gone before it was taken (timed out or its client left): the answer stays for the next.
    std::lock_guard hold(mutex_);
    queued_.push_front(*approved);
    return false;
  }
  registry.resolve(pending->id, *approved, false);
  record(fmt::format("confirm {} {}: {}", pending->action, verdict(*approved), pending->detail));
  return true;
}

bool ScriptedAnswers::answer_ai_request() {
  // The poll claims the request; with no answer scripted it must not run.
  {
    std::lock_guard hold(mutex_);
    if (queued_.empty() && !standing_) return false;
  }
  auto request = api::native::poll_pending_ai_open_request();
  if (!request) return false;
  const bool approved = take_answer().value_or(false);
  std::string decision;
  std::vector<std::string> picks;
  std::string asked;
  if (request->kind == "open") {
    // As the desktop offers it: a client the core cannot vouch for gets no
    // grant for this unlock, only the item opened for good.
    decision = !approved ? "deny" : request->verified ? "allow_unlock" : "allow_always";
    for (const auto& need : request->needs) {
      picks.push_back(approved && !need.candidates.empty() ? need.candidates.front().item_id : std::string());
      asked += (asked.empty() ? "" : ", ") + need.query;
    }
  } else {
    decision = approved ? "save_new" : "cancel";
    asked = request->new_title.value_or(std::string());
  }
  if (!approved) picks.clear();
  auto resolved = api::native::resolve_ai_open_request(request->id, decision, picks, true);
  record(fmt::format("ai_request {} {}: {}{}", request->kind, verdict(approved), asked,
                     resolved ? "" : " (not applied: " + resolved.error().display() + ")"));
  return true;
}

}  // namespace safecore::test::driver
