/*
 * Holds the fixed tables of key combinations and looks entries up by code; the spans and
 * references handed out point into constants that last as long as the program.
 */
#include "platform/desktop/hotkey_combo.hpp"

#include <array>

namespace platform::desktop {

namespace {

constexpr std::uint32_t keysym_space = 0x20;
constexpr std::uint32_t keysym_backslash = 0x5c;
constexpr std::uint32_t keysym_l = 0x6c;
constexpr std::uint32_t keysym_o = 0x6f;

// The codes keep the names the settings store, also where they name Mac keys.
constexpr std::array<HotkeyCombo, 6> combos = {{
    {"cmd-shift-space", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, keysym_space},
    {"ctrl-opt-backslash", "Ctrl+Alt+\\", hotkey_ctrl | hotkey_alt, keysym_backslash},
    {"opt-shift-space", "Alt+Shift+Space", hotkey_alt | hotkey_shift, keysym_space},
    {"cmd-shift-backslash", "Ctrl+Shift+\\", hotkey_ctrl | hotkey_shift, keysym_backslash},
    {"ctrl-opt-cmd-bsl", "Ctrl+Alt+Shift+\\", hotkey_ctrl | hotkey_alt | hotkey_shift, keysym_backslash},
    {"ctrl-opt-cmd-o", "Ctrl+Alt+Shift+O", hotkey_ctrl | hotkey_alt | hotkey_shift, keysym_o},
}};

// Kept outside combos, so a lookup of "lock" by code gives the first quick-access entry, not this
// one.
constexpr HotkeyCombo lock_combo{"lock", "Ctrl+Shift+L", hotkey_ctrl | hotkey_shift, keysym_l};

}  // namespace

std::span<const HotkeyCombo> quick_access_combos() noexcept { return combos; }

const HotkeyCombo& hotkey_combo_for_code(std::string_view code) noexcept {
  for (const auto& combo : combos) {
    if (combo.code == code) return combo;
  }
  // Keeps the reference valid for an unknown or empty code. The table must not become empty, and
  // putting another entry first changes the default.
  return combos.front();
}

const HotkeyCombo& lock_hotkey_combo() noexcept { return lock_combo; }

}  // namespace platform::desktop
