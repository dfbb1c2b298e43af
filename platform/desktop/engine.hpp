// What the desktop program hands a UI engine: its channel hub, the
// program's arguments (UTF-8, without the program name) and the window it
// fills. The engine gives the window's root widget.
#pragma once

#include <string>
#include <vector>

class QMainWindow;
class QWidget;

namespace platform::desktop {

class ChannelHub;

using EngineEntry = QWidget* (*)(ChannelHub& hub, const std::vector<std::string>& arguments, QMainWindow& window);

// The quick-access panel's engine: made on the panel's first showing with
// the panel's own hub; its root fills the panel window. It installs its
// "cn.tamsell.orbalen.qa_panel" handler and then calls `ready`.
using PanelEngineEntry = QWidget* (*)(ChannelHub& hub, QWidget& panel);

}  // namespace platform::desktop
