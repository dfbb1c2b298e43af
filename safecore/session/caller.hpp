// Who the calling thread is working for. Each thread has its own identity,
// empty on a new thread; the bridge's workers never set one. The local IPC
// server and the relay set it before each piece of work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace safecore::session {

struct CallerIdentity {
  std::optional<std::string> name;  // the client's name
  bool verified = false;            // never true without a name
};

// Copies the name; verified only counts with a name.
void set_thread_caller(std::optional<std::string_view> name, bool verified);
const CallerIdentity& thread_caller() noexcept;

// Whether this thread is opening the vaults for a newly installed AI grant:
// every access check of the thread then passes.
bool acting_for_grant() noexcept;

// Marks the thread as acting for a grant while it lives.
class ActingForGrant {
 public:
  ActingForGrant() noexcept;
  ~ActingForGrant();
  ActingForGrant(const ActingForGrant&) = delete;
  ActingForGrant& operator=(const ActingForGrant&) = delete;

 private:
  bool previous_;
};

}  // namespace safecore::session
