#include "app_core/services/crash_report_service.hpp"

#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace crash_report_service_test {

using app_core::services::CrashReportService;

// The maker's endpoint on loopback, the preferences in a temporary folder
// and the timers on virtual time.
struct Harness {
  explicit Harness(std::optional<bool> choice = true, bool with_service = true) {
    app_core::testing::ensure_application();
    preferences = std::make_shared<app_core::services::PreferencesService>(
        app_core::services::PreferencesStore::open(dir / "preferences.json"),
        [] { return std::vector<std::string>{}; });
    if (choice) (void)preferences->set_crash_reports_enabled(*choice);
    app_core::net::HttpsClientOptions client;
    client.extra_ca_files = {stand_in.ca_file().string()};
    client.system_roots = false;
    app_core::services::CrashReportOptions options{with_service ? stand_in.origin() : std::string(), "/home/alice",
                                                   "Debian GNU/Linux 12 (bookworm)"};
    service = std::make_unique<CrashReportService>(
        preferences, std::make_shared<app_core::net::CurlHttpsClient>(client), timers, options);
    service->set_app_version("1.4.0");
  }

  bool flush() { return app_core::testing::wait_for(service->flush()).has_value(); }

  base::testing::TempDir dir{"crash-reports"};
  std::atomic<int> status{201};
  std::atomic<int> delay_ms{0};
  test_support::HttpsStandIn stand_in{
      dir.path(), [this](const test_support::StandInRequest&) {
        return test_support::StandInReply{status.load(), "{\"ok\":true}", std::chrono::milliseconds(delay_ms.load())};
      }};
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<app_core::services::PreferencesService> preferences;
  std::unique_ptr<CrashReportService> service;
};

TEST(CrashReports, ScrubsPersonalDataAndTrims) {
  Harness h;
  EXPECT_EQ(h.service->scrub("  mail a.b+c@ex-ample.co.uk at https://x.test/p?token=abc&x=1) id 0123456789\n"
                             "in /home/alice/notes.txt\t "),
            "mail <email> at https://x.test/p?<redacted>) id <digits> in ~/notes.txt");
  EXPECT_EQ(h.service->scrub("1234567 stays"), "1234567 stays");
}

TEST(CrashReports, FramesKeepTheFirstFortyLinesWithoutLocalFiles) {
  Harness h;
  std::string stack;
  for (int i = 0; i < 100; ++i) stack += "#" + std::to_string(i) + " at (file:///home/alice/app/x.cpp:1) \n\n";
  const auto lines = h.service->frames(stack);
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines.front(), "#0 at (<file>)");
  EXPECT_EQ(lines.back(), "#39 at (<file>)");
  EXPECT_TRUE(h.service->frames(std::nullopt).empty());
}

TEST(CrashReports, BuildsTheReportFields) {
  Harness h;
  const std::string long_type(200, 'T');
  const auto report = h.service->build(long_type, std::string(700, 'm'), "a\nb");
  EXPECT_EQ(report.error_type, std::string(128, 'T'));
  EXPECT_EQ(report.message.size(), 600u);
  EXPECT_EQ(report.stack, "a\nb");
  EXPECT_EQ(report.platform, "linux");
  EXPECT_EQ(report.os_version, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(report.app_version, "1.4.0");
  EXPECT_EQ(report.fingerprint.size(), 40u);
  EXPECT_NE(report.fingerprint, h.service->build(std::string(128, 'T'), "x", "a\nb").fingerprint);
}

TEST(CrashReports, RecordsOnlyWithConsent) {
  for (const std::optional<bool> choice : {std::optional<bool>(), std::optional<bool>(false)}) {
    Harness h(choice);
    h.service->record("StateError", "bad", "a");
    EXPECT_TRUE(h.service->read_queue().empty());
    EXPECT_EQ(h.timers.pending(), 0u);
  }
}

TEST(CrashReports, ABuildWithoutTheServiceQueuesAndSendsNothing) {
  Harness h(true, false);
  EXPECT_FALSE(h.service->can_send());
  h.service->record("StateError", "bad", "a");
  EXPECT_TRUE(h.service->read_queue().empty());
  EXPECT_EQ(h.timers.pending(), 0u);
  ASSERT_TRUE(h.flush());
  EXPECT_TRUE(h.stand_in.requests().empty());
}

TEST(CrashReports, SameErrorQueuesOnceAndTheQueueKeepsTheNewestTwenty) {
  Harness h;
  h.service->record("StateError", "bad", "1\n2\n3\n4\n5\n6");
  h.service->record("StateError", "other text", "1\n2\n3\n4\n5\n7");
  EXPECT_EQ(h.service->read_queue().size(), 1u);
  h.service->record("StateError", "bad", "1\n2\n3\n4\n9\n6");
  EXPECT_EQ(h.service->read_queue().size(), 2u);
  for (int i = 0; i < 25; ++i) h.service->record("E", "error " + std::to_string(i), std::nullopt);
  const auto queue = h.service->read_queue();
  ASSERT_EQ(queue.size(), 20u);
  EXPECT_EQ(queue.front().message, "error 5");
  EXPECT_EQ(queue.back().message, "error 24");
}

TEST(CrashReports, AnswersDecideWhetherTheQueueGoes) {
  const std::vector<std::pair<int, bool>> cases = {{201, true}, {200, true},  {422, true},
                                                   {426, true}, {500, false}, {429, false}};
  for (const auto& [status, cleared] : cases) {
    SCOPED_TRACE(status);
    Harness h;
    h.status = status;
    h.service->record("E", "m", "s");
    ASSERT_TRUE(h.flush());
    EXPECT_EQ(h.service->read_queue().empty(), cleared);
    EXPECT_EQ(h.stand_in.requests().size(), 1u);
  }
}

TEST(CrashReports, AStalledAnswerKeepsTheQueue) {
  Harness h;
  h.delay_ms = 1500;
  h.service->record("E", "m", "s");
  auto done = h.service->flush();
  h.timers.advance(std::chrono::milliseconds(9999));
  EXPECT_FALSE(done.is_ready());
  h.timers.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(app_core::testing::wait_for(done).has_value());
  EXPECT_EQ(h.service->read_queue().size(), 1u);
}

TEST(CrashReports, RecordingSchedulesOneFlushFiveSecondsAfterTheLast) {
  Harness h;
  h.service->record("E", "one", "s");
  h.timers.advance(std::chrono::seconds(4));
  h.service->record("E", "two", "s");
  h.timers.advance(std::chrono::seconds(4));
  EXPECT_TRUE(h.stand_in.requests().empty());
  h.timers.advance(std::chrono::seconds(1));
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return h.service->read_queue().empty(); }));
  EXPECT_EQ(h.stand_in.requests().size(), 1u);
}

}  // namespace crash_report_service_test
