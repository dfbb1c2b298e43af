/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the containing folder with
 * xdg-open when the bus is not connected or the call fails. A separate check tells whether a path
 * is absolute and named by a scan result.
 */
#include "vault_ui/watchtower/file_reveal.hpp"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vault_ui::watchtower {

ProgramLauncher detached_launcher() {
  return [](const QString& program, const QStringList& arguments) { QProcess::startDetached(program, arguments); };
}

FileRevealer::FileRevealer(QDBusConnection bus, ProgramLauncher launcher)
    : bus_(std::move(bus)), launcher_(std::move(launcher)) {}

void FileRevealer::reveal(const QString& path, std::function<void(bool)> done) {
  const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  const QString folder = QFileInfo(path).absolutePath();
  // Holds copies and not `this`, since it may run after reveal() has returned.
  auto fall_back = [launcher = launcher_, folder, done] {
    if (launcher) launcher(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    if (done) done(false);
  };
  if (!bus_.isConnected()) return fall_back();
  auto message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  message << QStringList{uri} << QString();
  // Asynchronous, so a missing or slow file manager never blocks the window.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 3000));
  // The watcher has no parent, so it deletes itself once finished. An error, which includes no
  // answer within 3000 ms, takes the fallback; `done` runs once either way.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fall_back, done](QDBusPendingCallWatcher* call) {
                     call->deleteLater();
                     if (call->isError()) return fall_back();
                     if (done) done(true);
                   });
}

// Paths are compared as exact strings, so another spelling of the same file, such as /home/u/./a
// for /home/u/a, is refused.
bool revealable_path(const app_core::services::AiChatScanResult& result, const std::string& path) {
  if (path.empty() || !QFileInfo(QString::fromStdString(path)).isAbsolute()) return false;
  for (const auto& hit : result.client_hits)
    if (hit.path == path) return true;
  for (const auto& hit : result.dockerfile_hits)
    if (hit.path == path) return true;
  return false;
}

}  // namespace vault_ui::watchtower
