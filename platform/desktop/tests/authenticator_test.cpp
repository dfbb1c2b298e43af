// The platform authenticator's system backends against python3-dbusmock on
// a private bus standing for the system bus: polkit (its stock template,
// with EnumerateActions and CancelCheckAuthorization added) and fprintd (a
// template of our own with a script of scan results). Every fingerprint
// check ends with VerifyStop and Release; polkit is asked about this
// process by pid and start time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <memory>
#include <optional>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "platform/desktop/authenticator.hpp"
#include "platform/desktop/tests/desktop_test_support.hpp"

namespace authenticator_test {

namespace desktop = platform::desktop;
using Status = desktop::VerifyOutcome::Status;

const char* const mock_python = "/usr/bin/python3";  // Debian's, where python3-dbusmock lives
const QString tests_folder = QStringLiteral(ORBALEN_PLATFORM_DESKTOP_TESTS);
const QString polkit_service = QStringLiteral("org.freedesktop.PolicyKit1");
const QString polkit_path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString fprintd_service = QStringLiteral("net.reactivated.Fprint");
const QString fprintd_device = QStringLiteral("/net/reactivated/Fprint/Device/0");
const QString mock_interface = QStringLiteral("org.freedesktop.DBus.Mock");

class MockBus {
 public:
  MockBus() : address_(desktop_test_support::start_private_bus(daemon_)) {
    desktop_test_support::ensure_gui_application();
    if (!address_.isEmpty()) {
      bus_ = std::make_unique<QDBusConnection>(
          QDBusConnection::connectToBus(address_, QStringLiteral("authenticator-test")));
    }
  }
  ~MockBus() {
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("authenticator-test"));
    for (auto& mock : mocks_) {
      mock->terminate();
      mock->waitForFinished(5000);
    }
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  MockBus(const MockBus&) = delete;
  MockBus& operator=(const MockBus&) = delete;

  bool connected() const { return bus_ && bus_->isConnected(); }
  QDBusConnection& bus() { return *bus_; }

  // Starts a template (a file in the test folder) with JSON parameters and
  // waits until it owns `service`.
  bool start(const QString& template_file, const QString& service, const QString& parameters = QStringLiteral("{}")) {
    auto mock = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    mock->setProcessEnvironment(env);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->start(mock_python, {"-m", "dbusmock", "--template", tests_folder + '/' + template_file, "--parameters",
                              parameters, "--system"});
    if (!mock->waitForStarted(5000)) return false;
    QDeadlineTimer deadline(15000);
    while (!bus_->interface()->isServiceRegistered(service)) {
      if (deadline.hasExpired() || mock->state() == QProcess::NotRunning) return false;
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
    }
    mocks_.push_back(std::move(mock));
    return true;
  }

  QDBusMessage mock_call(const QString& service, const QString& path, const QString& method,
                         const QVariantList& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, mock_interface, method);
    message.setArguments(arguments);
    return bus_->call(message, QDBus::Block, 5000);
  }

  // The logged calls of `method` as gdbus prints them, one a line.
  QStringList calls_of(const QString& service, const QString& path, const QString& method) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    QProcess gdbus;
    gdbus.setProcessEnvironment(env);
    gdbus.start("gdbus", {"call", "--system", "--dest", service, "--object-path", path, "--method",
                          mock_interface + ".GetMethodCalls", method});
    gdbus.waitForFinished(10000);
    const QString text = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    if (text == QStringLiteral("([],)")) return {};
    // Each call opens with its time stamp (gdbus names the type only once).
    return text.split(QRegularExpression(QStringLiteral(R"(\((?:uint64 )?\d{6,}, )")), Qt::SkipEmptyParts).mid(1);
  }

 private:
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> bus_;
  std::vector<std::unique_ptr<QProcess>> mocks_;
};

std::optional<bool> probe_of(desktop::PlatformAuthenticator& authenticator) {
  std::optional<bool> usable;
  authenticator.probe([&](bool answer) { usable = answer; });
  app_core::testing::process_events_until([&] { return usable.has_value(); });
  return usable;
}

// Starts a check; the outcome lands in the returned slot.
std::shared_ptr<std::optional<desktop::VerifyOutcome>> start_check(desktop::PlatformAuthenticator& authenticator) {
  auto outcome = std::make_shared<std::optional<desktop::VerifyOutcome>>();
  authenticator.verify_user(QStringLiteral("Unlock Orbalen"), [outcome](desktop::VerifyOutcome o) { *outcome = o; });
  return outcome;
}

std::optional<desktop::VerifyOutcome> check_of(desktop::PlatformAuthenticator& authenticator) {
  auto outcome = start_check(authenticator);
  app_core::testing::process_events_until([&] { return outcome->has_value(); });
  return *outcome;
}

void settle(int ms = 300) {
  app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(ms));
}

