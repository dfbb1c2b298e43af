#include "base/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/tests/temp_dir.hpp"

namespace io_error_test {

using Kind = base::IoError::Kind;

struct KindCase {
  int os_error;
  Kind kind;
};

// What each caller decides by: the errno's kind, the same from every
// constructor that starts from the system's code.
TEST(IoError, EachErrnoHasItsKind) {
  const KindCase cases[] = {
      {ENOENT, Kind::NotFound},
      {EEXIST, Kind::AlreadyExists},
      {EINVAL, Kind::InvalidInput},
      {ENOSPC, Kind::StorageFull},
      {EDQUOT, Kind::StorageFull},
      {EROFS, Kind::ReadOnly},
      {EIO, Kind::DiskFailed},
      {EACCES, Kind::Other},
      {EPERM, Kind::Other},
      {ENOTDIR, Kind::Other},
      {ELOOP, Kind::Other},
      {EBADF, Kind::Other},
      {0, Kind::Other},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(base::io_kind_of_errno(c.os_error), c.kind) << c.os_error;
    const base::IoError from_errno = base::IoError::from_errno(c.os_error, "open /d/x");
    EXPECT_EQ(from_errno.kind, c.kind) << c.os_error;
    EXPECT_EQ(from_errno.os_error, c.os_error);
    const auto from_code = base::IoError::from_error_code(std::error_code(c.os_error, std::generic_category()), "x");
    EXPECT_EQ(from_code.kind, c.kind) << c.os_error;
    EXPECT_EQ(from_code.os_error, c.os_error);
  }
}

struct TextCase {
  base::IoError error;
  base::IoError expected;
  std::string described;
};

// What was done and to which path, then the system's reason once; a failure
// that is not the system's keeps its own words and no errno.
TEST(IoError, TheTextNamesTheOperationThenTheReason) {
  const std::string enoent = std::strerror(ENOENT);
  const auto no_state = std::make_error_code(std::future_errc::no_state);
  const TextCase cases[] = {
      {base::IoError::from_errno(ENOENT, "open /d/account.json"),
       {Kind::NotFound, ENOENT, "open /d/account.json"},
       "open /d/account.json: " + enoent},
      {base::IoError::from_errno(0, "random source failed"),
       {Kind::Other, 0, "random source failed"},
       "random source failed"},
      {base::IoError::from_error_code(std::make_error_code(std::errc::no_such_file_or_directory), "list /d"),
       {Kind::NotFound, ENOENT, "list /d"},
       "list /d: " + enoent},
      {base::IoError::from_error_code(std::error_code(EROFS, std::system_category()), "remove /d/v"),
       {Kind::ReadOnly, EROFS, "remove /d/v"},
       "remove /d/v: " + std::string(std::strerror(EROFS))},
      // Another category's number is no errno.
      {base::IoError::from_error_code(no_state, "wait"),
       {Kind::Other, 0, "wait: " + no_state.message()},
       "wait: " + no_state.message()},
      {base::IoError::invalid_input("path has no file name"),
       {Kind::InvalidInput, 0, "path has no file name"},
       "path has no file name"},
      {base::IoError::other("no random name for the trash"),
       {Kind::Other, 0, "no random name for the trash"},
       "no random name for the trash"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.error, c.expected) << c.described;
    EXPECT_EQ(c.error.describe(), c.described);
  }
}

// The writer's failures come in the same type, with the kind of the
// system's code and a text naming what it did to which path.
TEST(IoError, TheWritersFailureCarriesItsKind) {
  base::testing::TempDir dir;
  const auto target = dir.path() / "missing" / "file";
  const auto written = base::write_file_atomic(target, std::string_view("x"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, Kind::NotFound);
  EXPECT_EQ(written.error().os_error, ENOENT);
  EXPECT_NE(written.error().what.find(target.parent_path().string()), std::string::npos) << written.error().what;
  EXPECT_EQ(written.error().describe(), written.error().what + ": " + std::strerror(ENOENT));
}

}  // namespace io_error_test
