// The quick-access panel engine's entry: the real panel (qa_main) when the
// main engine has left its seed; without one (the host's own tests) a
// stand-in that answers `shown` and `hidden` on
// "cn.tamsell.orbalen.qa_panel", shows what it was given as plain text,
// and tells the host it is ready.
#pragma once

class QWidget;

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

QWidget* quick_access_main(platform::desktop::ChannelHub& hub, QWidget& panel);

}  // namespace apps::orbalen
