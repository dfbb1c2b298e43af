// Registering the native messaging host: the real command-line program in a
// temporary home, scripts standing in for failing runs (standard error
// alone, warnings on success), a missing and an unstartable program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "apps/orbalen/services/extension_setup_service.hpp"

#include "app_core/services/mcp_setup_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "base/tests/temp_dir.hpp"

namespace apps::orbalen::services {
namespace extension_setup_service_test {

using app_core::services::ExtensionSetupStatus;
using apps::orbalen::testing::settled;

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the mode changes. Linux refuses to execute a file that is still open for writing.
std::filesystem::path script(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
  const auto path = folder / name;
  std::ofstream(path) << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

// The lambda replaces the lookup of the program, and nullopt means none was found. A failing
// program must still give a task that succeeds, with the failure in its status; the default result
// only lets the caller's comparison go on after a failed check.
ExtensionSetupResult run_with(std::optional<std::filesystem::path> program) {
  ExtensionSetupService service([program] { return program; });
  auto result = settled(service.install_manifests());
  EXPECT_TRUE(result.has_value());
  return result.value_or(ExtensionSetupResult{});
}

class ExtensionSetup : public ::testing::Test {
 protected:
  void SetUp() override { bridge::testing::ensure_application(); }
  base::testing::TempDir folder_{"extension-setup"};
};

TEST_F(ExtensionSetup, OutcomesOfTheRun) {
  const auto warns = script(folder_.path(), "warns", "#!/bin/sh\necho 'note: Brave not found' >&2\nexit 0\n");
  // The blanks around the message check that the detail is trimmed.
  const auto fails = script(folder_.path(), "fails", "#!/bin/sh\necho '  cannot write manifest  ' >&2\nexit 3\n");
  const auto both = script(folder_.path(), "both", "#!/bin/sh\necho out\necho err >&2\nexit 1\n");
  const auto unstartable = script(folder_.path(), "unstartable", "#!/nonexistent/interpreter\n");
  // The script's exit status is that of its last test, so it gives 0 only for exactly one
  // argument, install-native-host. Another argument list would show up as Failed.
  const auto args = script(folder_.path(), "args", "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = install-native-host ]\n");

  EXPECT_EQ(run_with(warns), (ExtensionSetupResult{ExtensionSetupStatus::Ok, std::nullopt}));
  EXPECT_EQ(run_with(args), (ExtensionSetupResult{ExtensionSetupStatus::Ok, std::nullopt}));
  EXPECT_EQ(run_with(fails), (ExtensionSetupResult{ExtensionSetupStatus::Failed, "cannot write manifest"}));
  // Standard output comes before standard error in the detail, joined by a newline and with no
  // newline at the end.
  EXPECT_EQ(run_with(both), (ExtensionSetupResult{ExtensionSetupStatus::Failed, "out\nerr"}));
  EXPECT_EQ(run_with(std::nullopt), (ExtensionSetupResult{ExtensionSetupStatus::CliNotFound, std::nullopt}));
  // The interpreter does not exist, so the program cannot start. The wording of that error is not
  // fixed here, only that there is some.
  const auto failed_start = run_with(unstartable);
  EXPECT_EQ(failed_start.status, ExtensionSetupStatus::Failed);
  EXPECT_TRUE(failed_start.detail && !failed_start.detail->empty());
}

#if defined(ORBALEN_CLI_PATH) && defined(ORBALEN_NATIVE_HOST_PATH)
TEST_F(ExtensionSetup, TheRealProgramRegistersInATemporaryHome) {
  const auto bin = folder_.path() / "bin";
  const auto home = folder_.path() / "home";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(ORBALEN_CLI_PATH, bin / "orbalen");
  std::filesystem::copy_file(ORBALEN_NATIVE_HOST_PATH, bin / "orbalen-native-host");
  const char* old_home = std::getenv("HOME");
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // setenv may invalidate the pointers getenv gave, so the values are copied first. Afterwards the
  // pointers serve only to tell whether a variable was set.
  const std::string saved_home = old_home ? old_home : "";
  const std::string saved_config = old_config ? old_config : "";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset, the usual fallback is .config under HOME, which now lies in the
  // temporary folder.
  const auto result = run_with(app_core::services::McpSetupService::locate_cli_from(bin));
  old_home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
  if (old_config) ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  EXPECT_EQ(result, (ExtensionSetupResult{ExtensionSetupStatus::Ok, std::nullopt}));
  std::size_t manifests = 0;
  // The search covers the whole home, so the test does not depend on which folders receive a
  // manifest, only on at least one being written.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    if (entry.path().extension() == ".json") ++manifests;
  EXPECT_GE(manifests, 1u);
}
#endif

}  // namespace extension_setup_service_test
}  // namespace apps::orbalen::services
