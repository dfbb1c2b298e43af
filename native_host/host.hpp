// The program the browser starts: answers on its own while the desktop
// program is unreachable, then relays both ways until either side ends.
#pragma once

#include "native_host/browser_message.hpp"

namespace native_host {

struct Streams {
  int in = 0;   // the browser's messages
  int out = 1;  // to the browser
  int err = 2;  // our lines
};

// Returns only when the browser's input ends in the fallback mode; the
// relay mode ends the process itself (status 0), as the other thread may
// be blocked in a read that nothing else can end.
// `launcher` (the extension and the browser profile that started us) is
// passed on with every request.
void run_host(const Streams& streams, const Launcher& launcher = {});

}  // namespace native_host
