#include "cli/run/lock_watch.hpp"

#include <csignal>

#include "cli/ipc/identity.hpp"
#include "cli/ipc/transport.hpp"
#include "platform/process_launch.hpp"

namespace cli::run {

namespace {

constexpr std::chrono::milliseconds poll_step{50};
constexpr int steps_per_poll = 40;  // 2 s

void pause(const CommandEnv& env, std::chrono::milliseconds span) {
  if (env.client.hooks().sleep)
    env.client.hooks().sleep(span);
  else
    std::this_thread::sleep_for(span);
}

// False when `stop` was set during the 2 s wait.
bool wait_for_next_poll(const CommandEnv& env, const LockWatchFlags& flags) {
  for (int step = 0; step < steps_per_poll; ++step) {
    if (flags.stop.load()) return false;
    pause(env, poll_step);
  }
  return !flags.stop.load();
}

// The status probe runs with the client's short status time-out, so a hung
// desktop program counts as a failed probe rather than holding the child.
bool vault_unlocked(const CommandEnv& env, bool& failed_before) {
  auto status = ipc::send_request<ipc::StatusReply>(env.client, env.endpoint, ipc::GetStatus{}, ipc::source_cli);
  if (!status) {
    const bool second = failed_before;
    failed_before = true;
    return !second;
  }
  failed_before = false;
  return status->unlocked;
}

}  // namespace

void end_group(const CommandEnv& env, pid_t group, std::chrono::milliseconds grace) {
  ::kill(-group, SIGTERM);
  for (auto waited = std::chrono::milliseconds(0); waited < grace; waited += poll_step) {
    platform::process::reap_group_members(group, group);
    if (!platform::process::group_alive(group)) return;
    pause(env, poll_step);
  }
  ::kill(-group, SIGKILL);
}

void lock_watch_loop(const CommandEnv& env, pid_t group, std::shared_ptr<LockWatchFlags> flags) {
  bool failed_before = false;
  while (wait_for_next_poll(env, *flags))
    if (!vault_unlocked(env, failed_before)) break;
  if (flags->stop.load()) return;
  flags->fired.store(true);
  write_stderr(env.texts().run_lock_stop());
  end_group(env, group, group_grace);
}

LockWatch start_lock_watch(const CommandEnv& env, pid_t group) {
  LockWatch watch;
  watch.flags = std::make_shared<LockWatchFlags>();
  watch.thread = std::thread(lock_watch_loop, std::cref(env), group, watch.flags);
  return watch;
}

void stop_lock_watch(LockWatch& watch) {
  if (!watch.thread.joinable()) return;
  watch.flags->stop.store(true);
  // Joined even when it did not fire: it sees `stop` within one step (or
  // when its status probe's time-out ends), and it reads the command's
  // context, which must outlive it.
  watch.thread.join();
}

}  // namespace cli::run
