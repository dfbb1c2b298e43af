/*
 * Runs a command with injected variables in its environment and gives back its exit status. The
 * variables are collected, a masked one stops the run, overridden names are announced, and only
 * then is the child started. For an AI caller with values to mask, the child's output goes through
 * pipes and two threads copy it out masked. The masking rules must be taken from the values before
 * the start, because the start wipes them whether or not it succeeds.
 */
#include "cli/run/run_command.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/commands/command_utils.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/run/lock_watch.hpp"
#include "cli/run/mask.hpp"
#include "platform/process_launch.hpp"

extern char** environ;

namespace cli::run {

namespace {

namespace process = platform::process;

// A shorter value gets no rule: "abc" shows as it is, "abcd" is masked.
constexpr std::size_t shortest_masked_value = 4;

void announce_ai_mode(CommandEnv& env) {
  env.client.set_caller_name(ipc::run_command_hint());
  write_stderr(env.texts().run_as_ai_note());
}

// A name set to an empty string in our environment counts as overridden too, since getenv returns
// null only for an unset one. A name injected twice is noted once.
void announce_overrides(CommandEnv& env, const std::vector<InjectedVariable>& variables) {
  std::vector<std::string> noted;
  for (const auto& variable : variables)
    if (std::getenv(variable.name.c_str()) != nullptr &&
        std::find(noted.begin(), noted.end(), variable.name) == noted.end())
      noted.push_back(variable.name);
  if (noted.empty()) return;
  write_stderr(env.texts().run_overrode_variables(fmt::format("{}", fmt::join(noted, ", "))));
}

// Each form of a value becomes a rule of its own under the variable's name, so all of them are
// replaced by the same label. The table keeps its own forms and so outlives the wiping of
// collected.variables.
std::shared_ptr<const MaskTable> mask_rules(const Collected& collected) {
  std::vector<MaskRule> rules;
  for (const auto& variable : collected.variables) {
    const auto& plain = collected.non_secret_names;
    if (std::find(plain.begin(), plain.end(), variable.name) != plain.end()) continue;
    if (variable.value.size() < shortest_masked_value) continue;
    for (auto& form : mask_forms(variable.value.view())) rules.push_back(MaskRule{variable.name, std::move(form)});
  }
  return std::make_shared<const MaskTable>(std::move(rules));
}

void wipe_values(std::vector<InjectedVariable>& variables) {
  for (auto& variable : variables) variable.value.clear();
}

// E2BIG means that arguments and environment together exceed what exec takes, so the cause gets a
// hint about the environment in parentheses.
DispatchFailure start_failure(CommandEnv& env, const std::string& program, const process::LaunchError& error) {
  std::string cause = error.message;
  if (error.os_error == E2BIG) cause = fmt::format("{} ({})", cause, env.texts().run_environment_too_large());
  return DispatchFailure{3, env.texts().run_start_failed(program, cause)};
}

// Builds the environment block, starts the child and wipes every value and
// the block right after the attempt, whatever came of it.
std::expected<process::StartedChild, DispatchFailure> start(CommandEnv& env, const cmd::Run& options,
                                                            std::vector<InjectedVariable>& variables, bool pipe) {
  auto block = ChildEnvironment::build(environ, variables);
  if (!block) {
    wipe_values(variables);
    return std::unexpected(DispatchFailure{3, env.texts().run_value_holds_nul(block.error())});
  }
  process::ChildSpec spec;
  spec.program = options.argv.front();
  spec.args.assign(options.argv.begin() + 1, options.argv.end());
  // Points into block, which must stay alive and unwiped until start_child() has returned.
  spec.envp = block->envp();
  spec.pipe_output = pipe;
  spec.own_group = options.stop_on_lock;
  auto child = process::start_child(spec);
  block->wipe();
  wipe_values(variables);
  if (!child) return std::unexpected(start_failure(env, spec.program, child.error()));
  return *child;
}

// Destroying a joinable std::thread ends the program, so each path out of run_child() has to join
// or detach once the pumps run. Both calls skip threads that were never started.
struct Pumps {
  std::thread out;
  std::thread err;
  void join() {
    if (out.joinable()) out.join();
    if (err.joinable()) err.join();
  }
  void detach() {
    if (out.joinable()) out.detach();
    if (err.joinable()) err.detach();
  }
};

// A negative out_fd leaves both threads unstarted. Otherwise each thread holds its own reference
// to the rules, so the caller may drop its one.
Pumps start_pumps(const process::StartedChild& child, const std::shared_ptr<const MaskTable>& rules) {
  Pumps pumps;
  if (child.out_fd < 0) return pumps;
  pumps.out = std::thread(pump_output, child.out_fd, STDOUT_FILENO, rules);
  pumps.err = std::thread(pump_output, child.err_fd, STDERR_FILENO, rules);
  return pumps;
}

DispatchResult run_child(CommandEnv& env, const cmd::Run& options, Collected& collected, bool agent) {
  auto rules = agent ? mask_rules(collected) : std::make_shared<const MaskTable>(std::vector<MaskRule>{});
  // Made before any thread starts, so that none of them takes SIGTERM or
  // SIGHUP meant for the child.
  process::WaitSignals signals;
  if (options.stop_on_lock) process::become_subreaper();
  // An empty table, as for a human caller, asks for no pipes.
  auto child = start(env, options, collected.variables, !rules->empty());
  if (!child) return std::unexpected(child.error());
  const bool terminal_handed = options.stop_on_lock && process::hand_terminal_to(child->pid);
  Pumps pumps = start_pumps(*child, rules);
  rules.reset();
  LockWatch watch;
  if (options.stop_on_lock) watch = start_lock_watch(env, child->pid);
  auto status = process::wait_child(child->pid, options.stop_on_lock ? -child->pid : child->pid);
  // Done before the status is looked at, so that the terminal comes back on the failed path too.
  if (terminal_handed) process::take_terminal_back();
  if (!status) {
    // The child may still be running with the pipes open, and a join would wait for the end of its
    // output.
    pumps.detach();
    stop_lock_watch(watch);
    return std::unexpected(DispatchFailure{3, env.texts().run_wait_failed(status.error().message)});
  }
  stop_lock_watch(watch);
  // Waits for both streams to end, so that output written just before the exit is still copied.
  pumps.join();
  return *status;
}

// A masked value never reaches the command: it would run with a wrong secret.
std::expected<void, DispatchFailure> refuse_masked(CommandEnv& env, const Collected& collected) {
  std::vector<std::string> masked;
  for (const auto& variable : collected.variables)
    if (variable.use_only_mask) masked.push_back(variable.name);
  if (masked.empty()) return {};
  std::error_code ignored;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
  return std::unexpected(
      DispatchFailure{2, env.texts().run_hidden_value_withheld(fmt::format("{}", fmt::join(masked, ", ")), program)});
}

}  // namespace

DispatchResult run_command(CommandEnv& env, const cmd::Run& options) {
  if (options.argv.empty()) return command_failure(std::string(env.texts().run_command_missing()));
  const bool agent = ipc::detect_caller() || probe_as_ai(env);
  if (agent) announce_ai_mode(env);
  auto collected = collect_variables(env, options, agent);
  if (!collected) return std::unexpected(collected.error());
  if (auto refused = refuse_masked(env, *collected); !refused) return std::unexpected(refused.error());
  announce_overrides(env, collected->variables);
  return run_child(env, options, *collected, agent);
}

}  // namespace cli::run
