#include "apps/orbalen/main/main_entry.hpp"
#include "apps/orbalen/main/quick_access_entry.hpp"
#include "desktop_host/host.hpp"

int main(int argc, char** argv) {
  return desktop_host::run_host(argc, argv, {&apps::orbalen::main, &apps::orbalen::quick_access_main});
}
