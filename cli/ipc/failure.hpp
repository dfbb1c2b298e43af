// A failed call to the desktop program, by where it failed: the client
// decides by the kind (and, for the core's answers, by the reply code),
// never by the text, which is for people.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "cli/ipc/reply_kind.hpp"

namespace cli::ipc {

enum class FailureKind {
  no_connection,         // the socket, its folder or its token file could not be used
  exchange,              // the request or the reply broke on the way
  core,                  // the core answered with an error text
  locked_no_window,      // locked, and no unlock window could be shown
  remote_waiting,        // a parked request outlived the wait
  remote_granted_retry,  // granted elsewhere; the access request is to be sent again
};

struct Failure {
  FailureKind kind = FailureKind::exchange;
  std::string text;

  // The core's reply code; `other` for a failure of the client itself.
  ReplyKind reply() const noexcept { return kind == FailureKind::core ? reply_kind(text) : ReplyKind::other; }
  // The core's reply read into its code and the text after it; none for a
  // failure of the client itself.
  pipe_records::ReplyCode code() const noexcept {
    return kind == FailureKind::core ? pipe_records::read_reply_code(text) : pipe_records::ReplyCode{false, {}, text};
  }
};

// The text alone, for callers that print it.
template <class T>
std::expected<T, std::string> as_text(std::expected<T, Failure>&& result) {
  if (result) return std::move(*result);
  return std::unexpected(std::move(result.error().text));
}

}  // namespace cli::ipc
