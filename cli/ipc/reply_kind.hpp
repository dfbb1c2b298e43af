// The kind of a failed reply: the code its error text begins with (lower
// case letters and "_", up to the first ":"), as one value the commands
// decide by. The sentence after the code is for people and never decides.
#pragma once

#include <string_view>

namespace cli::ipc {

enum class ReplyKind {
  other,  // no code, or one the program does not act on
  queued,
  vault_locked,
  remote_pending,
  remote_waiting,
  remote_granted,
  remote_granted_retry,
  remote_denied,
  remote_expired,
  remote_failed,
  password_empty,
  caller_not_trusted,
  not_found,
  ambiguous,
  auth_required,
  denied,
  length_out_of_range,
  no_character_kind,
};

// The code of an error text (after a leading "internal error: "), or
// empty when it has none.
std::string_view error_code(std::string_view error) noexcept;
ReplyKind reply_kind(std::string_view error) noexcept;

}  // namespace cli::ipc
