#include "apps/orbalen/main/quick_access_entry.hpp"

#include "apps/orbalen/main/qa_main.hpp"

namespace apps::orbalen {

QWidget* quick_access_main(platform::desktop::ChannelHub& hub, QWidget& panel) {
  // The panel runs over the main engine's services; until the main engine
  // has left its seed (during the start-up) there is no panel, and the host
  // brings the main window forward instead.
  if (auto* seed = find_panel_seed()) return qa_panel_main(hub, panel, *seed);
  return nullptr;
}

}  // namespace apps::orbalen
