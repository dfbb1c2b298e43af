// Building reply messages: one byte of reply kind, then the payload.
//
//   kind 0  success: the result value in the wire codec (nothing for a unit result)
//   kind 1  error:   the FfiError (variant tag, then the variant's fields, then its cause as a u8)
//
// A job writes exactly one of them into its reply writer (see
// safecore/bridge/dispatch.hpp). Infallible functions use write_value_reply
// and never write kind 1.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>

#include "safecore/bridge/wire.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::bridge {

enum class ReplyKind : std::uint8_t {
  Success = 0,
  Error = 1,
};

// Appends the error: tag (i32), then its fields in order: u16 for the two
// schema variants, u32 stored then u32 expected for VersionConflict, u64 for
// RemoteIndexLost, text for Corrupted, InvalidInput, Io, Unavailable and Internal.
void encode_ffi_error(Writer& writer, const FfiError& error);

// Kind 1 and the error.
void write_error_reply(Writer& reply, const FfiError& error);

// Kind 0 with no payload (a unit result).
inline void write_unit_reply(Writer& reply) { reply.write_u8(static_cast<std::uint8_t>(ReplyKind::Success)); }

// Kind 0, then encode(reply, value). For infallible functions.
template <class T, class Encode>
void write_value_reply(Writer& reply, const T& value, Encode&& encode) {
  reply.write_u8(static_cast<std::uint8_t>(ReplyKind::Success));
  encode(reply, value);
}

// A fallible function's outcome: kind 0 and the value, or kind 1 and the error.
template <class T, class Encode>
void write_reply(Writer& reply, const std::expected<T, FfiError>& outcome, Encode&& encode) {
  if (outcome) {
    write_value_reply(reply, *outcome, std::forward<Encode>(encode));
  } else {
    write_error_reply(reply, outcome.error());
  }
}

// A fallible function with a unit result.
inline void write_reply(Writer& reply, const std::expected<void, FfiError>& outcome) {
  if (outcome) {
    write_unit_reply(reply);
  } else {
    write_error_reply(reply, outcome.error());
  }
}

}  // namespace safecore::bridge
