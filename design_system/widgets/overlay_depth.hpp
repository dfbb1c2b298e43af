// Whether an overlay covers the window: 1 while one does (so native
// controls would hide), 0 otherwise. This build draws every control
// itself, so the value is only counted.
#pragma once

#include "app_core/state/providers.hpp"

namespace design_system {

extern const app_core::state::StateProvider<int> zelvi_overlay_depth_provider;

// Native controls are never used here.
inline constexpr bool native_controls_available() noexcept { return false; }

}  // namespace design_system
