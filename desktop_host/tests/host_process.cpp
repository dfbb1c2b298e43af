/*
 * Runs a program as a real child process, cut off from the user's own folders, and talks to it in
 * lines of text. HostFolders makes the folders and the environment that HostProcess then starts
 * the child with. Commands go to its standard input; its output is split into one growing list
 * that wait_for_line and lines both read. Waiting uses QProcess's blocking calls, so the caller
 * needs no running event loop.
 */
#include "desktop_host/tests/host_process.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace desktop_host_testing {

void ensure_core_application() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps referring to argc and argv for its whole life, so they are static.
  static int argc = 1;
  static char name[] = "desktop_host_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

HostFolders::HostFolders() {
  for (const auto* name : {"runtime", "config", "data", "state", "home"}) {
    std::filesystem::create_directories(root_ / name);
  }
  // A runtime folder has to belong to its user alone, with no access for others.
  std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
}

QProcessEnvironment HostFolders::environment(const QString& display) const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  auto folder = [this](const char* name) { return QString::fromStdString((root_ / name).string()); };
  env.insert("XDG_RUNTIME_DIR", folder("runtime"));
  env.insert("XDG_CONFIG_HOME", folder("config"));
  env.insert("XDG_DATA_HOME", folder("data"));
  env.insert("XDG_STATE_HOME", folder("state"));
  env.insert("HOME", folder("home"));
  // Nothing in this class makes these two sockets, so the child finds no bus and cannot touch the
  // user's real session.
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder("no-system-bus"));
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder("no-session-bus"));
  env.remove("ORBALEN_CORE_LIBRARY");
  env.remove("ORBALEN_DATA_DIR");
  env.remove("XDG_ACTIVATION_TOKEN");
  env.remove("DESKTOP_STARTUP_ID");
  // Removed in both cases, so the child runs offscreen or on the given X display.
  env.remove("WAYLAND_DISPLAY");
  if (display.isEmpty()) {
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("DISPLAY");
  } else {
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
  }
  return env;
}

HostProcess::HostProcess(const QProcessEnvironment& environment, const QStringList& arguments, const QString& program) {
  ensure_core_application();
  process_.setProcessEnvironment(environment);
  process_.start(program, arguments);
  process_.waitForStarted(10000);
}

HostProcess::~HostProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) kill_hard();
}

void HostProcess::read_available() {
  // A read can end inside a line. From "a\nb" the line "a" is stored, and "b" stays in partial_
  // until its line break comes.
  partial_ += QString::fromUtf8(process_.readAllStandardOutput());
  for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
    lines_ << partial_.left(end);
    partial_.remove(0, end + 1);
  }
}

// Lines passed over are used up along with the match. After "x", "b1", "b2", a wait for "b"
// returns "b1" and a second one "b2", but "x" can no longer be found.
std::optional<QString> HostProcess::wait_for_line(const QString& prefix, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (true) {
    read_available();
    for (; taken_ < lines_.size(); ++taken_) {
      if (lines_[taken_].startsWith(prefix)) return lines_[taken_++];
    }
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return std::nullopt;
    // Short waits, so that the deadline and the end of the process are noticed soon.
    process_.waitForReadyRead(50);
  }
}

// Gathers output for settle_ms, or until the process ends, and returns all lines since the start,
// including those wait_for_line has taken.
QStringList HostProcess::lines(int settle_ms) {
  QDeadlineTimer deadline(settle_ms);
  do {
    process_.waitForReadyRead(20);
    read_available();
  } while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning);
  read_available();
  return lines_;
}

void HostProcess::send(const QString& command) {
  process_.write((command + '\n').toUtf8());
  process_.waitForBytesWritten(5000);
}

std::optional<int> HostProcess::wait_for_exit(int timeout_ms) {
  // waitForFinished also returns false when the process had already ended, so the state decides
  // whether this was a timeout.
  if (!process_.waitForFinished(timeout_ms) && process_.state() != QProcess::NotRunning) return std::nullopt;
  read_available();
  // A crash leaves no meaningful exit code, so it gives no value, just as a timeout does.
  if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}

void HostProcess::kill_hard() {
  process_.kill();
  process_.waitForFinished(10000);
}

// Reading empties the buffer, so a second call returns only what came since the first.
QString HostProcess::error_output() { return QString::fromUtf8(process_.readAllStandardError()); }

}  // namespace desktop_host_testing
