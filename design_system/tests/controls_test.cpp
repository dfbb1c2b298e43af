/*
 * Checks the basic controls in two ways: pure functions that turn a scheme, options and state into
 * looks and measures, and real widgets driven by simulated clicks and keys. The widget tests put
 * their controls in a themed window that is already shown, since visibility and focus depend on
 * it. Callbacks record what a control asks for, and several tests show that the control reports a
 * wish and leaves the new value to its caller. Glyphs and the mark are drawn into images and
 * judged by their pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/icons/zelvi_mark.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"

namespace design_system {
namespace controls_test {

// A base class rather than a member of Host: bases are constructed before members, and a QWidget
// may not be created before the application exists.
struct HostApp {
  HostApp() { testing::ensure_widget_application(); }
};

// The theme is installed before a test adds controls, so they find its colours when they are
// built. Tests declare the host first and their controls after it. Locals are destroyed in reverse
// order, so each control leaves the window before the window goes and is not deleted twice.
struct Host : HostApp {
  QWidget window;
  explicit Host(Brightness brightness = Brightness::light) {
    install_theme(window, ZelviTheme::of(brightness));
    window.resize(400, 300);
    window.show();
  }
};

TEST(ZelviButton, TheLookFollowsVariantStateAndInteractivity) {
  const ZelviColorScheme& light = zelvi_light_colors();
  // The last argument lists hovered, pressed and focused, in that order. All three are set here,
  // yet a button that is not interactive shows neither the focus ring nor the pressed scale.
  const ButtonLook disabled = button_look(light, ZelviButtonVariant::primary, false, false, {true, true, true});
  EXPECT_DOUBLE_EQ(disabled.opacity, 0.45);
  EXPECT_FALSE(disabled.focus_ring.has_value());
  EXPECT_DOUBLE_EQ(disabled.scale, 1.0);
  // The danger look is one flat colour: the gradient and shadow of the normal primary button are
  // dropped.
  const ButtonLook danger = button_look(light, ZelviButtonVariant::primary, true, true, {});
  EXPECT_FALSE(danger.gradient.has_value());
  EXPECT_FALSE(danger.drop_shadow.has_value());
  EXPECT_EQ(danger.background, 0xFFFF3B30u);
  EXPECT_EQ(button_look(zelvi_dark_colors(), ZelviButtonVariant::primary, true, true, {}).background, 0xFFFF453Au);
  // Pressed and focused together: pressing removes the shadow and shrinks the button to 0.97,
  // while the ring from the focus stays.
  const ButtonLook pressed = button_look(light, ZelviButtonVariant::primary, false, true, {false, true, true});
  EXPECT_FALSE(pressed.drop_shadow.has_value());
  ASSERT_TRUE(pressed.focus_ring.has_value());
  EXPECT_EQ(pressed.focus_ring->color, with_opacity(light.brand, 0.28));
  EXPECT_DOUBLE_EQ(pressed.scale, 0.97);
  const ButtonLook hovered = button_look(light, ZelviButtonVariant::primary, false, true, {true, false, false});
  EXPECT_EQ(hovered.gradient, (GradientFill{0xFF0071E8, 0xFF003D8F}));
  EXPECT_EQ(hovered.drop_shadow, (Shadow{with_opacity(0xFF1E3A8A, 0.24), 2.5, 8, 0}));
  // Resting, hovered and pressed in turn; the border must not change between them.
  for (PointerState state : {PointerState{}, PointerState{true, false, false}, PointerState{false, true, false}}) {
    EXPECT_EQ(button_look(light, ZelviButtonVariant::secondary, false, true, state).border, light.border);
  }
  EXPECT_EQ(button_visual(light, ZelviButtonVariant::soft, false).hover_background, 0x35007AFFu);
  EXPECT_EQ(button_visual(light, ZelviButtonVariant::primary, false).pressed_background, darken(light.brand_strong));
  // The soft success background holds even while the button is hovered and pressed.
  EXPECT_EQ(icon_button_look(light, true, false, true, {true, true, false}).background, light.success_soft);
  EXPECT_DOUBLE_EQ(icon_button_look(light, false, false, false, {}).glyph_opacity, 0.4);
}

TEST(ZelviButton, ALoadingButtonKeepsItsWidthAndIgnoresClicks) {
  Host host;
  int pressed = 0;
  ZelviButtonOptions options;
  options.label = "Unlock vault";
  options.on_pressed = [&] { ++pressed; };
  ZelviButton button(options, Scale(), &host.window);
  button.show();
  // Measured before loading begins. The size must stay equal afterwards, or the neighbours in a
  // layout would shift when the spinner comes and goes.
  const QSize idle = button.sizeHint();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  options.loading = true;
  // The options still carry on_pressed, so it is the loading flag alone that blocks the second
  // click.
  button.set_options(options);
  EXPECT_EQ(button.sizeHint(), idle);
  EXPECT_FALSE(button.is_interactive());
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  // A button without a callback counts as disabled and gets the same 0.45 opacity as above.
  ZelviButtonOptions none;
  none.label = "No action";
  ZelviButton idle_button(none, Scale(), &host.window);
  EXPECT_DOUBLE_EQ(idle_button.look().opacity, 0.45);
  EXPECT_EQ(button_metrics(ZelviButtonSize::lg).height, 42);
  // 34 * 1.5 = 51 for the default size, and the margin for the focus ring adds 4 at this scale.
  EXPECT_EQ(ZelviButton(options, Scale(1.5)).sizeHint().height(), 51 + 4);  // with the ring margin
}

TEST(ZelviToggle, GeometryAndTheControlNeverFlipsItself) {
  // When on, the thumb's left edge depends on the second flag, 16 or 20. The off position is 2.
  EXPECT_DOUBLE_EQ(toggle_geometry(true, true).thumb_left, 16);
  EXPECT_DOUBLE_EQ(toggle_geometry(true, false).thumb_left, 20);
  EXPECT_DOUBLE_EQ(toggle_geometry(false, false).thumb_left, 2);
  Host host;
  std::vector<bool> asked;
  ZelviToggle toggle(
      false, [&](bool v) { asked.push_back(v); }, false, Scale(), &host.window);
  toggle.show();
  QTest::mouseClick(&toggle, Qt::LeftButton);
  // The callback receives the value asked for, the opposite of the current one.
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(toggle.value());  // the caller decides
  // A null callback disables the toggle.
  ZelviToggle disabled(true, nullptr, false, Scale(), &host.window);
  disabled.show();
  // Press and release are sent apart so that the pressed state can be read in between.
  QTest::mousePress(&disabled, Qt::LeftButton);
  EXPECT_FALSE(disabled.pressed());
  QTest::mouseRelease(&disabled, Qt::LeftButton);
  EXPECT_EQ(disabled.cursor().shape(), Qt::ArrowCursor);
}

TEST(ZelviSlider, DivisionsSnapTheReportedValues) {
  std::set<double> seen;
  // The sweep runs past both ends, from -1 to 11, so the set also proves clamping: five divisions
  // of 0 to 10 leave just the six stops in steps of 2.
  for (double v = -1; v <= 11; v += 0.05) seen.insert(snap_slider_value(v, 0, 10, 5));
  EXPECT_EQ(seen, (std::set<double>{0, 2, 4, 6, 8, 10}));
  // Zero divisions means a continuous slider, and the value passes through untouched.
  EXPECT_DOUBLE_EQ(snap_slider_value(3.3, 0, 10, 0), 3.3);
  Host host;
  std::vector<double> reported;
  ZelviSliderOptions options;
  options.max = 10;
  options.divisions = 5;
  options.on_changed = [&](double v) { reported.push_back(v); };
  ZelviSlider slider(options, Scale(), &host.window);
  // At this width a click at 106 is exactly in the middle, which is 5 on a scale of 0 to 10.
  slider.resize(212, slider.height());
  slider.show();
  QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(106, slider.height() / 2));
  ASSERT_FALSE(reported.empty());
  // 5 lies halfway between 4 and 6 (2.5 steps), and the tie goes up.
  EXPECT_DOUBLE_EQ(reported.back(), 6);  // 5.0 snaps to the nearest step
}

TEST(ZelviSegmented, TapsReportEvenTheSelectedOrAMissingSelection) {
  Host host;
  std::vector<QString> asked;
  // The selected id matches no segment. That is accepted and simply leaves nothing selected.
  ZelviSegmented segmented(
      {{"a", "Alpha"}, {"b", "Beta"}}, "zzz", [&](const QString& v) { asked.push_back(v); }, Scale(), &host.window);
  segmented.resize(200, 34);
  segmented.show();
  EXPECT_EQ(segmented.selected_index(), std::nullopt);
  QTest::mouseClick(&segmented, Qt::LeftButton, {}, segmented.segment_rect(1).center().toPoint());
  // The tap did not select b by itself. With b now selected by the caller, the next tap on it must
  // still be reported.
  segmented.set_selected("b");
  QTest::mouseClick(&segmented, Qt::LeftButton, {}, segmented.segment_rect(1).center().toPoint());
  EXPECT_EQ(asked, (std::vector<QString>{"b", "b"}));
  // Two segments of 97 take 194 of the 200 pixels; the other 6 go to the space around them.
  EXPECT_DOUBLE_EQ(segmented.segment_rect(0).width(), 97);
}

TEST(ZelviCheckbox, ATapOnTheLabelTogglesLikeTheBox) {
  Host host;
  std::vector<bool> asked;
  ZelviCheckbox box(
      false, [&](bool v) { asked.push_back(v); }, QString("Remember"), ZelviCheckboxSize::md, Scale(), &host.window);
  box.show();
  // The first click lands near the right end, on the label, and the second on the box.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 4, box.height() / 2));
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
  // True both times: the box keeps its value of false until the caller changes it, so each click
  // asks for the same thing.
  EXPECT_EQ(asked, (std::vector<bool>{true, true}));
}

TEST(ZelviCards, ToneTablesAndTheirEdgeCases) {
  const ZelviColorScheme& c = zelvi_light_colors();
  // A count of zero is no alarm, so "0" loses the tone's colour and "3" keeps it.
  EXPECT_EQ(stat_value_color("0", StatTone::danger, c), c.text_secondary);
  EXPECT_EQ(stat_value_color("3", StatTone::danger, c), c.danger);
  EXPECT_EQ(hint_colors(HintTone::neutral, c).border, c.border);
  EXPECT_EQ(hint_colors(HintTone::info, c).border, std::nullopt);
  EXPECT_EQ(badge_colors(ZelviBadgeTone::warning, c), (ToneColors{c.warning_soft, c.warning, std::nullopt}));
  // The separator appears only when both parts have text; an empty body leaves the bare title.
  EXPECT_EQ(compact_hint_text(QString("Title"), ""), "Title");
  EXPECT_EQ(compact_hint_text(QString("Title"), "Body"), QString::fromUtf8("Title \u00B7 Body"));
  EXPECT_EQ(compact_hint_text(std::nullopt, "Body"), "Body");
  EXPECT_EQ(skeleton_line_widths(7), (std::vector<double>{0, 0, 220, 180, 120, 200, 200}));
  EXPECT_EQ(sync_dot_color(SyncState::local_only, c), c.text_tertiary);
  Host host;
  // Both badges are given the same detail text. The state decides whether it is shown.
  EXPECT_FALSE(
      SyncStatusBadge(SyncState::local_only, "Local only", QString("2 min"), Scale(), &host.window).shows_detail());
  EXPECT_TRUE(SyncStatusBadge(SyncState::synced, "Synced", QString("2 min"), Scale(), &host.window).shows_detail());
  StatCardOptions plain;
  plain.label = "Weak";
  plain.value = "0";
  // With no tap callback the card must not react, so its background is checked while the mouse
  // button is still down.
  StatCard stat(plain, Scale(), &host.window);
  stat.show();
  QTest::mousePress(&stat, Qt::LeftButton);
  EXPECT_EQ(stat.background(), c.surface);
  QTest::mouseRelease(&stat, Qt::LeftButton);
  // A narrow card: the icon gives its room to a word that would not fit
  // beside it, and a word wider than the card breaks onto more lines.
  StatCardOptions narrow;
  narrow.label = "Remote approvals";
  narrow.value = "0";
  narrow.icon = ZelviIcons::eye;
  StatCard tile(narrow, Scale(), &host.window);
  EXPECT_TRUE(tile.shows_icon(200));
  EXPECT_FALSE(tile.shows_icon(100));
  EXPECT_GT(tile.heightForWidth(60), tile.heightForWidth(200));
  // A small badge is 16 high and its close chip 14 square, so the chip fits inside. The click goes
  // to the chip's own centre rather than to a fixed point.
  ZelviBadgeOptions closable;
  closable.label = "work";
  closable.small = true;
  int closed = 0;
  closable.on_close = [&] { ++closed; };
  ZelviBadge badge(closable, Scale(), &host.window);
  badge.show();
  EXPECT_EQ(badge.height(), 16);
  EXPECT_EQ(badge.close_chip().size(), QSizeF(14, 14));
  QTest::mouseClick(&badge, Qt::LeftButton, {}, badge.close_chip().center().toPoint());
  EXPECT_EQ(closed, 1);
}

TEST(ZelviInput, FramesReadOnlyRulesAndEscapeInTheSearchBar) {
  ZelviInputOptions single;
  EXPECT_EQ(input_frame(single, false).fixed_height, 38);
  single.large = true;
  EXPECT_EQ(input_frame(single, false).fixed_height, 44);
  ZelviInputOptions multi;
  // More than one line swaps the fixed height for a minimum, so the field can grow with its text.
  multi.max_lines = 4;
  multi.icon = ZelviIcons::note;
  const InputFrame frame = input_frame(multi, false);
  EXPECT_EQ(frame.fixed_height, std::nullopt);
  EXPECT_DOUBLE_EQ(frame.min_height, 88);
  EXPECT_DOUBLE_EQ(frame.padding_vertical, 8);
  EXPECT_DOUBLE_EQ(frame.padding_left, 10);
  ZelviInputOptions error;
  error.error = true;
  // The second argument says the field is focused. An error suppresses the ring even then, and
  // shows through a border of 1.2 instead.
  EXPECT_FALSE(input_frame(error, true).focus_ring);
  EXPECT_DOUBLE_EQ(input_frame(error, true).border_width, 1.2);
  EXPECT_FALSE(input_is_read_only(ZelviInputOptions{}));  // only an explicit ask makes it read-only
  ZelviInputOptions shown;
  shown.read_only = true;
  EXPECT_TRUE(input_is_read_only(shown));

  Host host;
  std::vector<QString> changes;
  ZelviSearchBar bar(
      "Search", [&](const QString& t) { changes.push_back(t); }, Scale(), &host.window);
  bar.resize(300, 38);
  bar.show();
  // Keys go to the inner editor, the widget that holds the text, not to the bar around it.
  QWidget* editor = bar.input()->editor();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);  // empty: not consumed, nothing changes
  EXPECT_TRUE(changes.empty());
  QTest::keyClicks(editor, "git");
  EXPECT_TRUE(bar.clear_button()->isVisible());
  // Escape with text in the bar clears it and reports the empty string, so a listener can reset
  // its results.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(bar.input()->text(), "");
  EXPECT_EQ(changes.back(), "");
  EXPECT_FALSE(bar.clear_button()->isVisible());
}

// A press on the field's edge, outside its drawn box, or in the padding
// beside the text focuses the editor, in one line or many, with an icon or
// without.
TEST(ZelviInput, APressAnywhereOnTheFieldFocusesItsEditor) {
  Host host;
  // A second field that takes the focus before each click. Without it, the first success would
  // make the later checks pass by themselves.
  ZelviInput other(ZelviInputOptions{}, Scale(), &host.window);
  other.setGeometry(10, 250, 200, 38);
  other.show();
  host.window.activateWindow();
  // hasFocus() is true only inside the active window, so the test stops here if the window never
  // becomes active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
  ZelviInputOptions line;
  ZelviInputOptions with_icon;
  with_icon.icon = ZelviIcons::note;
  ZelviInputOptions lines;
  lines.max_lines = 4;
  for (const auto& [name, options] : {std::pair{"line", line}, {"icon", with_icon}, {"lines", lines}}) {
    ZelviInput input(options, Scale(), &host.window);
    input.setGeometry(10, 10, 300, input.sizeHint().height());
    input.show();
    // Lets pending layout and show events run, so that the clicks meet the final geometry.
    QApplication::processEvents();
    const int h = input.height();
    // The corner, the left edge, the last pixel column on the right and the bottom row.
    for (const QPoint at : {QPoint(1, 1), QPoint(1, h / 2), QPoint(input.width() - 1, h / 2), QPoint(6, h - 1)}) {
      other.editor()->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(other.editor()->hasFocus());
      QTest::mouseClick(&input, Qt::LeftButton, Qt::NoModifier, at);
      EXPECT_TRUE(input.editor()->hasFocus()) << name << " at " << at.x() << "," << at.y();
    }
  }
}

TEST(ZelviInput, GroupsCellsAndPickers) {
  Host host;
  ZelviFieldGroup empty({}, Scale(), &host.window);
  // A group without cells takes no room at all instead of leaving an empty frame.
  EXPECT_EQ(empty.maximumHeight(), 0);
  ZelviFieldGroup three({new QWidget, new QWidget, new QWidget}, Scale(), &host.window);
  // Dividers stand between cells only, so three cells have two.
  EXPECT_EQ(three.divider_count(), 2);
  ZelviFieldCellOptions cell;
  cell.label = "Username";
  cell.child = new QWidget;
  cell.help = "Help";
  // Both a help and an error text are given, and the error wins the footer. Its markup must appear
  // as typed, which is why the text format is checked as well.
  cell.error = "Required <b>now</b>";
  ZelviFieldCell field(cell, Scale(), &host.window);
  EXPECT_EQ(field.footer()->text(), "Required <b>now</b>");
  EXPECT_EQ(field.footer()->textFormat(), Qt::PlainText);
  EXPECT_EQ(field.label()->palette().color(QPalette::WindowText), to_qcolor(zelvi_light_colors().danger));
  ZelviPickerOptions picker;
  // An empty string counts as no value, the same as a missing one: the placeholder is shown, and
  // there is nothing to clear even though on_clear is set.
  picker.value = QString("");
  picker.placeholder = "None";
  picker.on_clear = [] {};
  ZelviPickerField pick(picker, Scale(), &host.window);
  EXPECT_TRUE(pick.empty());
  EXPECT_EQ(pick.shown_text(), "None");
  EXPECT_FALSE(pick.shows_clear());
}

TEST(ZelviTiles, CategoryAndSiteTilesInBothThemes) {
  Host dark(Brightness::dark);
  CategoryIcon login("login", 36, 8, Scale(), &dark.window);
  EXPECT_EQ(login.colors().glyph, 0xFF73B6FFu);
  // An unknown category falls back to the colours of the login tile.
  CategoryIcon unknown("what", 36, 8, Scale(), &dark.window);
  EXPECT_EQ(unknown.colors(), login.colors());
  BrandFavicon letter(QString("https://www.example.com"), "", QByteArray(), 36, 8, Scale(), &dark.window);
  EXPECT_EQ(letter.framing(), IconFraming::letter_tile);
  EXPECT_EQ(letter.letter(), "E");
  // The bytes begin with a PNG signature but hold no image, so a check of the header alone would
  // not be enough; decoding has to fail and be handled.
  BrandFavicon broken(std::nullopt, "Bank", QByteArray("\x89PNG\r\n\x1a\n not really a png at all", 30), 36, 8, Scale(),
                      &dark.window);
  EXPECT_EQ(broken.framing(), IconFraming::letter_tile);  // a bad image gives the letter tile
  // A valid image only 10 pixels high, so it is the width of 4000 that goes over the cap.
  QImage huge(4000, 10, QImage::Format_RGB32);
  huge.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  huge.save(&buffer, "PNG");
  EXPECT_EQ(decode_site_icon(png), std::nullopt);  // above the pixel-size cap
  // No colour of its own, so the icon takes the secondary text colour of the theme in force.
  ZelviIcon ambient(ZelviIcons::lock, 16, std::nullopt, Scale(), &dark.window);
  EXPECT_EQ(ambient.color(), to_qcolor(zelvi_dark_colors().text_secondary));
  ZelviIcon own(ZelviIcons::lock, 16, QColor(Qt::red), Scale(), &dark.window);
  EXPECT_EQ(own.color(), QColor(Qt::red));
}

// A glyph drawn in one colour and size, and the same glyph drawn again, in
// another colour or size, on a clear image.
QImage drawn_glyph(ZelviIcons icon, int size, const QColor& color) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // EXPECT and not ASSERT, because ASSERT returns without a value and will not compile in a
  // function that returns an image.
  EXPECT_TRUE(paint_icon(painter, icon, QRectF(0, 0, size, size), color));
  return image;
}

// The most opaque pixel's colour, alpha aside.
QRgb inked(const QImage& image) {
  // Starts fully transparent, so an image without ink gives 0. On equal alpha the first pixel
  // found is kept.
  QRgb most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > qAlpha(most)) most = image.pixel(x, y);
  return most;
}

TEST(ZelviIcons, AGlyphDrawnAgainTakesTheColourAndSizeAskedEachTime) {
  HostApp app;
  const QImage red = drawn_glyph(ZelviIcons::star_fill, 24, QColor(255, 0, 0));
  const QImage blue = drawn_glyph(ZelviIcons::star_fill, 24, QColor(0, 0, 255));
  const QImage small = drawn_glyph(ZelviIcons::star_fill, 16, QColor(255, 0, 0));
  // Drawn again after a blue and a smaller one. If the tint or size of those had stuck to a stored
  // glyph, this image would differ from the first.
  EXPECT_EQ(drawn_glyph(ZelviIcons::star_fill, 24, QColor(255, 0, 0)), red);
  EXPECT_EQ(qRed(inked(red)), 255);
  EXPECT_EQ(qBlue(inked(red)), 0);
  EXPECT_EQ(qBlue(inked(blue)), 255);
  EXPECT_EQ(qRed(inked(blue)), 0);
  EXPECT_EQ(small.size(), QSize(16, 16));
  EXPECT_EQ(qRed(inked(small)), 255);
  EXPECT_NE(drawn_glyph(ZelviIcons::folder, 24, QColor(255, 0, 0)), red);
  QImage none(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&none);
  // An empty rectangle has no room for a glyph, and paint_icon says so by returning false.
  EXPECT_FALSE(paint_icon(painter, ZelviIcons::star_fill, QRectF(), QColor(255, 0, 0)));
}

TEST(ZelviMark, SixtyFourPixelsDoubleEveryCoordinateAndTheStroke) {
  const MarkGeometry at32 = mark_geometry(32);
  const MarkGeometry at64 = mark_geometry(64);
  EXPECT_DOUBLE_EQ(at32.stroke_width, 2);
  EXPECT_DOUBLE_EQ(at64.stroke_width, 4);
  // The loop reads both paths by one index, so unequal lengths must stop the test first.
  ASSERT_EQ(at32.shield.elementCount(), at64.shield.elementCount());
  for (int i = 0; i < at32.shield.elementCount(); ++i) {
    EXPECT_DOUBLE_EQ(at64.shield.elementAt(i).x, 2 * at32.shield.elementAt(i).x);
    EXPECT_DOUBLE_EQ(at64.shield.elementAt(i).y, 2 * at32.shield.elementAt(i).y);
  }
  // The path starts at (16, 2.5) at size 32, doubled here.
  EXPECT_EQ(at64.shield.elementAt(0), QPointF(32, 5));
  EXPECT_EQ(at64.key.boundingRect().center().x(), 32);
  // Painted: the key shaft in the brand colour, nothing filled inside the shield.
  Host dark(Brightness::dark);
  ZelviMark mark(Scale(64.0 / 56.0), &dark.window);
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the clear
  // image and spoil the alpha check below.
  mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // (32, 40) lies on the centre line of the key, and (20, 40) beside it within the shield.
  EXPECT_EQ(image.pixelColor(32, 40).rgba(), 0xFF0A84FFu);
  EXPECT_EQ(image.pixelColor(20, 40).alpha(), 0);
}

TEST(ZelviTextLink, ADisabledLinkIsFadedAndAnEnabledOneOpaque) {
  const ZelviColorScheme& c = zelvi_light_colors();
  // Disabled means 40 % opacity: 0.4 * 255 = 102 = 0x66.
  EXPECT_EQ(text_link_style(c, false, std::nullopt, 0xFF00FF00).color, 0x6600FF00u);
  // An enabled link is forced to full alpha, even when the colour passed in is translucent.
  EXPECT_EQ(text_link_style(c, true, std::nullopt, 0x3300FF00).color, 0xFF00FF00u);
  EXPECT_EQ(text_link_style(c, true, std::nullopt, std::nullopt).weight, 600);
  Host host;
  int taps = 0;
  ZelviTextLink link(
      "Forgot password?", [&] { ++taps; }, std::nullopt, std::nullopt, Scale(), &host.window);
  link.show();
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(link.textFormat(), Qt::PlainText);
  ZelviFieldOptions field;
  field.label = "Name";
  field.help = "Shown to others";
  // As in the field cell, the error takes the place of the help text.
  field.error = "Required";
  ZelviField with_error(field, Scale(), &host.window);
  EXPECT_EQ(with_error.footer()->text(), "Required");
}

}  // namespace controls_test
}  // namespace design_system
