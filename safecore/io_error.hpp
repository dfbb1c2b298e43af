// An operating-system I/O failure as the core reports it: what kind of
// failure it was and a text naming the operation, the path and the system's
// reason. The text never holds file content.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/atomic_file.hpp"

namespace safecore {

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
  std::string text;

  // From errno and what was being done ("read /x/account.json").
  static IoError from_errno(int os_error, std::string_view what);
  static IoError from_error_code(const std::error_code& code, std::string_view what);
  static IoError from_base(const base::IoError& error);
  static IoError invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }

  // The display text.
  const std::string& display() const noexcept { return text; }

  friend bool operator==(const IoError&, const IoError&) = default;
};

IoError::Kind io_kind_of_errno(int os_error) noexcept;

}  // namespace safecore