class PolkitAuthenticatorTest : public ::testing::Test {
 protected:
  void start(const QString& parameters) {
    ASSERT_TRUE(mocks_.connected());
    ASSERT_TRUE(mocks_.start(QStringLiteral("polkitd_with_cancel.py"), polkit_service, parameters));
    authenticator_ = desktop::make_polkit_authenticator(mocks_.bus());
  }

  MockBus mocks_;
  std::unique_ptr<desktop::PlatformAuthenticator> authenticator_;
};

TEST_F(PolkitAuthenticatorTest, AnAllowedCheckIsOkARefusedOneCanceledAndTheSubjectIsThisProcess) {
  start(QStringLiteral(R"({"allowed": ["cn.tamsell.orbalen.biometric-unlock"]})"));
  EXPECT_EQ(probe_of(*authenticator_), true);
  EXPECT_EQ(authenticator_->kind(), desktop::AuthenticatorKind::system);
  EXPECT_EQ(check_of(*authenticator_), (desktop::VerifyOutcome{Status::ok}));

  const QStringList calls = mocks_.calls_of(polkit_service, polkit_path, "CheckAuthorization");
  ASSERT_EQ(calls.size(), 1);
  const QString& call = calls[0];
  EXPECT_TRUE(call.contains("'unix-process'")) << call.toStdString();
  EXPECT_TRUE(call.contains(QStringLiteral("'pid': <uint32 %1>").arg(::getpid()))) << call.toStdString();
  const quint64 start_time = desktop::process_start_time();
  ASSERT_GT(start_time, 0u);
  EXPECT_TRUE(call.contains(QStringLiteral("'start-time': <uint64 %1>").arg(start_time))) << call.toStdString();
  EXPECT_TRUE(call.contains(QStringLiteral("'uid': <%1>").arg(::getuid())) ||
              call.contains(QStringLiteral("'uid': <int32 %1>").arg(::getuid())))
      << call.toStdString();
  EXPECT_TRUE(call.contains("'cn.tamsell.orbalen.biometric-unlock'"));
  EXPECT_TRUE(call.contains("<uint32 1>")) << "AllowUserInteraction: " << call.toStdString();

  mocks_.mock_call(polkit_service, polkit_path, "SetAllowed", {QStringList()});
  EXPECT_EQ(check_of(*authenticator_), (desktop::VerifyOutcome{Status::canceled}));
}

TEST_F(PolkitAuthenticatorTest, AHangingCheckIsCancelledByItsOwnCancellationId) {
  start(QStringLiteral(R"({"allowed": ["cn.tamsell.orbalen.biometric-unlock"],
                          "hanging": ["cn.tamsell.orbalen.biometric-unlock"]})"));
  auto outcome = start_check(*authenticator_);
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return mocks_.mock_call(polkit_service, polkit_path, "HaveHangingCalls").arguments().value(0).toBool(); }));
  EXPECT_FALSE(outcome->has_value());
  authenticator_->cancel();
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return outcome->has_value(); }));
  EXPECT_EQ(**outcome, (desktop::VerifyOutcome{Status::canceled}));

  const QStringList checks = mocks_.calls_of(polkit_service, polkit_path, "CheckAuthorization");
  QStringList cancels;
  ASSERT_TRUE(app_core::testing::process_events_until([&] {
    cancels = mocks_.calls_of(polkit_service, polkit_path, "CancelCheckAuthorization");
    return !cancels.isEmpty();
  }));
  ASSERT_EQ(checks.size(), 1);
  const auto id = QRegularExpression("'(orbalen-[0-9]+-[0-9]+)'").match(checks[0]).captured(1);
  ASSERT_FALSE(id.isEmpty()) << checks[0].toStdString();
  EXPECT_TRUE(cancels[0].contains('\'' + id + '\'')) << cancels[0].toStdString();
  // The late answer of the hanging check changes nothing.
  mocks_.mock_call(polkit_service, polkit_path, "ReleaseHangingCalls");
  settle();
  EXPECT_EQ(**outcome, (desktop::VerifyOutcome{Status::canceled}));
}

TEST_F(PolkitAuthenticatorTest, AnActionPolkitDoesNotKnowOrNoPolkitMakesItUnusable) {
  {
    MockBus empty;
    ASSERT_TRUE(empty.connected());
    auto without = desktop::make_polkit_authenticator(empty.bus());
    EXPECT_EQ(probe_of(*without), false);
  }
  start(QStringLiteral(R"({"known": false, "allowed": ["cn.tamsell.orbalen.biometric-unlock"]})"));
  EXPECT_EQ(probe_of(*authenticator_), false);
}

class FprintdAuthenticatorTest : public ::testing::Test {
 protected:
  void start(const QString& parameters = QStringLiteral("{}")) {
    ASSERT_TRUE(mocks_.connected());
    ASSERT_TRUE(mocks_.start(QStringLiteral("fprintd_mock.py"), fprintd_service, parameters));
    authenticator_ = desktop::make_fprintd_authenticator(mocks_.bus());
  }

