// An AI agent's requests for items it cannot see, through `orbalen mcp`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "desktop_host/tests/journeys/journeys.hpp"

namespace journeys::ai_requests_journey_test {

const QString agent_name = QStringLiteral("journey-agent");
const QString third_title = QStringLiteral("Charlie Cloud");
// What the two sides hand each other: the test side's marks, in the
// journey's files, and the steps it waits for.
const QString second_asked_mark = QStringLiteral("second-asked");
const QString answers_read_mark = QStringLiteral("answers-read");
const QString wake_link_mark = QStringLiteral("wake-link");
const QString answers_after_unlock_mark = QStringLiteral("answers-after-unlock");
const QString agent_asks_step = QStringLiteral("the window is minimized; the agent asks for ") + first_title;
const QString first_shows_step = QStringLiteral("the first request brings the window up with its item and client");
const QString locked_step = QStringLiteral("the sign-in page shows; the agent asks for ") + third_title;
const QString third_shows_step = QStringLiteral("after the unlock the request made while locked shows");

bool marked(const QString& mark) { return std::filesystem::exists(journey_file(mark)); }

// The open-request dialog over the main window, when one shows.
QWidget* ai_dialog() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->objectName() == QStringLiteral("ai_open_request_dialog")) return top;
  return nullptr;
}

QStringList ai_dialog_texts(const QString& name) {
  QStringList texts;
  if (QWidget* dialog = ai_dialog())
    for (QWidget* label : dialog->findChildren<QWidget*>(name)) texts << label->property("text").toString();
  return texts;
}

// The dialog asks for that item first, names who asks, and is the active
// window over the main window.
bool ai_dialog_asks_for(const QString& title) {
  const QStringList client = ai_dialog_texts(QStringLiteral("ai_client_title"));
  return ai_dialog() != nullptr && main_window() != nullptr && QApplication::activeWindow() == ai_dialog() &&
         ai_dialog_texts(QStringLiteral("ai_candidate_title")).value(0) == title && client.size() == 1 &&
         (client.front().contains(agent_name) || client.front().contains(QStringLiteral("unrecognized")));
}

// The item a program Orbalen does not know asks for is picked by hand:
// "None of these" is picked for it at first.
void pick_in_ai_dialog(const QString& title) {
  QWidget* dialog = ai_dialog();
  if (dialog == nullptr) return;
  for (QWidget* pickable : dialog->findChildren<QWidget*>()) {
    if (!pickable->isVisible() || !pickable->objectName().startsWith(QStringLiteral("ai_pickable"))) continue;
    auto* tile_title = pickable->findChild<QWidget*>(QStringLiteral("ai_candidate_title"));
    if (tile_title == nullptr || tile_title->property("text").toString() != title) continue;
    if (pickable->objectName() == QStringLiteral("ai_pickable")) click(pickable);
    return;
  }
}

// The item is picked, then the first button, as a person reads the row:
// "Allow" for a program Orbalen knows, "Allow, don't ask again" (and its
// confirmation) for one it does not.
void allow_in_ai_dialog(const QString& title) {
  pick_in_ai_dialog(title);
  QApplication::processEvents();
  QWidget* dialog = ai_dialog();
  if (dialog == nullptr) return click(nullptr);
  QWidget* allow = dialog->findChild<QWidget*>(QStringLiteral("ai_open_allow_unlock"));
  click(allow != nullptr ? allow : dialog->findChild<QWidget*>(QStringLiteral("ai_open_allow_always")));
  QApplication::processEvents();
  for (QWidget* confirm : dialog->findChildren<QWidget*>(QStringLiteral("confirm_dialog")))
    if (confirm->isVisible()) click(confirm->findChild<QWidget*>(QStringLiteral("confirm_button")));
}

