// orbalen-native-host: started by the browser for the extension; its
// arguments (the extension's origin, a window handle) are not needed.
#include <csignal>

#include "native_host/host.hpp"

int main() {
  // A browser that goes away must end us through a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  native_host::run_host(native_host::Streams{});
  return 0;
}
