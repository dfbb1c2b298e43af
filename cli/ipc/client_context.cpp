/*
 * Holds the client's state for one process and starts xdg-open for links. The constructor fills in
 * the hooks the caller left empty. Each opener's process id is kept in a list that reap_openers,
 * also called by the destructor, clears of ended ones; one mutex guards that list, the caller name
 * and the request text.
 */
#include "cli/ipc/client_context.hpp"

#include <thread>

#include "platform/process_launch.hpp"

namespace cli::ipc {

ClientContext::ClientContext(Lang lang, const base::Clock& clock) : ClientContext(lang, clock, ClientHooks{}) {}

ClientContext::ClientContext(Lang lang, const base::Clock& clock, ClientHooks hooks)
    : lang_(lang), clock_(clock), hooks_(std::move(hooks)) {
  if (!hooks_.sleep) hooks_.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  // Captures this, so the object must stay at its address; the deleted copy operations ensure
  // that.
  if (!hooks_.open_link) hooks_.open_link = [this](const std::string& link) { return open_with_xdg(link); };
}

ClientContext::~ClientContext() { reap_openers(); }

void ClientContext::set_caller_name(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (!caller_name_) caller_name_ = std::string(name);
}

std::optional<std::string> ClientContext::caller_name() const {
  std::lock_guard lock(mutex_);
  return caller_name_;
}

void ClientContext::set_request_text(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  request_text_ = std::move(text);
}

std::optional<std::string> ClientContext::request_text() const {
  std::lock_guard lock(mutex_);
  return request_text_;
}

void ClientContext::reap_openers() {
  std::lock_guard lock(mutex_);
  openers_ = platform::process::reap_finished(openers_);
}

bool ClientContext::open_with_xdg(const std::string& link) {
  auto started = platform::process::launch_detached("xdg-open", {link});
  if (!started) return false;
  // Locked only after the launch, so starting a process does not hold up the other methods.
  std::lock_guard lock(mutex_);
  openers_.push_back(*started);
  return true;
}

}  // namespace cli::ipc
