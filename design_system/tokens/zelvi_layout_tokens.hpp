// The small layout tokens and platform answers of the design system.
#pragma once

#include <QMarginsF>

namespace design_system {

// Corner radius of input fields.
inline constexpr double zelvi_field_radius() noexcept { return 8; }

// Insets of a section on the narrow layout.
inline QMarginsF mobile_section_insets(double top, double bottom = 0) { return {20, top, 20, bottom}; }

// The desktop program never runs on a phone target: no haptics, and the
// drawn controls are always used (no native control takes their place).
inline constexpr bool is_mobile_target_platform() noexcept { return false; }
inline constexpr bool native_control_allowed() noexcept { return false; }

// A light impact haptic on phones; nothing on the desktop.
inline void haptics_light() noexcept {}

}  // namespace design_system
