// The system-wide key combinations the program offers: the quick-access
// choices by their codes and the fixed lock combination. Keys are X11
// keysyms (the lower-case ones for letters), modifiers a small bit set.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::desktop {

enum HotkeyModifier : unsigned {
  hotkey_ctrl = 1U << 0,
  hotkey_alt = 1U << 1,
  hotkey_shift = 1U << 2,
};

struct HotkeyCombo {
  std::string_view code;
  std::string_view label;
  unsigned modifiers = 0;
  std::uint32_t keysym = 0;
};

// In the order the settings list them; the first is the default.
std::span<const HotkeyCombo> quick_access_combos() noexcept;

// The entry whose code is `code`; any other code ("auto" included) gives
// the first.
const HotkeyCombo& hotkey_combo_for_code(std::string_view code) noexcept;

// Ctrl+Shift+L.
const HotkeyCombo& lock_hotkey_combo() noexcept;

}  // namespace platform::desktop
