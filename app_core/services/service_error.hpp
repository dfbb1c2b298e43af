// The error every service returns to the screens: its kind (the core's error
// variant, or one of the UI's own failures), what it names beyond the
// variant (its cause), and a text for logs and for messages nothing else
// explains. Screens decide by `kind` and `cause`, never by `message`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/app_core/services/error_kind.hpp"
#include "generated/base/error_table.hpp"

namespace app_core::services {

// ErrorKind (generated from the bridge's table): the core's error variants in
// tag order, then the failures of the UI's own layers.

// What an error names beyond its kind: the core's causes (set where the
// core makes the error, carried by the bridge after the variant's fields)
// and the UI services' own, all from the one error table.
using ErrorCause = base::ErrorCause;

struct ServiceError {
  std::string message{};  // the text form, for a log line and for messages no kind explains
  ErrorKind kind = ErrorKind::Text;
  ErrorCause cause = ErrorCause::None;
  // The core variant's text field, when it has one.
  std::string detail{};
  // SharedVaultRemoved: the titles of the changes made here that had not synced.
  std::vector<std::string> unsynced_titles{};
  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

// What follows the code of a cause that names an argument
// ("sync_credentials_missing:LAN" gives "LAN"), trimmed; empty for a cause
// that names none. For the message only: the cause itself is the field.
std::string_view cause_argument(ErrorCause cause, std::string_view detail) noexcept;

// A core error known only by its display text ("backend unavailable: …"):
// the kind and the detail from the display form's fixed start, for the
// wording of a message.
ServiceError error_of_display_text(std::string_view display);

// The last error a sync status record describes: its kind and cause as the
// core recorded them (the kind from the display form where none was), the
// detail from the display form, for the wording of its message.
ServiceError error_of_sync_record(std::string_view display, std::optional<ErrorKind> kind, ErrorCause cause);

}  // namespace app_core::services
