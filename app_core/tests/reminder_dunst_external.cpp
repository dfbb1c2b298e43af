// Reminder notifications through the real session bus to dunst, a real
// notification server, checked with dunstctl: one notification whose body
// is the count alone (no item title), and its default action reaching the
// tap handler. Runs on a private bus and X display
// (with-xvfb -- dbus-run-session -- this test).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <string>

#include "app_core/services/reminder_notifications.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/tests/temp_dir.hpp"

namespace reminder_dunst_external {

namespace services = app_core::services;
namespace models = app_core::models;

QString dunstctl(const QStringList& arguments) {
  QProcess run;
  run.start(QStringLiteral("dunstctl"), arguments);
  if (!run.waitForFinished(10000)) return {};
  return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The summary and body of each notification in dunst's history, newest first.
std::vector<std::pair<QString, QString>> history() {
  const auto document = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}).toUtf8());
  std::vector<std::pair<QString, QString>> found;
  for (const auto& entry : document.object().value("data").toArray().at(0).toArray()) {
    const auto fields = entry.toObject();
    found.emplace_back(fields.value("summary").toObject().value("data").toString(),
                       fields.value("body").toObject().value("data").toString());
  }
  return found;
}

models::VaultItemPtr due_item(std::string id, std::int64_t due) {
  auto made = std::make_shared<models::VaultItem>();
  made->id = std::move(id);
  made->title = "Secret title " + made->id;
  made->reminder_due_at = due;
  return made;
}

class ReminderDunst : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    ASSERT_FALSE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty()) << "run under dbus-run-session";
    ASSERT_FALSE(QStandardPaths::findExecutable("dunst").isEmpty()) << "needs dunst (scripts/setup installs it)";
    // An empty configuration file: dunst's built-in defaults, whatever the machine's.
    const auto config = (folder_ / "dunstrc").string();
    std::FILE* empty = std::fopen(config.c_str(), "w");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);
    dunst_.start(QStringLiteral("dunst"), {QStringLiteral("-config"), QString::fromStdString(config)});
    ASSERT_TRUE(dunst_.waitForStarted(10000));
    // Asking the server itself would start another one by bus activation.
    auto* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(app_core::testing::process_events_until([bus] {
      return bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    })) << dunst_.readAllStandardError().toStdString();
  }
  void TearDown() override {
    dunst_.terminate();
    dunst_.waitForFinished(5000);
  }

  base::testing::TempDir folder_{"reminder-dunst"};
  QProcess dunst_;
};

TEST_F(ReminderDunst, OneCountOnlyNotificationWhoseDefaultActionRunsTheTapHandler) {
  auto timers = app_core::time::make_system_timers();
  services::SessionReminderNotifier notifier(services::make_session_notification_bus(), *timers);
  auto available = app_core::testing::wait_for(notifier.has_permission());
  ASSERT_TRUE(available && *available);
  EXPECT_TRUE(**available);

  notifier.set_texts(
      {"Orbalen", "Reminders", [](std::int64_t count) { return std::to_string(count) + " reminders due"; }});
  int taps = 0;
  notifier.attach_tap_handler([&taps](const std::string&) { ++taps; });
  const std::int64_t now = timers->clock().unix_ms();
  const auto items = models::make_item_list({due_item("a", now - 60'000), due_item("b", now - 1)});
  notifier.sync(items);
  notifier.sync(items);  // announced once per run
  ASSERT_TRUE(app_core::testing::process_events_until([] {
    return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1";
  }));

  dunstctl({QStringLiteral("action"), QStringLiteral("0")});
  EXPECT_TRUE(app_core::testing::process_events_until([&taps] { return taps == 1; }));
  dunstctl({QStringLiteral("close-all")});
  ASSERT_TRUE(app_core::testing::process_events_until([] { return history().size() == 1; }));
  const auto shown = history();
  EXPECT_EQ(shown.at(0).first, "Orbalen");
  EXPECT_EQ(shown.at(0).second, "2 reminders due");
  EXPECT_FALSE(shown.at(0).second.contains("Secret"));
}

}  // namespace reminder_dunst_external
