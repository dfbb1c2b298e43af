#include "apps/orbalen/main/main_entry.hpp"

#include <QMainWindow>

#include "apps/orbalen/main/start_view.hpp"
#include "design_system/theme/zelvi_theme.hpp"

namespace apps::orbalen {

QWidget* main(platform::desktop::ChannelHub& hub, const std::vector<std::string>&, QMainWindow& window) {
  design_system::install_theme(window, design_system::ZelviTheme::light());
  auto* view = new StartView(hub, &window);
  view->start();
  return view;
}

}  // namespace apps::orbalen
