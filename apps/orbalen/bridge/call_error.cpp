#include "apps/orbalen/bridge/call_error.hpp"

namespace apps::orbalen::bridge {

CallError CallError::wire(const safecore::bridge::WireError& error) {
  using safecore::bridge::WireErrorKind;
  switch (error.kind) {
    case WireErrorKind::Range: return make(CallErrorKind::Range, error.message);
    case WireErrorKind::Format: return make(CallErrorKind::Format, error.message);
    case WireErrorKind::Unimplemented: return make(CallErrorKind::Unimplemented, error.message);
    case WireErrorKind::State: break;
  }
  return make(CallErrorKind::State, error.message);
}

}  // namespace apps::orbalen::bridge
