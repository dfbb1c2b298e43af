// The kind of a failed reply: the code its error text begins with
// (pipe_records/reply_code.hpp), as one value the commands decide by. The
// sentence after the code is for people and never decides.
#pragma once

#include <string_view>

#include "pipe_records/reply_code.hpp"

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
  io_failed,
  corrupted,
  unavailable,
  sync_conflict,
  field_empty,
};

ReplyKind reply_kind(std::string_view error) noexcept;

}  // namespace cli::ipc
