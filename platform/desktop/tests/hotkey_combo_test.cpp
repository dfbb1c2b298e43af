// The quick-access combinations by code, and the lock combination.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/desktop/hotkey_combo.hpp"

namespace hotkey_combo_test {

using namespace platform::desktop;

TEST(HotkeyCombo, CodesGiveTheirCombinationAndAnythingElseTheFirst) {
  struct Case {
    std::string_view code;
    std::string_view label;
    unsigned modifiers;
    std::uint32_t keysym;
  };
  const Case cases[] = {
      {"cmd-shift-space", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, 0x20},
      {"ctrl-opt-backslash", "Ctrl+Alt+\\", hotkey_ctrl | hotkey_alt, 0x5c},
      {"opt-shift-space", "Alt+Shift+Space", hotkey_alt | hotkey_shift, 0x20},
      {"cmd-shift-backslash", "Ctrl+Shift+\\", hotkey_ctrl | hotkey_shift, 0x5c},
      {"ctrl-opt-cmd-bsl", "Ctrl+Alt+Shift+\\", hotkey_ctrl | hotkey_alt | hotkey_shift, 0x5c},
      {"ctrl-opt-cmd-o", "Ctrl+Alt+Shift+O", hotkey_ctrl | hotkey_alt | hotkey_shift, 0x6f},
      {"auto", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, 0x20},
      {"", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, 0x20},
      {"CMD-SHIFT-SPACE", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, 0x20},
      {"ctrl-opt-cmd-O", "Ctrl+Shift+Space", hotkey_ctrl | hotkey_shift, 0x20},
  };
  for (const auto& c : cases) {
    const auto& combo = hotkey_combo_for_code(c.code);
    EXPECT_EQ(combo.label, c.label) << c.code;
    EXPECT_EQ(combo.modifiers, c.modifiers) << c.code;
    EXPECT_EQ(combo.keysym, c.keysym) << c.code;
  }
  std::set<std::pair<unsigned, std::uint32_t>> keys;
  for (const auto& combo : quick_access_combos()) keys.insert({combo.modifiers, combo.keysym});
  EXPECT_EQ(keys.size(), quick_access_combos().size()) << "two codes share a combination";
  EXPECT_EQ(lock_hotkey_combo().label, "Ctrl+Shift+L");
  EXPECT_EQ(lock_hotkey_combo().modifiers, hotkey_ctrl | hotkey_shift);
  EXPECT_EQ(lock_hotkey_combo().keysym, 0x6cU);
  EXPECT_FALSE(keys.contains({lock_hotkey_combo().modifiers, lock_hotkey_combo().keysym}));
}

}  // namespace hotkey_combo_test
