// Feedback end to end: the form's captcha step is the real dialog with the
// real client against a captcha stand-in, and its submission the real
// feedback service against a feedback stand-in. The puzzle passes, and the
// multipart POST carries the pass token, the fields and the screenshots
// named by their file names alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <fstream>

#include "app_core/services/feedback_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "captcha/tests/captcha_test_support.hpp"
#include "captcha/view/tandacheck_dialog.hpp"
#include "design_system/testing/screenshot.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/feedback_form.hpp"

namespace feedback_end_to_end_test {

namespace support = captcha_test_support;
using test_support::StandInReply;
using test_support::StandInRequest;

// Submitting opens the puzzle first. The drag earns a pass token, the form sends it along with the
// feedback, and leaving the form marks the end of the run.
TEST(FeedbackEndToEnd, ThePuzzlePassesAndTheMultipartPostCarriesItsToken) {
  design_system::testing::ensure_widget_application();
  base::testing::TempDir dir("feedback-e2e");
  // The two servers get separate directories, so the files of one cannot overwrite those of the
  // other.
  std::filesystem::create_directories(dir.path() / "captcha");
  std::filesystem::create_directories(dir.path() / "feedback");
  test_support::HttpsStandIn captcha_site(dir.path() / "captcha", [](const StandInRequest& request) {
    if (request.path == "/api/v1/captcha/get") return StandInReply{200, support::challenge_json("tok-e2e")};
    return StandInReply{200, R"({"success": true, "validate": "pass-e2e"})"};
  });
  test_support::HttpsStandIn feedback_site(dir.path() / "feedback", [](const StandInRequest&) {
    return StandInReply{201, R"({"id": "fb_9"})"};
  });
  // The picture lies several folders deep under a user's name, so the file name check at the end
  // would show any part of the path that leaked into the upload.
  const auto shot = dir.path() / "Users" / "alice" / "Pictures" / "crash.png";
  std::filesystem::create_directories(shot.parent_path());
  // The content only has to be carried as an attachment; it need not decode as a picture.
  std::ofstream(shot, std::ios::binary) << "\x89PNG fake bytes";

  auto timers = app_core::time::make_system_timers();
  QWidget host;
  host.resize(480, 420);
  host.show();
  const auto& texts = vault_ui::l10n::localizations_for(app_core::services::AppLocale::En);
  app_core::services::FeedbackService feedback({feedback_site.origin(), {feedback_site.ca_file().string()}});
  vault_ui::settings::FeedbackFormParts parts;
  parts.texts = &texts;
  parts.app_version = "1.4.2";
  parts.os_version = "Debian 12";
  // The callbacks capture locals by reference. The host, timers, servers and service are declared
  // before the form, so they outlive it.
  parts.captcha = [&] {
    return captcha::solve_with_tandacheck(host, app_core::services::AppLocale::En, support::settings_for(captcha_site),
                                          *timers);
  };
  parts.submit = [&](app_core::services::FeedbackRequest request) { return feedback.submit(std::move(request)); };
  // The task is already complete when returned, so add_images has its screenshot by the time the
  // next assertion counts them.
  parts.pick = [&] {
    std::vector<vault_ui::settings::ScreenshotCandidate> chosen = {
        vault_ui::settings::screenshot_from_file(shot.string())};
    return app_core::services::Task<std::vector<vault_ui::settings::ScreenshotCandidate>>::ready(std::move(chosen));
  };
  std::vector<std::string> toasts;
  parts.toast = [&](const vault_ui::settings::FeedbackToast& toast) { toasts.push_back(toast.text); };
  bool left = false;
  parts.leave = [&] { left = true; };
  vault_ui::settings::FeedbackForm form(std::move(parts), std::nullopt);
  form.set_category(app_core::services::FeedbackCategory::Bug);
  // The surrounding spaces are deliberate: the post is expected to hold "It crashed." without
  // them.
  form.set_details(" It crashed. ");
  form.set_email("alice@example.com");
  form.add_images();
  ASSERT_EQ(form.screenshots().size(), 1u);
  form.submit();

  captcha::TandacheckView* view = nullptr;
  // The dialog appears inside the host some time after submit, and its puzzle loads later still.
  // Each pass therefore looks the view up again and tests for null before reading the status.
  ASSERT_TRUE(app_core::testing::process_events_until([&] {
    view = host.findChild<captcha::TandacheckView*>("tandacheck-view");
    return view != nullptr && view->puzzle().status() == captcha::PuzzleStatus::idle;
  }));
  const QPoint start = view->handle_rect().center().toPoint();
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  // Ten moves of 12 pixels reach 120. The 12 ms waits run the event loop and exceed the trail's 8
  // ms gap, so the moves can be recorded as separate samples. Positions are relative to the view,
  // not the screen.
  for (int step = 1; step <= 10; ++step) {
    QTest::qWait(12);
    QTest::mouseMove(view, start + QPoint(step * 12, 0));
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(120, 0));
  // Waiting for the form to leave covers both the check and the post, so the request lists below
  // are complete.
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return left; }));
  EXPECT_EQ(toasts, std::vector<std::string>{"Received — we'll reply by email"});

  const auto checks = captcha_site.requests();
  // The fetch comes first and the check second. A refused check would have led to a further fetch
  // and a different count.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].path, "/api/v1/captcha/check");
  const auto posts = feedback_site.requests();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/feedback");
  std::map<std::string, std::string> fields;
  std::vector<std::pair<std::string, std::string>> files;
  // A part with a file name is an upload; one without is a plain field. Uploads go into a list
  // because they may share the name "images", which a map would collapse.
  for (const auto& part : posts[0].parts) {
    if (part.filename.empty())
      fields[part.name] = part.content;
    else
      files.emplace_back(part.name, part.filename);
  }
  // Reading an absent field through the map inserts an empty string, so a missing part fails as a
  // mismatch and does not throw.
  EXPECT_EQ(fields["captcha"], "pass-e2e");
  EXPECT_EQ(fields["content"], "It crashed.");
  EXPECT_EQ(fields["email"], "alice@example.com");
  EXPECT_EQ(fields["category"], "bug");
  EXPECT_EQ(fields["app_version"], "1.4.2");
  EXPECT_EQ(fields["os_version"], "Debian 12");
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{{"images", "crash.png"}}));
}

}  // namespace feedback_end_to_end_test
