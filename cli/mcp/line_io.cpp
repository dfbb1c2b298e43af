#include "cli/mcp/line_io.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/utf8.hpp"
#include "cli/l10n/texts.hpp"

namespace cli::mcp {

namespace {

// Keeps SIGPIPE from ending the process while one write runs on this (the
// server's only) thread, and takes back a SIGPIPE that the write raised.
// The mask is restored afterwards, so children started later get the usual
// one.
class PipeSignalHold {
 public:
  PipeSignalHold() noexcept {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHold() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  PipeSignalHold(const PipeSignalHold&) = delete;
  PipeSignalHold& operator=(const PipeSignalHold&) = delete;

  void take_raised() noexcept {
    if (was_pending_) return;
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == -1 && errno == EINTR) {
    }
  }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool was_pending_ = false;
};

int write_all(int fd, std::string_view bytes) {
  PipeSignalHold hold;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      if (error == EPIPE) hold.take_raised();
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

LineReader::~LineReader() { base::secure_wipe(buffer_.data(), buffer_.size()); }

bool LineReader::refill(std::string& error) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      return false;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
    at_end_ = got == 0;
    return true;
  }
}

std::expected<std::optional<InputLine>, std::string> LineReader::next_line() {
  InputLine line;
  bool any = false;
  for (;;) {
    if (start_ == end_ && !at_end_) {
      std::string error;
      if (!refill(error)) return std::unexpected(std::move(error));
    }
    if (start_ == end_) break;  // the end of input
    any = true;
    const std::string_view held(buffer_.data() + start_, end_ - start_);
    const std::size_t feed = held.find('\n');
    const std::size_t taken = feed == std::string_view::npos ? held.size() : feed + 1;
    if (line.text.size() + taken > max_line_bytes + 1) {
      line.too_long = true;
      line.text.clear();
    }
    if (!line.too_long) line.text.append(held.substr(0, taken));
    base::secure_wipe(buffer_.data() + start_, taken);
    start_ += taken;
    if (feed != std::string_view::npos) break;
  }
  if (!any) return std::nullopt;
  if (!line.too_long && !base::is_valid_utf8(line.text.view()))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return std::optional<InputLine>(std::move(line));
}

std::string read_failure(std::string_view reason, ipc::Lang lang) {
  return l10n::texts(lang).mcp_read_stdin_failed(reason);
}

std::expected<void, std::string> write_message(int fd, const base::json::Value& message, ipc::Lang lang) {
  base::SecretString line = base::json::write_value(message);
  line.push_back('\n');
  const int error = write_all(fd, line.view());
  // The buffer wipes its whole capacity when `line` is released.
  if (error == 0) return {};
  return std::unexpected(l10n::texts(lang).mcp_write_stdout_failed(std::strerror(error)));
}

}  // namespace cli::mcp
