// The widget application of the in-process tests, on an offscreen screen
// of 1920 x 1080 so that every window size of the program fits.
#pragma once

namespace desktop_host_testing {

void ensure_full_hd_application();

}  // namespace desktop_host_testing
