// The global error hooks: an exception thrown in an event handler is
// logged and recorded while the event loop runs on; a critical message
// reaches the handler installed before and is recorded; a failed task
// that nothing waited for is logged as uncaught.
#include "apps/orbalen/main/error_hooks.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"

namespace apps::orbalen {
namespace error_hooks_test {

// Qt allows one application object per process, so the first test to run creates it and later
// calls return early. It is never deleted and stays alive across the tests.
void ensure_guarded_application() {
  if (QCoreApplication::instance() != nullptr) return;
  // Qt reads this variable while a GUI application is being constructed, so it is set before the
  // constructor below runs.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are static
  // rather than locals of this call.
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  new GuardedApplication(argc, argv);
}

class Thrower final : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler broke");
    return QObject::event(event);
  }
};

// A Qt message handler is a plain function pointer and cannot capture, so the messages are
// gathered at namespace level as "type:text".
std::vector<std::string> passed_on;
void recording_previous_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  passed_on.push_back(std::to_string(static_cast<int>(type)) + ":" + message.toStdString());
}

TEST(ErrorHooks, AnExceptionInAnEventHandlerIsLoggedAndRecordedAndTheLoopGoesOn) {
  ensure_guarded_application();
  auto recorder = std::make_shared<CrashReportService>();
  set_error_recorder(recorder);
  Thrower thrower;
  bool later = false;
  ::testing::internal::CaptureStderr();
  // postEvent takes ownership of the event and delivers it from processEvents, so the throw
  // happens inside the loop.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QTimer::singleShot(0, [&later] { later = true; });
  // Five passes at most: if the loop stops after the throw, the test fails on `later` instead of
  // hanging.
  for (int i = 0; i < 5 && !later; ++i) QCoreApplication::processEvents();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The recorder is process-wide. It is cleared before the assertions, as a failing ASSERT returns
  // at once and would leave it set for the next test.
  set_error_recorder(nullptr);
  EXPECT_TRUE(later);
  EXPECT_NE(log.find("[Orbalen] uncaught: handler broke"), std::string::npos) << log;
  ASSERT_EQ(recorder->records().size(), 1u);
  EXPECT_EQ(recorder->records()[0].error, "handler broke");
  EXPECT_EQ(recorder->records()[0].source, uncaught_error_source);
}

TEST(ErrorHooks, ACriticalMessageReachesThePreviousHandlerAndIsRecorded) {
  ensure_guarded_application();
  auto recorder = std::make_shared<CrashReportService>();
  // The recording handler must be in place before the hooks are installed, because they pass
  // messages on to the handler they replace.
  QtMessageHandler original = qInstallMessageHandler(recording_previous_handler);
  install_error_hooks(recorder);
  install_message_handler();  // a second install does not chain to itself
  qCritical("layout failed");
  qWarning("only a warning");
  qInstallMessageHandler(original);
  set_error_recorder(nullptr);
  // Both messages are passed on once, in order, but the single record below shows that the warning
  // is not recorded.
  EXPECT_EQ(passed_on, (std::vector<std::string>{std::to_string(QtCriticalMsg) + ":layout failed",
                                                 std::to_string(QtWarningMsg) + ":only a warning"}));
  ASSERT_EQ(recorder->records().size(), 1u);
  EXPECT_EQ(recorder->records()[0].error, "layout failed");
  EXPECT_EQ(recorder->records()[0].source, framework_error_source);
  app_core::async::unobserved_failure_handler.store(nullptr);
}

TEST(ErrorHooks, AFailedTaskThatNothingWaitedForIsLoggedAsUncaught) {
  ensure_guarded_application();
  auto recorder = std::make_shared<CrashReportService>();
  set_error_recorder(recorder);
  install_unobserved_failure_hook();
  ::testing::internal::CaptureStderr();
  (void)app_core::services::Task<int>::failed(app_core::services::ServiceError{"nobody listened"});
  std::string seen;
  // This failure has a continuation, so it counts as observed and must not reach the log.
  app_core::services::Task<int>::failed(app_core::services::ServiceError{"observed"}).then(nullptr, [&](auto r) {
    seen = r.error().message;
  });
  { auto succeeded = app_core::services::Task<int>::ready(3); }
  const std::string log = ::testing::internal::GetCapturedStderr();
  app_core::async::unobserved_failure_handler.store(nullptr);
  set_error_recorder(nullptr);
  EXPECT_NE(log.find("[Orbalen] uncaught: nobody listened"), std::string::npos) << log;
  // "nobody listened" does not contain "observed", so a match here could only come from the second
  // task.
  EXPECT_EQ(log.find("observed"), std::string::npos) << log;
  EXPECT_EQ(seen, "observed");
  ASSERT_EQ(recorder->records().size(), 1u);
  EXPECT_EQ(recorder->records()[0].source, uncaught_error_source);
}

}  // namespace error_hooks_test
}  // namespace apps::orbalen
