// Saving a file: a cancelled dialog, a saved file readable by the user
// alone, the hold on auto-lock while the dialog is open, and a write error.
#include "vault_ui/utils/save_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <QDir>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"

namespace save_file_test {

namespace svc = app_core::services;
using ChosenPath = std::optional<std::filesystem::path>;

// A dialog the test answers, open until it does.
struct HeldDialog final : vault_ui::utils::SaveDialog {
  // Completing this promise stands for the user's choice: a path picks a file, an empty optional
  // cancels. Each test completes it once.
  app_core::async::Promise<ChosenPath, svc::ServiceError> answer;
  std::string asked_name;
  std::size_t asked_groups = 0;
  svc::Task<ChosenPath> choose(const std::string& name,
                               const std::vector<vault_ui::utils::FileTypeGroup>& groups) override {
    asked_name = name;
    asked_groups = groups.size();
    // The returned task stays unfinished until the test completes the promise, which leaves time
    // to look at the auto-lock hold while the dialog counts as open.
    return answer.future();
  }
};

// The member order matters: timers_ is built on clock_ and auto_lock_ on timers_. C++ builds
// members top down and destroys them in reverse.
class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override { app_core::testing::ensure_application(); }
  base::testing::TempDir folder_{"orbalen-save"};
  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  svc::AutoLockService auto_lock_{[](svc::LockReason) { return svc::done_task(); },
                                  [] { return svc::Task<std::optional<double>>::ready(std::nullopt); }, timers_};
};

TEST_F(SaveFile, CancelledGivesCancelledAndReleasesTheHold) {
  HeldDialog dialog;
  auto saved =
      vault_ui::utils::save_text(dialog, &auto_lock_, "kit", "Orbalen-Emergency-Kit.html", {{"HTML", {"html"}}});
  // The dialog has no answer yet, so the hold must already be in place when save_text returns its
  // unfinished task.
  EXPECT_EQ(auto_lock_.hold_count(), 1);
  dialog.answer.complete(ChosenPath());
  auto result = app_core::testing::wait_for(saved);
  // A cancel travels as a normal value with its own kind, not as an error, so both layers must
  // hold a value here.
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->kind, vault_ui::utils::SaveResultKind::Cancelled);
  EXPECT_EQ(auto_lock_.hold_count(), 0);
  EXPECT_EQ(dialog.asked_name, "Orbalen-Emergency-Kit.html");
  EXPECT_EQ(dialog.asked_groups, 1u);
}

TEST_F(SaveFile, SavedBytesAreTheUsersAlone) {
  HeldDialog dialog;
  const auto target = folder_ / "share.obshare";
  // The zero byte in the middle would cut the data short if it were ever treated as a C string.
  const std::vector<std::uint8_t> bytes{'O', 'B', 'S', 0, 1, 2};
  auto saved = vault_ui::utils::save_bytes(dialog, &auto_lock_, bytes, "share.obshare");
  EXPECT_EQ(auto_lock_.hold_count(), 1);  // while the dialog is open
  dialog.answer.complete(ChosenPath(target));
  auto result = app_core::testing::wait_for(saved);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, (vault_ui::utils::SaveResult{vault_ui::utils::SaveResultKind::Saved, target}));
  EXPECT_EQ(auto_lock_.hold_count(), 0);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask keeps the nine permission bits; 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SaveFile, AWriteErrorReachesTheCaller) {
  HeldDialog dialog;
  // A null auto-lock service is accepted: the save then runs with no hold to count.
  auto saved = vault_ui::utils::save_text(dialog, nullptr, "x", "x.txt");
  // The test never creates missing-folder, so the file cannot be opened for writing.
  dialog.answer.complete(ChosenPath(folder_ / "missing-folder" / "x.txt"));
  auto result = app_core::testing::wait_for(saved);
  ASSERT_TRUE(result.has_value());
  // The outer value says the task ended, the missing inner one that it ended in an error.
  EXPECT_FALSE(result->has_value());
}

TEST(SaveDialogFilter, OneLinePerGroup) {
  // Qt's filter format: groups are joined by ";;" and the patterns within a group by spaces.
  EXPECT_EQ(vault_ui::utils::save_dialog_filter({{"Orbalen Share", {"obshare"}}, {"Images", {"png", "jpg"}}}),
            QStringLiteral("Orbalen Share (*.obshare);;Images (*.png *.jpg)"));
}

TEST(FileDialogStart, TheHomeFolderAndOnlyTheSuggestedName) {
  const QString home = QDir::homePath();
  EXPECT_EQ(vault_ui::utils::file_dialog_start(), home);
  EXPECT_EQ(vault_ui::utils::file_dialog_start("Emergency Kit.pdf"), home + "/Emergency Kit.pdf");
  // The folder part of a suggested name is dropped, so "../../tmp/x.obshare" still starts in the
  // home folder as x.obshare.
  EXPECT_EQ(vault_ui::utils::file_dialog_start("../../tmp/x.obshare"), home + "/x.obshare");
}

}  // namespace save_file_test