std::vector<Step> ai_request_steps() {
  std::vector<Step> steps = vault_creation_steps();
  append(steps, create_login(first_title, QStringLiteral("ann")));
  append(steps, create_login(second_title, QStringLiteral("bob")));
  append(steps, create_login(third_title, QStringLiteral("cat")));
  append(
      steps,
      {
          {agent_asks_step, [] { return main_window() != nullptr && ai_dialog() == nullptr; },
           [] { main_window()->showMinimized(); }},
          {first_shows_step, [] { return ai_dialog_asks_for(first_title); },
           [] { save_whole_screen("journey_ai_request_over_window"); }},
          {"the second request came while the first shows; Allow",
           [] { return marked(second_asked_mark) && ai_dialog_asks_for(first_title); },
           [] { allow_in_ai_dialog(first_title); }},
          {"the second request shows next with its own item; Allow", [] { return ai_dialog_asks_for(second_title); },
           [] { allow_in_ai_dialog(second_title); }},
          {"the dialog has gone; the agent read its answers; the sidebar's lock is pressed",
           [] { return ai_dialog() == nullptr && marked(answers_read_mark) && shown(QStringLiteral("sidebar_lock")); },
           [] { click_named(QStringLiteral("sidebar_lock")); }},
          {locked_step,
           [] { return editor_in(QStringLiteral("unlock_password")) != nullptr && item_list() == nullptr; }},
          {"the agent's call woke the program; the master password is typed",
           [] { return marked(wake_link_mark) && editor_in(QStringLiteral("unlock_password")) != nullptr; },
           [] {
             type_into(QStringLiteral("unlock_password"), master_password);
             QTest::keyClick(editor_in(QStringLiteral("unlock_password")), Qt::Key_Return);
           }},
          {third_shows_step, [] { return item_list() != nullptr && ai_dialog_asks_for(third_title); },
           [] { allow_in_ai_dialog(third_title); }},
          {"the dialog has gone; the agent read its answer; Ctrl+Q",
           [] { return ai_dialog() == nullptr && marked(answers_after_unlock_mark); },
           [] {
             main_window()->activateWindow();
             quit_by_keys();
           }},
      });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("ai_requests"), ai_request_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// One call of vault_request_access as an MCP client makes it through
// `orbalen mcp`, kept open until it answers.
class AgentCall {
 public:
  AgentCall(const QProcessEnvironment& environment, const QString& title) {
    agent_.setProcessEnvironment(environment);
    agent_.start(QStringLiteral(ORBALEN_CLI_PROGRAM), {QStringLiteral("mcp")});
    agent_.waitForStarted(30000);
    QJsonObject client{{"name", agent_name}, {"version", "1.0"}};
    send({{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "initialize"},
          {"params",
           QJsonObject{{"protocolVersion", "2025-06-18"}, {"capabilities", QJsonObject{}}, {"clientInfo", client}}}});
    send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    QJsonObject need{{"name", title}, {"reason", "to sign in for the user"}};
    send({{"jsonrpc", "2.0"},
          {"id", 2},
          {"method", "tools/call"},
          {"params",
           QJsonObject{{"name", "vault_request_access"}, {"arguments", QJsonObject{{"needs", QJsonArray{need}}}}}}});
  }
  ~AgentCall() {
    agent_.closeWriteChannel();
    if (!agent_.waitForFinished(10000)) agent_.kill();
    agent_.waitForFinished(10000);
  }

  // The call's tool result; empty when none came.
  QJsonObject answer(int timeout_ms = 150000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
      while (agent_.canReadLine()) {
        const QJsonObject reply = QJsonDocument::fromJson(agent_.readLine()).object();
        if (reply.value("id").toInt() == 2) return reply.value("result").toObject();
      }
      if (agent_.state() == QProcess::NotRunning) break;
      agent_.waitForReadyRead(100);
    }
    return {};
  }
  QString errors() { return QString::fromUtf8(agent_.readAllStandardError()); }

 private:
  // QProcess writes from its event loop, which the walk's waits do not
  // run: the line goes out now, or the agent never hears it.
  void send(const QJsonObject& message) {
    agent_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    while (agent_.bytesToWrite() > 0 && agent_.waitForBytesWritten(30000)) {
    }
  }
  QProcess agent_;
};

