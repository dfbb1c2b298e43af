// The recording build of the desktop program started as a child in its own
// scratch XDG folders, with its standard streams on pipes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "base/tests/temp_dir.hpp"

namespace desktop_host_testing {

// Private runtime, config, data and state folders, the offscreen platform
// unless `display` names an X display, and buses that lead nowhere (a test
// that wants one sets it).
class HostFolders {
 public:
  HostFolders();
  QProcessEnvironment environment(const QString& display = {}) const;
  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path runtime() const { return root_ / "runtime"; }
  std::filesystem::path config() const { return root_ / "config"; }

 private:
  base::testing::TempDir root_{"orbalen-desktop"};
};

class HostProcess {
 public:
  HostProcess(const QProcessEnvironment& environment, const QStringList& arguments,
              const QString& program = QStringLiteral(ORBALEN_RECORDING_HOST));
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // The first output line starting with `prefix` after those already taken.
  std::optional<QString> wait_for_line(const QString& prefix, int timeout_ms = 20000);
  // Every output line so far (waiting `settle_ms` for more first).
  QStringList lines(int settle_ms = 0);
  void send(const QString& command);
  // The exit code, or none when it did not end in time (or crashed).
  std::optional<int> wait_for_exit(int timeout_ms = 20000);
  void kill_hard();
  QString error_output();
  qint64 pid() const { return process_.processId(); }

 private:
  void read_available();

  QProcess process_;
  QStringList lines_;
  QString partial_;
  qsizetype taken_ = 0;
};

// Ensures an application object for QProcess's event handling.
void ensure_core_application();

}  // namespace desktop_host_testing
