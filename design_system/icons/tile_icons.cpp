#include "design_system/icons/tile_icons.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

std::optional<QImage> decode_site_icon(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(site_icon_allocation_limit_mb);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > site_icon_max_side || size.height() > site_icon_max_side) return std::nullopt;
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

ZelviIcon::ZelviIcon(ZelviIcons icon, double size, std::optional<QColor> color, const Scale& scale, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color), scale_(scale) {
  setFixedSize(scale_.size(size, size));
}

QColor ZelviIcon::color() const { return color_.value_or(ambient_icon_color(this)); }

void ZelviIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_icon(painter, icon_, rect(), color());
}

CategoryIcon::CategoryIcon(QString kind, double size, double radius, const Scale& scale, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), size_(size), radius_(radius), scale_(scale) {
  setFixedSize(scale_.size(size, size));
}

TileColors CategoryIcon::colors() const {
  const QByteArray key = kind_.toUtf8();
  return category_colors(resolve_category(std::string_view(key.data(), static_cast<std::size_t>(key.size()))),
                         zelvi(this), brightness_of(this));
}

void CategoryIcon::paintEvent(QPaintEvent*) {
  const QByteArray key = kind_.toUtf8();
  const CategoryTint& tint = resolve_category(std::string_view(key.data(), static_cast<std::size_t>(key.size())));
  const TileColors tile = colors();
  QPainter painter(this);
  fill_rounded(painter, rect(), scale_.exact(radius_), tile.tile);
  const double glyph = width() * 0.55;
  paint_icon(painter, tint.icon, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
             to_qcolor(tile.glyph));
}

BrandFavicon::BrandFavicon(std::optional<QString> host, QString title, QByteArray bytes, double size, double radius,
                           const Scale& scale, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), title_(std::move(title)), size_(size), radius_(radius), scale_(scale) {
  setFixedSize(scale_.size(size, size));
  set_bytes(bytes);
}

void BrandFavicon::set_bytes(const QByteArray& bytes) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  layout_ = icon_layout(std::span(raw, static_cast<std::size_t>(bytes.size())), size_, 2.0);
  image_.reset();
  if (layout_.framing != IconFraming::letter_tile) image_ = decode_site_icon(bytes);
  update();
}

QString BrandFavicon::letter() const { return tile_letter(host_, title_); }

void BrandFavicon::paint_letter(QPainter& painter, const QRectF& box) const {
  const LetterGradient colors = letter_palette(letter_palette_index(letter_seed(host_, title_)));
  const double radius = scale_.exact(radius_);
  fill_rounded(painter, box.translated(0, -1), radius, 0x1A000000);
  fill_rounded_gradient(painter, box, radius, colors.from, colors.to);
  painter.setFont(TextStyle{0.42 * size_, 600, -0.5, std::nullopt, 0}.font(scale_));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, letter());
}

void BrandFavicon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  const double radius = scale_.exact(radius_);
  if (!image_) {
    paint_letter(painter, box);
    return;
  }
  if (layout_.framing == IconFraming::full_bleed) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    const QSizeF cover = QSizeF(image_->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center().x() - cover.width() / 2, box.center().y() - cover.height() / 2, cover.width(),
                             cover.height()),
                      *image_);
    return;
  }
  fill_rounded(painter, box, radius, 0xFFFFFFFF);
  outline_rounded(painter, box, radius, 0x1F000000, 0.5);
  const double inner = scale_.exact(layout_.inner_side);
  const QSizeF fit = QSizeF(image_->size()).scaled(QSizeF(inner, inner), Qt::KeepAspectRatio);
  painter.drawImage(
      QRectF(box.center().x() - fit.width() / 2, box.center().y() - fit.height() / 2, fit.width(), fit.height()),
      *image_);
}

}  // namespace design_system