// The desktop program's log, gathered as it comes, until it has said
// `text` that many times.
bool log_says(HostProcess& program, QString& log, const QString& text, qsizetype times) {
  QDeadlineTimer deadline(120000);
  for (;;) {
    log += program.error_output();
    if (log.count(text) >= times) return true;
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
}

void mark(const std::filesystem::path& folder, const QString& name) {
  std::ofstream(folder / name.toStdString()) << "1\n";
}

// A call whose first answer was granted, or still waiting if the user was
// slower than its wait; the same call again gets the user's decision.
void expect_granted_on_the_next_call(const QJsonObject& first_result, const QProcessEnvironment& agents,
                                     const QString& title) {
  const QJsonObject first = first_result.value("structuredContent").toObject();
  const QString status = first.value("status").toString();
  EXPECT_TRUE(status == "granted" || status == "waiting") << QJsonDocument(first_result).toJson().toStdString();
  AgentCall again(agents, title);
  const QJsonObject next = again.answer().value("structuredContent").toObject();
  EXPECT_EQ(next.value("status").toString(), QStringLiteral("granted"))
      << title.toStdString() << ": " << QJsonDocument(next).toJson().toStdString() << again.errors().toStdString();
  EXPECT_EQ(next.value("request_id"), first.value("request_id")) << title.toStdString();
  const QJsonArray items = next.value("items").toArray();
  ASSERT_EQ(items.size(), 1) << title.toStdString();
  EXPECT_EQ(items.first().toObject().value("title").toString(), title);
}

// An AI agent asks through `orbalen mcp` for three logins it cannot see.
// The first request brings the minimized window up with the item and the
// client; the second, asked while the first shows, shows once the first
// is allowed; the third, asked while locked, shows after the unlock its
// wake link asked for. Each call's next try gets the user's answer, and
// the desktop's log says when each was queued and shown.
TEST_F(DesktopJourneys, AnAgentsRequestsShowOneByOneAndAfterTheUnlockAndItsNextCallsGetTheAnswers) {
  const auto files = journey_files();
  // The agent's wake link is noted where the program looks for it.
  const auto tools = folders_.root() / "tools";
  std::filesystem::create_directories(tools);
  {
    std::ofstream opener(tools / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (files / wake_link_mark.toStdString()).string() << "'\n";
  }
  std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
  auto agents = env_;
  agents.insert("PATH", QString::fromStdString(tools.string()) + ":" + env_.value("PATH"));
  agents.remove("ORBALEN_MCP_NO_WAKE");

  auto program = walk(QStringLiteral("ai_requests"));
  QString log;
  expect_walked(*program, "step " + agent_asks_step);
  if (HasFatalFailure()) return;
  AgentCall first(agents, first_title);
  expect_walked(*program, "step " + first_shows_step);
  if (HasFatalFailure()) {
    ADD_FAILURE() << "the agent was told: " << QJsonDocument(first.answer(5000)).toJson().toStdString()
                  << first.errors().toStdString() << "\nthe program logged: " << program->error_output().toStdString();
    return;
  }
  AgentCall second(agents, second_title);
  ASSERT_TRUE(log_says(*program, log, QStringLiteral("queued for the user's decision"), 2)) << log.toStdString();
  mark(files, second_asked_mark);
  const QJsonObject first_answer = first.answer();
  const QJsonObject second_answer = second.answer();
  expect_granted_on_the_next_call(first_answer, agents, first_title);
  expect_granted_on_the_next_call(second_answer, agents, second_title);
  EXPECT_NE(first_answer.value("structuredContent").toObject().value("request_id"),
            second_answer.value("structuredContent").toObject().value("request_id"));
  mark(files, answers_read_mark);

  expect_walked(*program, "step " + locked_step);
  if (HasFatalFailure()) return;
  AgentCall third(agents, third_title);
  expect_walked(*program, "step " + third_shows_step);
  if (HasFatalFailure()) return;
  expect_granted_on_the_next_call(third.answer(), agents, third_title);
  mark(files, answers_after_unlock_mark);
  expect_walked(*program, QStringLiteral("walked"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(program->wait_for_exit(60000), std::optional<int>(0));
  log += program->error_output();
  EXPECT_EQ(log.count(QStringLiteral("queued for the user's decision")), 3) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("shown to the user")), 3) << log.toStdString();
}

}  // namespace journeys::ai_requests_journey_test
