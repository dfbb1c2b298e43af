#include "safecore/io_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace safecore {

IoError::Kind io_kind_of_errno(int os_error) noexcept {
  switch (os_error) {
    case ENOENT: return IoError::Kind::NotFound;
    case EEXIST: return IoError::Kind::AlreadyExists;
    case EINVAL: return IoError::Kind::InvalidInput;
    case ENOSPC:
    case EDQUOT: return IoError::Kind::StorageFull;
    case EROFS: return IoError::Kind::ReadOnly;
    case EIO: return IoError::Kind::DiskFailed;
    default: return IoError::Kind::Other;
  }
}

IoError IoError::from_errno(int os_error, std::string_view what) {
  return {io_kind_of_errno(os_error), fmt::format("{}: {}", what, std::strerror(os_error))};
}

IoError IoError::from_error_code(const std::error_code& code, std::string_view what) {
  const int os_error =
      code.category() == std::generic_category() || code.category() == std::system_category() ? code.value() : 0;
  return {io_kind_of_errno(os_error), fmt::format("{}: {}", what, code.message())};
}

IoError IoError::from_base(const base::IoError& error) { return {io_kind_of_errno(error.os_error), error.describe()}; }

}  // namespace safecore
