// The desktop program's start-up, in order: no core dumps and no ptrace by
// the same user, private file modes; the single-instance lock (a second
// start hands over and exits 0); the core library; the application, the
// hand-off server and the main window with its engine; the event loop
// until quit (window closed, SIGTERM or SIGINT).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/authenticator.hpp"
#include "platform/desktop/engine.hpp"

class QApplication;

namespace desktop_host {

struct Engines {
  platform::desktop::EngineEntry main = nullptr;
  // Null: the quick-access panel cannot be made and its roads show the
  // main window instead.
  platform::desktop::PanelEngineEntry panel = nullptr;
  // How often a hotkey another program holds is tried again.
  std::chrono::milliseconds hotkey_retry{30000};
  // What checks the user before a biometric value leaves; null: fprintd,
  // else polkit, on the system bus.
  std::function<std::unique_ptr<platform::desktop::PlatformAuthenticator>()> authenticator = {};
  // The GPU watchdog's frame-probe period, and what starts the new process
  // (null: the program itself, detached; true when it started).
  std::chrono::milliseconds gpu_probe_interval{60000};
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> gpu_launch = {};
  // Makes the application object (null: a plain QApplication).
  std::function<std::unique_ptr<QApplication>(int& argc, char** argv)> application = {};
};

int run_host(int argc, char** argv, const Engines& engines);

}  // namespace desktop_host
