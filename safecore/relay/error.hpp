// A relay failure: one short English text ("device key: bad hex",
// "relay_unauthenticated", "503 maintenance"), never holding key material
// or record contents, and the HTTP status when the relay answered one, so
// callers decide on the status, never on the text. The API functions hand it
// on as FfiError::Internal.
#pragma once

#include <expected>
#include <string>

#include "generated/base/error_table.hpp"

namespace safecore::relay {

struct RelayError {
  std::string text;
  long status = 0;                                  // the relay's answer, 0 when none came
  base::ErrorCause cause = base::ErrorCause::None;  // what the UI decides by
  friend bool operator==(const RelayError&, const RelayError&) = default;
};

template <class T>
using RelayResult = std::expected<T, RelayError>;

}  // namespace safecore::relay
