// Shows a file the AI history scan found in the desktop's file manager:
// org.freedesktop.FileManager1.ShowItems on the session bus with the
// file's URI; when no file manager answers, its folder through xdg-open,
// started with an argument list (never a shell).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include "app_core/services/watchtower.hpp"

namespace vault_ui::watchtower {

// Starts a program detached; its outcome is ignored.
using ProgramLauncher = std::function<void(const QString& program, const QStringList& arguments)>;
ProgramLauncher detached_launcher();

class FileRevealer {
 public:
  explicit FileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(),
                        ProgramLauncher launcher = detached_launcher());

  // Asks the file manager, falling back to the folder; `done` (if given)
  // is told whether the file manager answered.
  void reveal(const QString& path, std::function<void(bool shown_by_file_manager)> done = {});

 private:
  QDBusConnection bus_;
  ProgramLauncher launcher_;
};

// Only absolute paths that the scan result itself names are revealed.
bool revealable_path(const app_core::services::AiChatScanResult& result, const std::string& path);

}  // namespace vault_ui::watchtower
