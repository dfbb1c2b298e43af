/*
 * Builds a small card with every size and font passed through a Scale, grabs it to a PNG in both
 * palettes at two zooms, and reads the file back. The image confirms the overall size and the page
 * colour, and the live widgets confirm the fonts, button size and margins. Each combination gets a
 * fresh card, since a Card takes its scale and palette only at construction.
 */
#include "design_system/testing/screenshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "design_system/fonts.hpp"
#include "design_system/scale.hpp"

namespace design_system {
namespace screenshot_test {

// Two colours of each palette of the theme: page and text.
QPalette palette(bool dark) {
  QPalette p;
  const QColor background(dark ? 0xFF000000 : 0xFFF2F2F7);
  const QColor text(dark ? 0xFFF2F2F7 : 0xFF1C1C1E);
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Button, QColor(dark ? 0xFF0A84FF : 0xFF007AFF));
  p.setColor(QPalette::ButtonText, Qt::white);
  return p;
}

// A card as the screens will build them: every size and font through the Scale.
struct Card {
  // Held by value and parent of the other widgets, so the raw pointers below stay valid as long as
  // the card and need no deleting.
  QFrame frame;
  QLabel* title;
  QLabel* row;
  QPushButton* button;

  Card(const Scale& scale, bool dark) {
    frame.setPalette(palette(dark));
    frame.setAutoFillBackground(true);
    frame.setFixedSize(scale.size(240, 120));
    auto* layout = new QVBoxLayout(&frame);
    // With at least 12 pixels of margin, no child covers the corner pixel that the test compares
    // with the page colour.
    layout->setContentsMargins(scale.margins(16, 12, 16, 12));
    layout->setSpacing(scale.px(6));
    title = new QLabel("Vault items 保险库", &frame);
    title->setFont(scale.font(text_font(), 15, -0.2));
    row = new QLabel("github.com", &frame);
    row->setFont(scale.font(text_font(), 13, -0.1));
    button = new QPushButton("Unlock", &frame);
    button->setFont(scale.font(text_font(), 13));
    button->setFixedSize(scale.size(96, 32));
    layout->addWidget(title);
    layout->addWidget(row);
    layout->addWidget(button);
  }
};

TEST(Screenshot, ATreeGrabbedAtEachZoomInBothPalettesHasEverySizeAndFontScaled) {
  testing::ensure_widget_application();
  for (bool dark : {false, true}) {
    std::vector<QSize> grabbed;
    for (double factor : {1.0, 1.5}) {
      const Scale scale(factor);
      Card card(scale, dark);
      // Palette and zoom are both in the name, as in dark_150 for 1.5, so the four pictures do not
      // overwrite each other.
      const std::string name =
          fmt::format("design_system_card_{}_{}", dark ? "dark" : "light", static_cast<int>(factor * 100));
      auto path = testing::grab_to_png(card.frame, name);
      ASSERT_TRUE(path.has_value()) << path.error();
      const QImage image(QString::fromStdString(path->string()));
      ASSERT_FALSE(image.isNull());
      grabbed.push_back(image.size());
      EXPECT_EQ(card.title->font().pixelSize(), scale.px(15));
      EXPECT_EQ(card.row->font().pixelSize(), scale.px(13));
      EXPECT_EQ(card.button->size(), scale.size(96, 32));
      EXPECT_EQ(card.frame.layout()->contentsMargins().left(), scale.px(16));
      // The page colour of the palette fills the corner.
      EXPECT_EQ(image.pixelColor(1, 1), palette(dark).color(QPalette::Window)) << name;
    }
    // Entries follow the order of the factors: first 1.0, then 1.5, where 240 x 1.5 = 360 and 120
    // x 1.5 = 180.
    EXPECT_EQ(grabbed[0], QSize(240, 120));
    EXPECT_EQ(grabbed[1], QSize(360, 180));
  }
}

}  // namespace screenshot_test
}  // namespace design_system
