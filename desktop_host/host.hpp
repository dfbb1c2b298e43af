// The desktop program's start-up, in order: no core dumps and no ptrace by
// the same user, private file modes; the single-instance lock (a second
// start hands over and exits 0); the core library; the application, the
// hand-off server and the main window with its engine; the event loop
// until quit (window closed, SIGTERM or SIGINT).
#pragma once

#include "platform/desktop/engine.hpp"

namespace desktop_host {

int run_host(int argc, char** argv, platform::desktop::EngineEntry engine);

}  // namespace desktop_host
