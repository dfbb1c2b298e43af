// An operating-system I/O failure, the one type every layer reports it in:
// its kind (what callers decide by), the errno where the system gave one, and
// what was being done (the operation and the path). Neither holds file content.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace base {

struct IoError {
  enum class Kind {
    NotFound,
    AlreadyExists,
    InvalidInput,
    StorageFull,  // no room left on the disk (or in the user's quota)
    ReadOnly,     // the file system is mounted read-only
    DiskFailed,   // the device reported an error (EIO) writing or flushing
    Other,
  };

  Kind kind = Kind::Other;
  int os_error = 0;  // errno; 0 where the failure is not the system's
  std::string what;  // "read /x/account.json"

  // The kind is the errno's.
  static IoError from_errno(int os_error, std::string_view what);
  // A code of another category than the system's has no errno: its message
  // joins `what`.
  static IoError from_error_code(const std::error_code& code, std::string_view what);
  // Failures that are not the system's: a refused argument, anything else.
  static IoError invalid_input(std::string what) { return {Kind::InvalidInput, 0, std::move(what)}; }
  static IoError other(std::string what) { return {Kind::Other, 0, std::move(what)}; }

  // What was being done and the system's reason ("read /x/account.json: No
  // such file or directory"); `what` alone without an errno.
  std::string describe() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

IoError::Kind io_kind_of_errno(int os_error) noexcept;

}  // namespace base
