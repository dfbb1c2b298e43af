// The state-store declarations of overlay_depth.hpp, defined once here.
#include "design_system/widgets/overlay_depth.hpp"

#include "app_core/state/scope.hpp"

namespace design_system {

const app_core::state::StateProvider<int> zelvi_overlay_depth_provider("zelviOverlayDepth",
                                                                       [](app_core::state::Watch&) { return 0; });

}  // namespace design_system
