// A panel engine for the window tests: it answers `shown` and `hidden` on
// "cn.tamsell.orbalen.qa_panel", shows what it was given as plain text,
// closes on Escape and tells the host it is ready. The window's behaviour
// is tested apart from the real panel, which needs the main engine's seed.
#pragma once

class QWidget;

namespace platform::desktop {
class ChannelHub;
}

namespace desktop_host_testing {

QWidget* stand_in_panel_main(platform::desktop::ChannelHub& hub, QWidget& panel);

}  // namespace desktop_host_testing
