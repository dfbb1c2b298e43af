/*
 * Paints the poster in its own fixed units, and callers scale the painter to get a small preview
 * or a large image from the same drawing code. Painting goes from back to front: background,
 * glows, header, copy, then the scan block with the QR code. The scan block has a known height and
 * is anchored to the bottom, and the copy is shrunk if it doesn't fit in what remains between it
 * and the header. Several heights are computed in one place and drawn in another, so the paired
 * calculations must change together. The PNG route renders to an image first and then encodes it
 * in memory.
 */
#include "vault_ui/settings/poster_painter.hpp"

#include <algorithm>
#include <memory>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include "design_system/fonts.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/icons/zelvi_mark.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "vault_ui/settings/about_model.hpp"
#include "vault_ui/utils/qr_symbol.hpp"

namespace vault_ui::settings {

namespace {

constexpr double inset_x = 28;
constexpr double inset_top = 34;
constexpr double inset_bottom = 26;
// The width shared by headline, body, scan titles and divider, so text in both halves lines up at
// the same margins.
constexpr double content_width = poster_width - 2 * inset_x;  // 319

// Uses fromRgba because constructing a QColor directly from the number would ignore its alpha
// byte, and the translucent tiles and chips would come out solid.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

QFont poster_font(int pixels, int weight, double spacing = 0) {
  QFont font;
  font.setFamilies(design_system::text_font_families());
  // Sized in pixels rather than points, so the layout depends on the painter's scale and not on
  // the screen's resolution setting.
  font.setPixelSize(pixels);
  font.setWeight(static_cast<QFont::Weight>(weight));
  // Unhinted outlines scale evenly, so the preview and the file agree.
  font.setHintingPreference(QFont::PreferNoHinting);
  if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

// A paragraph laid out at `width`, each line `line_height` tall; at most
// `max_lines` lines (0: any number).
class Paragraph {
 public:
  // Does the line breaking once, so height() can be asked for before draw(), and drawing can't
  // break the text differently from what was measured.
  Paragraph(const QString& text, const QFont& font, double width, double line_height, int max_lines = 0,
            Qt::Alignment align = Qt::AlignLeft)
      : layout_(std::make_unique<QTextLayout>(text, font)), line_height_(line_height) {
    QTextOption option(align);
    option.setWrapMode(QTextOption::WordWrap);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    for (;;) {
      // Checked before a line is created, so text beyond the limit is left out of both the drawing
      // and the height. No ellipsis is added.
      if (max_lines > 0 && lines_ == max_lines) break;
      QTextLine line = layout_->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // Centres each line in its slot. With a slot of 20.8 and a natural height of 16, the first
      // line starts at 2.4 and the second at 23.2. Spacing thus stays even when a fallback font
      // has other metrics.
      line.setPosition(QPointF(0, lines_ * line_height_ + (line_height_ - line.height()) / 2));
      ++lines_;
    }
    layout_->endLayout();
  }
  double height() const noexcept { return lines_ * line_height_; }
  void draw(QPainter& painter, QPointF at, const QColor& color) const {
    painter.setPen(color);
    layout_->draw(&painter, at);
  }

 private:
  std::unique_ptr<QTextLayout> layout_;
  double line_height_;
  int lines_ = 0;
};

// Measures the text as one line by giving it a width far beyond any real label, then asks how much
// of that was used. The result is in poster units, before any scaling of the painter.
double text_advance(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  auto line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  return line.naturalTextWidth();
}

void draw_background(QPainter& painter, const PosterPalette& palette) {
  QLinearGradient gradient(QPointF(0, 0), QPointF(poster_width, poster_height));
  // Spreads the stops evenly: three give 0, 0.5 and 1, two give 0 and 1. At least two are needed,
  // since one would make the divisor zero.
  for (int i = 0; i < palette.gradient_stops; ++i)
    gradient.setColorAt(static_cast<double>(i) / (palette.gradient_stops - 1), argb(palette.gradient[i]));
  painter.fillRect(QRectF(0, 0, poster_width, poster_height), gradient);
}

void draw_glow(QPainter& painter, const QRectF& circle, QColor color) {
  QRadialGradient gradient(circle.center(), circle.width() / 2);
  // The rim keeps the glow's colour and changes only its alpha, so the glow fades out without
  // shifting towards another hue.
  QColor rim = color;
  rim.setAlpha(0);
  gradient.setColorAt(0, color);
  gradient.setColorAt(1, rim);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(circle);
}

void draw_glows(QPainter& painter, const PosterPalette& palette) {
  if (!palette.has_glows()) return;
  const QColor glow = argb(palette.glow);
  // Starts at x = 375 + 120 - 420 = 75, which puts the circle 120 past the right edge and 150
  // above the top. The part outside is cut by the clip set in paint_poster.
  draw_glow(painter, QRectF(poster_width + 120 - 420, -150, 420, 420), glow);
  QColor faint = glow;
  // The lower left glow has 0.3 of the first one's opacity: 0x8C is about 0.55, which becomes
  // about 0.16.
  faint.setAlphaF(glow.alphaF() * 0.3);
  draw_glow(painter, QRectF(-170, poster_height + 200 - 380, 380, 380), faint);
}

void draw_logo(QPainter& painter, const QRectF& box) {
  // Takes the light theme's colours whatever the poster's style or the app's theme, so the logo
  // looks the same on all posters.
  const auto& colors = design_system::zelvi_light_colors();
  QPainterPath tile;
  tile.addRoundedRect(box, box.width() * 0.2246, box.width() * 0.2246);
  painter.fillPath(tile, design_system::to_qcolor(colors.brand));
  // For the header's box of 40 the mark is 24.8 wide, which leaves 7.6 on each side.
  const double mark = box.width() * 0.62;
  painter.save();
  painter.translate(box.x() + (box.width() - mark) / 2, box.y() + (box.height() - mark) / 2);
  design_system::paint_mark(painter, mark, design_system::to_qcolor(colors.on_brand));
  painter.restore();
}

// A fully rounded chip; `right` or centred at `centre_x`. Scaled down to `max_width`.
void draw_chip(QPainter& painter, const QString& text, const QFont& font, double pad_x, double pad_y, double top,
               double centre_x, double max_width, std::uint32_t fill, std::uint32_t ink) {
  const double text_width = text_advance(text, font);
  const double text_height = font.pixelSize() * 1.2;
  double width = text_width + 2 * pad_x;
  const double height = text_height + 2 * pad_y;
  // A chip 418 wide with 319 available is scaled by about 0.76, padding and height included. One
  // that fits isn't enlarged.
  const double shrink = width > max_width ? max_width / width : 1.0;
  painter.save();
  // Moving the origin before scaling holds the centre and the top edge in place, so a shrunk chip
  // stays centred at centre_x and gets shorter from below.
  painter.translate(centre_x, top);
  painter.scale(shrink, shrink);
  const QRectF pill(-width / 2, 0, width, height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(argb(fill));
  painter.drawRoundedRect(pill, height / 2, height / 2);
  painter.setPen(argb(ink));
  painter.setFont(font);
  painter.drawText(pill, Qt::AlignCenter, text);
  painter.restore();
}

// Has to repeat the height formula of draw_chip, because callers place things around the chip
// without drawing it. A 12 pixel font with padding 4 gives 22.4.
double chip_height(const QFont& font, double pad_y) { return font.pixelSize() * 1.2 + 2 * pad_y; }

void draw_header(QPainter& painter, const PosterPalette& palette, const app_core::l10n::AppLocalizations& texts) {
  const QRectF logo(inset_x, inset_top, 40, 40);
  draw_logo(painter, logo);
  const auto name_font = poster_font(20, 700);
  const QString name = QString::fromStdString(std::string(texts.poster_app_name()));
  painter.setFont(name_font);
  painter.setPen(argb(palette.text));
  const double name_left = logo.right() + 10;
  const double name_width = text_advance(name, name_font);
  painter.drawText(QRectF(name_left, inset_top, name_width + 2, 40), Qt::AlignVCenter | Qt::AlignLeft, name);
  const auto badge_font = poster_font(12, 500);
  const QString badge = QString::fromStdString(std::string(texts.poster_badge()));
  // What is left between the name, plus a gap of 10, and the right margin. A name 100 wide leaves
  // 347 - 188 = 159.
  const double room = poster_width - inset_x - (name_left + name_width + 10);
  // The width the badge will have after any shrinking, with 20 for its side padding. The lower
  // bound of 1 keeps the scale positive when a long name uses up the whole row.
  const double badge_width = std::min(text_advance(badge, badge_font) + 20, std::max(room, 1.0));
  const double badge_top = inset_top + (40 - chip_height(badge_font, 4)) / 2;
  // The chip is placed by its centre, so half of the shrunk width is taken off to make its right
  // edge meet the margin.
  draw_chip(painter, badge, badge_font, 10, 4, badge_top, poster_width - inset_x - badge_width / 2, std::max(room, 1.0),
            palette.chip, palette.chip_text);
}

// The headline, body and bullets, laid out 319 wide from the top-left;
// their height, and the drawing when a painter is given.
double copy_block(QPainter* painter, const PosterPalette& palette, const PosterCopyText& copy,
                  const app_core::l10n::AppLocalizations& texts) {
  // Measuring and drawing run through the same steps, with a null painter meaning measure only.
  // Any change to y must therefore happen outside the painter checks, or the fit worked out in
  // paint_poster would no longer match the drawing.
  const auto headline_font = poster_font(27, 700, -0.5);
  const auto body_font = poster_font(13, 400);
  const QStringList lines = QString::fromStdString(std::string(copy.headline.in(texts))).split(QLatin1Char('\n'));
  double y = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    Paragraph line(lines[i], headline_font, content_width, 27 * 1.3);
    // The accent goes to the last line as split by line breaks. If that line wraps, all of its
    // pieces take the accent, and a headline without breaks is accented as a whole.
    const bool last = i + 1 == lines.size();
    if (painter != nullptr) line.draw(*painter, QPointF(0, y), argb(last ? palette.accent : palette.text));
    y += line.height();
  }
  y += 12;
  Paragraph body(QString::fromStdString(std::string(copy.body.in(texts))), body_font, content_width, 13 * 1.6);
  if (painter != nullptr) body.draw(*painter, QPointF(0, y), argb(palette.body));
  y += body.height() + 22;
  for (std::size_t i = 0; i < copy.bullets.size(); ++i) {
    if (i > 0) y += 11;
    const auto& bullet = copy.bullets[i];
    // The 42 is the 30 wide tile plus a gap of 12, which leaves 277 for the text.
    Paragraph text(QString::fromStdString(std::string(bullet.text.in(texts))), body_font, content_width - 42, 13 * 1.4,
                   2);
    // The row is as tall as the larger of tile and text, and the other is centred in it. One text
    // line is 18.2, so the row is 30 and the text moves down 5.9. Two lines make 36.4, and the
    // tile moves down 3.2.
    const double row = std::max(30.0, text.height());
    if (painter != nullptr) {
      const QRectF tile(0, y + (row - 30) / 2, 30, 30);
      painter->setPen(Qt::NoPen);
      painter->setBrush(argb(palette.tile));
      painter->drawRoundedRect(tile, 9, 9);
      design_system::paint_icon(*painter, bullet.icon, QRectF(tile.x() + 6.5, tile.y() + 6.5, 17, 17),
                                argb(palette.accent));
      text.draw(*painter, QPointF(42, y + (row - text.height()) / 2), argb(palette.text));
    }
    y += row;
  }
  return y;
}

// Adds up the steps of draw_scan_block in the same order, from the divider to the footer, and
// comes to 144.4 plus the QR side. Titles there are held to one line and chip and footer shrink
// sideways to fit, so this height is the same in all languages.
double scan_block_height() {
  return 1 + 16 + (poster_qr_side + 16) + 12 + 16 * 1.25 + 5 + 12 * 1.5 + 10 + chip_height(poster_font(11, 500), 4) +
         12 + 11 * 1.2;
}

void draw_qr_card(QPainter& painter, const PosterPalette& palette, double top) {
  const double side = poster_qr_side + 16;
  const QRectF card(poster_width / 2 - side / 2, top, side, side);
  // A soft shadow 6 below, spread over about 18.
  QColor shadow = argb(palette.shadow);
  const double alpha = shadow.alphaF();
  painter.setPen(Qt::NoPen);
  // Imitates a blur with six stacked shapes, from 9 down to 1.5 beyond the card, each with a sixth
  // of the shadow's alpha. They overlap more towards the card, so the shadow is darkest there and
  // thin at its rim.
  for (int step = 6; step >= 1; --step) {
    const double spread = step * 1.5;
    shadow.setAlphaF(alpha / 6.0);
    painter.setBrush(shadow);
    painter.drawRoundedRect(card.translated(0, 6).adjusted(-spread, -spread, spread, spread), 12 + spread, 12 + spread);
  }
  // The card is white in each style, so the black modules keep their contrast and the 8 left
  // around the symbol stays light.
  painter.setBrush(Qt::white);
  painter.setPen(QPen(argb(0xFFE2E8F0), 1));
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  const QImage symbol = poster_qr_symbol(poster_link());
  // Without a symbol the card stays blank and the rest of the poster is still drawn. Returning
  // here also keeps the next line from dividing by a width of zero.
  if (symbol.isNull()) return;
  const double module = poster_qr_side / symbol.width();
  painter.save();
  // Module edges rarely fall on whole pixels. With smoothing on, neighbouring black squares would
  // blend at their shared edges and show pale seams.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (int row = 0; row < symbol.height(); ++row)
    for (int column = 0; column < symbol.width(); ++column)
      if (symbol.pixel(column, row) == qRgb(0, 0, 0))
        painter.drawRect(QRectF(card.x() + 8 + column * module, card.y() + 8 + row * module, module, module));
  painter.restore();
}

void draw_scan_block(QPainter& painter, const PosterPalette& palette, const app_core::l10n::AppLocalizations& texts,
                     double top) {
  painter.fillRect(QRectF(inset_x, top, content_width, 1), argb(palette.divider));
  double y = top + 1 + 16;
  draw_qr_card(painter, palette, y);
  y += poster_qr_side + 16 + 12;
  Paragraph title(QString::fromStdString(std::string(texts.poster_scan_title())), poster_font(16, 700), content_width,
                  16 * 1.25, 1, Qt::AlignHCenter);
  title.draw(painter, QPointF(inset_x, y), argb(palette.text));
  y += 16 * 1.25 + 5;
  Paragraph line(QString::fromStdString(std::string(texts.poster_scan_subtitle())), poster_font(12, 400), content_width,
                 12 * 1.5, 1, Qt::AlignHCenter);
  line.draw(painter, QPointF(inset_x, y), argb(palette.body));
  y += 12 * 1.5 + 10;
  const auto chip_font = poster_font(11, 500);
  draw_chip(painter, QString::fromStdString(std::string(texts.poster_no_sign_up())), chip_font, 9, 4, y,
            poster_width / 2, content_width, palette.chip, palette.chip_text);
  // Uses the same font and padding as the chip just drawn and as the sum in scan_block_height.
  y += chip_height(chip_font, 4) + 12;
  const auto footer_font = poster_font(11, 400);
  const QString footer = QString::fromStdString(texts.poster_footer(product_site_host()));
  const double width = text_advance(footer, footer_font);
  const double shrink = width > content_width ? content_width / width : 1.0;
  painter.save();
  painter.translate(poster_width / 2, y);
  painter.scale(shrink, shrink);
  painter.setFont(footer_font);
  painter.setPen(argb(palette.footer));
  // The box is 1 wider on each side than the measured text, so a small rounding difference doesn't
  // cut a letter.
  painter.drawText(QRectF(-width / 2 - 1, 0, width + 2, 11 * 1.2), Qt::AlignCenter, footer);
  painter.restore();
}

}  // namespace

// Drawing treats each pixel of this image as one module, so the symbol must be neither enlarged
// nor smoothed here.
QImage poster_qr_symbol(const std::string& text) { return utils::qr_symbol(text, utils::QrLevel::Medium); }

void paint_poster(QPainter& painter, const PosterScene& scene) {
  const auto& palette = poster_palette(scene.style);
  const auto& texts = *scene.texts;
  // The outer save and the final restore hand the painter back with the caller's transform, clip
  // and hints as they were.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setClipRect(QRectF(0, 0, poster_width, poster_height));
  draw_background(painter, palette);
  draw_glows(painter, palette);
  draw_header(painter, palette, texts);
  const double scan_top = poster_height - inset_bottom - scan_block_height();
  const double copy_top = inset_top + 40 + 28;
  // The copy starts at 34 + 40 + 28 = 102 and must end at least 14 above the divider.
  const double room = scan_top - 14 - copy_top;
  const auto& copy = poster_copy(scene.style, scene.variant);
  const double needed = copy_block(nullptr, palette, copy, texts);
  // If the copy needs 300 and has 250, it is scaled by about 0.83 in both directions from its
  // top-left corner. Lines were broken at full width, so their breaks stay the same. Shorter copy
  // keeps its size and leaves space below.
  const double shrink = needed > room ? room / needed : 1.0;
  painter.save();
  painter.translate(inset_x, copy_top);
  painter.scale(shrink, shrink);
  copy_block(&painter, palette, copy, texts);
  painter.restore();
  draw_scan_block(painter, palette, texts, scan_top);
  painter.restore();
}

QImage render_poster(const PosterScene& scene, double ratio) {
  // Adding 0.5 before the cast rounds to the nearest pixel instead of cutting off: a ratio of 1.5
  // gives 562.5 and so a width of 563.
  QImage image(static_cast<int>(poster_width * ratio + 0.5), static_cast<int>(poster_height * ratio + 0.5),
               QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it is cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(ratio, ratio);
  paint_poster(painter, scene);
  painter.end();
  return image;
}

// Encodes in memory, so a failure is known before the user is asked where to save. An empty result
// means there is nothing to write, and the caller must check for it.
std::optional<std::vector<std::uint8_t>> poster_png(const PosterScene& scene) {
  const QImage image = render_poster(scene);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace vault_ui::settings