  int count_of(const QString& method) { return int(mocks_.calls_of(fprintd_service, fprintd_device, method).size()); }

  MockBus mocks_;
  std::unique_ptr<desktop::PlatformAuthenticator> authenticator_;
};

TEST_F(FprintdAuthenticatorTest, EachScriptEndsAsTheTableSaysAndAlwaysStopsAndReleases) {
  start();
  EXPECT_EQ(probe_of(*authenticator_), true);
  EXPECT_EQ(authenticator_->kind(), desktop::AuthenticatorKind::fingerprint);
  struct Row {
    const char* what;
    QStringList script;
    bool cancel;
    desktop::VerifyOutcome outcome;
    int verify_starts;
  };
  const std::vector<Row> rows = {
      {"a match", {"verify-match"}, false, {Status::ok}, 1},
      {"a no-match, then a match", {"verify-no-match", "verify-match"}, false, {Status::ok}, 2},
      {"three no-matches",
       {"verify-no-match", "verify-no-match", "verify-no-match", "verify-match"},
       false,
       {Status::canceled},
       3},
      {"retries that the reader repeats by itself",
       {"verify-retry-scan:more", "verify-swipe-too-short:more", "verify-retry-scan:more"},
       false,
       {Status::canceled},
       1},
      {"a reader gone", {"verify-disconnected"}, false, {Status::error, desktop::verify_code_reader_failure}, 1},
      {"a cancel while the finger is awaited", {"hang"}, true, {Status::canceled}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    mocks_.mock_call(fprintd_service, fprintd_device, "ClearCalls");
    mocks_.mock_call(fprintd_service, fprintd_device, "SetScript", {row.script});
    auto outcome = start_check(*authenticator_);
    if (row.cancel) {
      ASSERT_TRUE(app_core::testing::process_events_until([&] { return count_of("VerifyStart") == 1; }));
      settle(100);
      EXPECT_FALSE(outcome->has_value());
      authenticator_->cancel();
    }
    ASSERT_TRUE(app_core::testing::process_events_until([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, row.outcome);
    EXPECT_EQ(count_of("Claim"), 1);
    EXPECT_EQ(count_of("VerifyStart"), row.verify_starts);
    EXPECT_EQ(count_of("VerifyStop"), row.verify_starts);
    EXPECT_EQ(count_of("Release"), 1);
  }
}

TEST_F(FprintdAuthenticatorTest, WithNoEnrolledFingerPolkitServes) {
  start(QStringLiteral(R"({"fingers": []})"));
  ASSERT_TRUE(mocks_.start(QStringLiteral("polkitd_with_cancel.py"), polkit_service,
                           QStringLiteral(R"({"allowed": ["cn.tamsell.orbalen.biometric-unlock"]})")));
  std::vector<std::unique_ptr<desktop::PlatformAuthenticator>> backends;
  backends.push_back(std::move(authenticator_));
  backends.push_back(desktop::make_polkit_authenticator(mocks_.bus()));
  auto first_usable = desktop::make_first_usable_authenticator(std::move(backends));
  EXPECT_EQ(probe_of(*first_usable), true);
  EXPECT_EQ(first_usable->kind(), desktop::AuthenticatorKind::system);
  EXPECT_EQ(check_of(*first_usable), (desktop::VerifyOutcome{Status::ok}));
  EXPECT_EQ(count_of("Claim"), 0);
  EXPECT_EQ(mocks_.calls_of(polkit_service, polkit_path, "CheckAuthorization").size(), 1);
  // A finger enrolled later counts at once.
  mocks_.mock_call(fprintd_service, fprintd_device, "SetFingers", {QStringList{"left-thumb"}});
  EXPECT_EQ(probe_of(*first_usable), true);
  EXPECT_EQ(first_usable->kind(), desktop::AuthenticatorKind::fingerprint);
}

TEST(ProcessStartTime, IsField22EvenWhenTheNameHoldsSpacesAndParentheses) {
  QTemporaryFile stat;
  ASSERT_TRUE(stat.open());
  // pid (name) state, then fields 4 to 21, then 22: the start time.
  QByteArray text = "4242 (a (b) c) S";
  for (int field = 4; field <= 21; ++field) text += ' ' + QByteArray::number(field);
  text += " 987654321 23 24\n";
  stat.write(text);
  stat.flush();
  EXPECT_EQ(desktop::process_start_time(stat.fileName()), 987654321u);
  EXPECT_EQ(desktop::process_start_time(QStringLiteral("/nonexistent/stat")), 0u);
  EXPECT_GT(desktop::process_start_time(), 0u);
}

}  // namespace authenticator_test
