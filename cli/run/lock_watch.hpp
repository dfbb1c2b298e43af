// `--stop-on-lock`: polls the desktop program and ends the child's process
// group when the vault locks or the program stops answering.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <thread>

#include "cli/commands/command_env.hpp"

namespace cli::run {

struct LockWatchFlags {
  std::atomic<bool> stop{false};
  std::atomic<bool> fired{false};
};

struct LockWatch {
  std::shared_ptr<LockWatchFlags> flags;
  std::thread thread;
};

// How long a group that was sent SIGTERM has before SIGKILL.
inline constexpr std::chrono::milliseconds group_grace{5'000};

LockWatch start_lock_watch(const CommandEnv& env, pid_t group);
void lock_watch_loop(const CommandEnv& env, pid_t group, std::shared_ptr<LockWatchFlags> flags);
// After the child has ended.
void stop_lock_watch(LockWatch& watch);

// SIGTERM to the group, SIGKILL once `grace` has passed with some member
// still there.
void end_group(const CommandEnv& env, pid_t group, std::chrono::milliseconds grace);

}  // namespace cli::run
