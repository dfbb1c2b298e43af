#include "platform/ipc_endpoint.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"

namespace ipc_endpoint_test {

namespace fs = std::filesystem;
namespace endpoint = platform::ipc_endpoint;

using base::testing::ScopedEnv;
using base::testing::TempDir;

fs::path folder_with_mode(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(IpcEndpoint, FolderIsRuntimeDirThenPrivateRunUserThenTmp) {
  TempDir scratch{"ipc-endpoint"};
  const fs::path tmp = folder_with_mode(scratch.path() / "tmp", 01777);
  const fs::path private_run_user = folder_with_mode(scratch.path() / "run-user-private", 0700);
  const fs::path open_run_user = folder_with_mode(scratch.path() / "run-user-open", 0755);
  const fs::path linked_run_user = scratch.path() / "run-user-link";
  fs::create_directory_symlink(private_run_user, linked_run_user);
  const fs::path in_tmp = tmp / ("orbalen-" + endpoint::current_user_id());

  struct Case {
    const char* what;
    std::optional<fs::path> runtime;
    fs::path run_user;
    fs::path expected;
  };
  const Case cases[] = {
      {"runtime dir set", scratch.path() / "xdg", private_run_user, scratch.path() / "xdg" / "orbalen"},
      {"private run-user folder", std::nullopt, private_run_user, private_run_user / "orbalen"},
      {"no run-user folder", std::nullopt, scratch.path() / "missing", in_tmp},
      {"run-user folder open to others", std::nullopt, open_run_user, in_tmp},
      {"run-user folder is a link", std::nullopt, linked_run_user, in_tmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(endpoint::ipc_folder({c.runtime, c.run_user, tmp}), c.expected);
  }
}

TEST(IpcEndpoint, RunUserFolderOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user owns";
  TempDir scratch{"ipc-endpoint"};
  const fs::path foreign = folder_with_mode(scratch.path() / "run-user", 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(endpoint::ipc_folder({std::nullopt, foreign, scratch.path()}),
            scratch.path() / ("orbalen-" + endpoint::current_user_id()));
}

TEST(IpcEndpoint, NamesCarryTheUidAndTheDataFolderSuffix) {
  const std::string uid = endpoint::current_user_id();
  {
    ScopedEnv data("ORBALEN_DATA_DIR", nullptr);
    const auto plain = endpoint::endpoint_in("/run/x", endpoint::instance_suffix()).value();
    EXPECT_EQ(plain.socket, "/run/x/orbalen-" + uid + "-default");
    EXPECT_EQ(plain.token, "/run/x/cli.token");
  }
  {
    ScopedEnv data("ORBALEN_DATA_DIR", "");
    EXPECT_EQ(endpoint::instance_suffix(), std::nullopt);
  }
  // A path that cannot be made canonical is hashed as written.
  ScopedEnv data("ORBALEN_DATA_DIR", "/no/such/orbalen-data");
  EXPECT_EQ(endpoint::instance_suffix(), "c545cd19");
  const auto overridden = endpoint::endpoint_in("/run/x", endpoint::instance_suffix()).value();
  EXPECT_EQ(overridden.socket, "/run/x/orbalen-" + uid + "-c545cd19");
  EXPECT_EQ(overridden.token, "/run/x/cli-c545cd19.token");
}

TEST(IpcEndpoint, SuffixHashesTheCanonicalPath) {
  TempDir scratch{"ipc-endpoint"};
  fs::create_directory(scratch.path() / "data");
  fs::create_directory_symlink(scratch.path() / "data", scratch.path() / "link");
  std::optional<std::string> direct, through_link;
  {
    ScopedEnv data("ORBALEN_DATA_DIR", (scratch.path() / "data").c_str());
    direct = endpoint::instance_suffix();
  }
  {
    ScopedEnv data("ORBALEN_DATA_DIR", (scratch.path() / "link/../data/.").c_str());
    through_link = endpoint::instance_suffix();
  }
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->size(), 8u);
  EXPECT_EQ(direct, through_link);
}

TEST(IpcEndpoint, SocketPathTooLongForAnAddressIsRefused) {
  const fs::path deep = "/" + std::string(100, 'd');
  const auto endpoint = endpoint::endpoint_in(deep, std::nullopt);
  ASSERT_FALSE(endpoint);
  EXPECT_EQ(endpoint.error().display(), "IPC socket path too long");
}

TEST(IpcEndpoint, PrivateFolderIsCreated0700WithItsParents) {
  TempDir scratch{"ipc-endpoint"};
  const fs::path folder = scratch.path() / "runtime" / "orbalen";
  ASSERT_TRUE(endpoint::create_private_folder(folder));
  for (const auto& made : {folder, folder.parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  EXPECT_TRUE(endpoint::create_private_folder(folder)) << "an existing private folder is used as it is";
}

TEST(IpcEndpoint, UnsafeFoldersAreRefused) {
  TempDir scratch{"ipc-endpoint"};
  const fs::path target = folder_with_mode(scratch.path() / "target", 0700);
  fs::create_directory_symlink(target, scratch.path() / "planted-link");
  folder_with_mode(scratch.path() / "group-readable", 0750);
  folder_with_mode(scratch.path() / "world-writable", 0703);
  { std::ofstream(scratch.path() / "plain-file") << "x"; }
  for (const char* name : {"planted-link", "group-readable", "world-writable", "plain-file"}) {
    SCOPED_TRACE(name);
    const auto made = endpoint::create_private_folder(scratch.path() / name);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().display(), "insecure IPC directory");
  }
}

TEST(IpcEndpoint, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user owns";
  TempDir scratch{"ipc-endpoint"};
  const fs::path foreign = folder_with_mode(scratch.path() / "orbalen", 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const auto made = endpoint::create_private_folder(foreign);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(), "insecure IPC directory");
}

}  // namespace ipc_endpoint_test
