#include <memory>

#include "apps/orbalen/main/error_hooks.hpp"
#include "apps/orbalen/main/main_entry.hpp"
#include "desktop_host/host.hpp"

int main(int argc, char** argv) {
  desktop_host::Engines engines{.main = &apps::orbalen::main, .panel = &apps::orbalen::qa_main};
  engines.application = [](int& count, char** values) -> std::unique_ptr<QApplication> {
    return std::make_unique<apps::orbalen::GuardedApplication>(count, values);
  };
  return desktop_host::run_host(argc, argv, engines);
}
