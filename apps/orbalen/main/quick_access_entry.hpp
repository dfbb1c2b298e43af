// The quick-access panel engine's entry: the real panel (qa_main) once the
// main engine has left its seed; before that none (null), so the host shows
// the main window, where the start-up runs, instead of a panel.
#pragma once

class QWidget;

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

QWidget* quick_access_main(platform::desktop::ChannelHub& hub, QWidget& panel);

}  // namespace apps::orbalen
