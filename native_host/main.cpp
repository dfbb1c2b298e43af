// orbalen-native-host: started by the browser for the extension; its first
// arguments name the extension (a window handle may follow, not needed);
// its own command line names the profile.
#include <csignal>

#include "native_host/browser_message.hpp"
#include "native_host/browser_profile.hpp"
#include "native_host/host.hpp"

int main(int argc, char** argv) {
  // A browser that goes away must end us through a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  native_host::Launcher launcher{native_host::extension_from_arguments(argc, argv), {}};
  if (auto parent = native_host::parent_launch()) launcher.profile = native_host::profile_of(*parent);
  native_host::run_host(native_host::Streams{}, launcher);
  return 0;
}
