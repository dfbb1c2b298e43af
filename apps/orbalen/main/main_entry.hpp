// The main engine's entry: takes the desktop program's channel hub, its
// arguments and the main window, and gives the window's root widget. For
// now the root is the start view.
#pragma once

#include <string>
#include <vector>

class QMainWindow;
class QWidget;

namespace platform::desktop {
class ChannelHub;
}

namespace apps::orbalen {

QWidget* main(platform::desktop::ChannelHub& hub, const std::vector<std::string>& arguments, QMainWindow& window);

}  // namespace apps::orbalen
