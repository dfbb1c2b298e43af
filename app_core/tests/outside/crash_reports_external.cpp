// The upload as Python's json reads it, and its fingerprints beside hashlib's.
#include <gtest/gtest.h>

#include "app_core/services/crash_report_service.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/outside/outside_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace crash_reports_external {

constexpr const char* check_upload = R"(
import hashlib, json, sys
body = json.load(open(sys.argv[1], encoding="utf-8"))
keys = ["fingerprint", "error_type", "message", "stack", "platform", "os_version", "app_version"]
for report in body["reports"]:
    assert list(report) == keys, list(report)
    if report["stack"] is None:
        print("null", report["fingerprint"], report["error_type"])
        continue
    basis = report["error_type"] + "|" + "|".join(report["stack"].split("\n")[:5])
    print(report["fingerprint"] == hashlib.sha1(basis.encode()).hexdigest(), report["platform"], report["message"])
)";

TEST(CrashReportsExternal, UploadReadsWithPythonAndFingerprintsMatchHashlib) {
  app_core::testing::ensure_application();
  base::testing::TempDir dir("crash-external");
  std::string body;
  test_support::HttpsStandIn stand_in(dir.path(), [&](const test_support::StandInRequest& request) {
    body = request.body;
    return test_support::StandInReply{201, "{}"};
  });
  auto preferences = std::make_shared<app_core::services::PreferencesService>(
      app_core::services::PreferencesStore::open(dir / "preferences.json"), [] { return std::vector<std::string>{}; });
  (void)preferences->set_crash_reports_enabled(true);
  (void)preferences->set_crash_queue(R"([{"fingerprint": "old", "extra": 1, "error_type": "Old"}, 5])");
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  app_core::net::HttpsClientOptions client;
  client.extra_ca_files = {stand_in.ca_file().string()};
  app_core::services::CrashReportService service(preferences, std::make_shared<app_core::net::CurlHttpsClient>(client),
                                                 timers, {stand_in.origin(), "/home/alice", "Debian"});
  service.record("StateError", "user é a.b@x.io failed", "#0 main (/home/alice/a.cpp:3)\n#1 b\n#2 c\n#3 d\n#4 e\n#5 f");
  service.record("RangeError", "index 7", "only line");
  ASSERT_TRUE(app_core::testing::wait_for(service.flush()).has_value());
  ASSERT_FALSE(body.empty());
  outside_support::write_file(dir / "body.json", body);
  outside_support::write_file(dir / "check.py", check_upload);
  const auto run =
      outside_support::run_tool(outside_support::python3() + " " + outside_support::quoted(dir / "check.py") + " " +
                                outside_support::quoted(dir / "body.json"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "null old Old\nTrue linux user é <email> failed\nTrue linux index 7\n");
}

}  // namespace crash_reports_external
