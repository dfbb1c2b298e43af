// A relay failure: one short English text ("device key: bad hex",
// "relay_unauthenticated", "503 maintenance"), never holding key material
// or record contents. The API functions hand it on as FfiError::Internal.
#pragma once

#include <expected>
#include <string>

namespace safecore::relay {

struct RelayError {
  std::string text;
  friend bool operator==(const RelayError&, const RelayError&) = default;
};

template <class T>
using RelayResult = std::expected<T, RelayError>;

}  // namespace safecore::relay
