// The main engine's entry: takes the desktop program's channel hub, its
// arguments and the main window, runs the start-up, binds the services and
// gives the window's root: the coordinator around the root view. When the
// core cannot be bound or does not answer it gives no root (the program
// then ends) and the error goes to the log.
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

// The quick-access engine's entry: the panel's own start-up.
QWidget* qa_main(platform::desktop::ChannelHub& hub, QWidget& panel);

}  // namespace apps::orbalen
