// One desktop program per user: the first start holds an flock on
// "main.lock" in the per-user folder and listens on "main.sock" beside it;
// a later start hands its deep link over that socket and exits. The loser
// needs no display and no Qt.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/handoff_frame.hpp"
#include "platform/unix_socket.hpp"

namespace desktop_host {

struct InstancePaths {
  std::filesystem::path folder;
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The per-user folder (created 0700 and checked) and the two names in it.
std::expected<InstancePaths, std::string> instance_paths();

// The held lock, or none when another process holds it.
std::expected<std::optional<platform::unix_socket::UniqueFd>, std::string> try_lock_instance(
    const std::filesystem::path& lock);

// The activation token of this start: $XDG_ACTIVATION_TOKEN, else
// $DESKTOP_STARTUP_ID, else empty.
std::string activation_token_from_environment();

struct HandoffPatience {
  int attempts = 20;  // the winner may still be loading the core
  std::chrono::milliseconds pause{150};
};

// Connects to the running instance, makes sure it runs as our user, and
// writes the frame.
std::expected<void, std::string> hand_off(const std::filesystem::path& socket,
                                          const platform::desktop::Handoff& handoff, HandoffPatience patience = {});

}  // namespace desktop_host
