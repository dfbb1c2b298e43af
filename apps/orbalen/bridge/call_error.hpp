// Why a call through the bridge (or the bridge's initialisation) failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "generated/apps/orbalen/bridge/generated/ffi_error.hpp"
#include "safecore/bridge/wire.hpp"

namespace apps::orbalen::bridge {

enum class CallErrorKind {
  Ffi,                 // the core function failed; ffi() holds its FfiError
  Range,               // a malformed reply: a read past its end, a tag outside an enumeration
  Format,              // a malformed reply: a text that is not valid UTF-8
  Unimplemented,       // a malformed reply: a tag outside a tagged union (empty message)
  State,               // not initialised, initialised twice, content hash mismatch, a writer misused
  Library,             // the core library or one of its entries could not be bound
  NoErrorDecoder,      // an error reply to a function that cannot fail
  StreamClosed,        // reply kind 2
  Failure,             // reply kind 3, with the text it carried
  UnsupportedMessage,  // any other reply kind
};

class CallError {
 public:
  static CallError ffi(FfiError error) {
    // The text first: the error is moved into the record after.
    std::string text = error.to_string();
    return CallError(CallErrorKind::Ffi, std::move(text), std::move(error));
  }
  static CallError wire(const safecore::bridge::WireError& error);
  static CallError make(CallErrorKind kind, std::string message) {
    return CallError(kind, std::move(message), std::nullopt);
  }

  CallErrorKind kind() const noexcept { return kind_; }
  // For Ffi the error's textual form; otherwise a sentence naming the problem.
  const std::string& message() const noexcept { return message_; }
  // The core's error, for kind Ffi only.
  const FfiError* ffi_error() const noexcept { return ffi_ ? &*ffi_ : nullptr; }

  friend bool operator==(const CallError&, const CallError&) = default;

 private:
  CallError(CallErrorKind kind, std::string message, std::optional<FfiError> ffi)
      : kind_(kind), message_(std::move(message)), ffi_(std::move(ffi)) {}

  CallErrorKind kind_;
  std::string message_;
  std::optional<FfiError> ffi_;
};

}  // namespace apps::orbalen::bridge
