#include "cli/commands/copy_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/utf8.hpp"
#include "cli/commands/item_read_commands.hpp"
#include "cli/commands/item_words.hpp"
#include "cli/commands/wayland_clipboard.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/reply_kind.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/l10n/texts.hpp"

extern char** environ;

namespace cli {

namespace {

constexpr int holder_answer_ms = 15'000;

std::expected<std::filesystem::path, std::string> own_program() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

// An AI caller's copy is a read as any other of its reads: as "mcp" and
// without "for_run", so a "Use, hidden" value never reaches a clipboard
// it could read back.
std::expected<base::SecretString, DispatchFailure> fetch_for_copy(CommandEnv& env, const cmd::Copy& options) {
  if (!agent_caller(env)) {
    auto fetched = fetch_field_for_command(env, options.selector, options.field, false);
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    return std::move(fetched->value);
  }
  const std::string name = options.field.value_or("password");
  auto item = request_item(env, options.selector, name);
  if (!item) {
    if (ipc::reply_kind(item.error()) == ipc::ReplyKind::not_found)
      return std::unexpected(DispatchFailure{1, "vault: item not found"});
    return std::unexpected(DispatchFailure{1, item.error()});
  }
  if (!item->selected_field_value || item->selected_field_value->empty())
    return std::unexpected(DispatchFailure{2, env.texts().field_empty(name)});
  return std::move(*item->selected_field_value);
}

struct PipePair {
  int fds[2] = {-1, -1};
  int error = 0;  // errno of a pipe that could not be made
  PipePair() {
    if (::pipe2(fds, O_CLOEXEC) != 0) error = errno;
  }
  ~PipePair() {
    for (int& fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void close_end(int which) {
    if (fds[which] >= 0) ::close(fds[which]);
    fds[which] = -1;
  }
};

// The holder's one status line: "ok", or "error: " and why.
std::string read_status_line(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < 512) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, holder_answer_ms) <= 0) return "error: the clipboard helper did not answer";
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  return line.empty() ? "error: the clipboard helper ended early" : line;
}

// Starts `orbalen __clear-clipboard <delay>`, hands it the value and waits
// only for its word on whether it took the clipboard.
std::expected<void, std::string> hand_to_holder(const std::filesystem::path& program, std::uint64_t delay,
                                                std::string_view value) {
  PipePair input, status;
  // Without both pipes the holder would start with no value and no way to answer.
  if (const int error = input.error != 0 ? input.error : status.error; error != 0)
    return std::unexpected(std::string(std::strerror(error)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.fds[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, status.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string delay_text = std::to_string(delay);
  std::array<char*, 4> argv{const_cast<char*>(program.c_str()), const_cast<char*>("__clear-clipboard"),
                            const_cast<char*>(delay_text.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  input.close_end(0);
  status.close_end(1);
  if (spawned != 0) return std::unexpected(std::string(std::strerror(spawned)));
  // A holder that died early must not end us with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const bool sent = base::write_all_to_fd(input.fds[1], value);
  ::sigaction(SIGPIPE, &previous, nullptr);
  input.close_end(1);
  const std::string answer = read_status_line(status.fds[0]);
  if (answer == "ok") return {};
  if (!sent) return std::unexpected(std::string("the clipboard helper ended early"));
  return std::unexpected(answer.starts_with("error: ") ? answer.substr(7) : answer);
}

}  // namespace

DispatchResult run_copy(CommandEnv& env, const cmd::Copy& options) {
  auto value = fetch_for_copy(env, options);
  if (!value) return std::unexpected(value.error());
  auto program = own_program();
  if (!program) return command_failure(env.texts().own_program_not_found(program.error()));
  if (auto held = hand_to_holder(*program, options.clear_after, value->view()); !held)
    return command_failure(env.texts().clipboard_write_failed(held.error()));
  const std::string field = options.field.value_or("password");
  const std::size_t length = base::utf8_char_count(value->view());
  if (options.clear_after == 0)
    write_stdout(env.texts().copied(field, static_cast<std::int64_t>(length)));
  else
    write_stdout(
        env.texts().copied_until(field, static_cast<std::int64_t>(length), std::to_string(options.clear_after)));
  return 0;
}

DispatchResult run_clear_clipboard(ipc::Lang, const cmd::ClearClipboard& options) {
  if (wayland_session()) return hold_with_wl_copy(options.delay);
  // Hands over, standard input and output included, to the holder beside
  // this program: only it loads the GUI toolkit.
  auto program = own_program();
  if (!program) {
    write_stdout("error: " + program.error() + "\n");
    return 0;
  }
  const auto holder = program->parent_path() / clipboard_holder_name;
  const std::string delay_text = std::to_string(options.delay);
  std::array<char*, 3> argv{const_cast<char*>(holder.c_str()), const_cast<char*>(delay_text.c_str()), nullptr};
  ::execve(holder.c_str(), argv.data(), environ);
  write_stdout(fmt::format("error: can't start {}: {}\n", holder.string(), std::strerror(errno)));
  return 0;
}

}  // namespace cli
