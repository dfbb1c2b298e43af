#include "cli/commands/command_utils.hpp"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/atomic_file.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/transport.hpp"
#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

// The terminal mode to put back if Ctrl-C ends a hidden read. A signal
// handler can reach nothing else; it lives only while one read runs.
struct HiddenReadState {
  termios saved{};
  volatile std::sig_atomic_t active = 0;
};
HiddenReadState& hidden_read_state() {
  static HiddenReadState state;
  return state;
}

extern "C" void restore_and_reraise(int signal_number) {
  auto& state = hidden_read_state();
  if (state.active != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Restores the mode and the signal handlers when the read ends on any path.
class EchoOff {
 public:
  EchoOff() {
    auto& state = hidden_read_state();
    if (::tcgetattr(STDIN_FILENO, &state.saved) != 0) return;
    termios quiet = state.saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &action, &previous_[i]);
    state.active = 1;
    changed_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    if (!changed_) restore();
  }
  ~EchoOff() {
    if (changed_) restore();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void restore() {
    auto& state = hidden_read_state();
    if (changed_) ::tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
    state.active = 0;
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
    changed_ = false;
  }

  static constexpr std::array<int, 3> signals_{SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
  bool changed_ = false;
};

std::string read_failure(ipc::Lang lang, int error) { return l10n::texts(lang).input_unreadable(std::strerror(error)); }

// Appends up to the end (or, with `one_line`, through the first line feed).
std::expected<void, int> read_into(int fd, base::SecretString& out, bool one_line) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const std::size_t want = one_line ? 1 : chunk.size();
    const ssize_t n = ::read(fd, chunk.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      base::secure_wipe(chunk.data(), chunk.size());
      return std::unexpected(error);
    }
    if (n == 0) break;
    out.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    if (one_line && chunk[0] == '\n') break;
  }
  base::secure_wipe(chunk.data(), chunk.size());
  return {};
}

base::SecretString without_line_end(const base::SecretString& read) {
  std::string_view text = read.view();
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return base::SecretString(text);
}

std::expected<base::SecretString, std::string> finish_read(std::expected<void, int> done, base::SecretString& read,
                                                           ipc::Lang lang) {
  if (!done) return std::unexpected(read_failure(lang, done.error()));
  return without_line_end(read);
}

}  // namespace

void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::expected<base::SecretString, std::string> read_all_secret(int fd, ipc::Lang lang) {
  auto read = read_all_raw(fd);
  if (!read) return std::unexpected(read_failure(lang, read.error()));
  return without_line_end(*read);
}

std::expected<base::SecretString, int> read_all_raw(int fd) {
  base::SecretString read;
  auto done = read_into(fd, read, false);
  if (!done) return std::unexpected(done.error());
  return read;
}

std::expected<base::SecretString, std::string> read_secret(ipc::Lang lang, std::string_view label) {
  if (::isatty(STDIN_FILENO) == 0) return read_all_secret(STDIN_FILENO, lang);
  write_stderr(l10n::texts(lang).hidden_input_prompt(label));
  base::SecretString read;
  std::expected<void, int> done;
  {
    EchoOff quiet;
    done = read_into(STDIN_FILENO, read, true);
  }
  write_stderr("\n");
  return finish_read(done, read, lang);
}

void warn_command_line_value(ipc::Lang lang, std::string_view hint) {
  write_stderr(l10n::texts(lang).command_line_value_note(hint));
}

std::expected<void, std::string> write_private_file(ipc::Lang lang, const std::filesystem::path& path,
                                                    std::string_view bytes) {
  const auto& t = l10n::texts(lang);
  const auto reason = [](const base::IoError& error) {
    return error.os_error != 0 ? std::string(std::strerror(error.os_error)) : error.what;
  };
  // The step that failed says which: the file not made, or not written whole.
  auto file = base::FileReplacement::begin(path);
  if (!file) return std::unexpected(t.output_file_unopenable(path.string(), reason(file.error())));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto unwritable = [&](const base::IoError& error) {
    return std::unexpected(t.output_file_unwritable(path.string(), reason(error)));
  };
  if (auto written = file->append({data, bytes.size()}); !written) return unwritable(written.error());
  if (auto committed = file->commit(); !committed) return unwritable(committed.error());
  return {};
}

std::string json_error_text(const base::json::JsonError& error) {
  if (error.line == 0) return error.message;
  return fmt::format("{} at line {} column {}", error.message, error.line, error.column);
}

bool probe_as_ai(const CommandEnv& env) {
  auto status = ipc::send_request<ipc::StatusReply>(env.client, env.endpoint, ipc::GetStatus{}, ipc::source_cli);
  return status && status->as_ai;
}

}  // namespace cli
