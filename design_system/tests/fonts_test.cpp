#include "design_system/fonts.hpp"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "design_system/testing/screenshot.hpp"

namespace design_system {
namespace fonts_test {

// The pinned packages must be installed (scripts/setup): the text and
// monospace fonts resolve to their first installed choice, and the CJK
// fallback is there for Chinese text.
TEST(Fonts, TheThemesFamiliesResolveThroughFontconfigToThePinnedFonts) {
  testing::ensure_widget_application();
  EXPECT_EQ(QFontInfo(text_font()).family(), "Inter");
  EXPECT_EQ(QFontInfo(mono_font()).family(), "JetBrains Mono");
  EXPECT_TRUE(QFontInfo(mono_font()).fixedPitch());
  const QStringList installed = QFontDatabase::families();
  EXPECT_TRUE(installed.contains("Noto Sans CJK SC"));
  EXPECT_TRUE(text_font_families().contains("Noto Sans CJK SC"));
  EXPECT_LT(text_font_families().indexOf("Inter"), text_font_families().indexOf("Noto Sans CJK SC"));
}

}  // namespace fonts_test
}  // namespace design_system
