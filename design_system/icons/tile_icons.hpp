// The leading tiles of vault items: the category tile (a tinted square
// with the kind's glyph), the site tile (the site icon, else a letter
// tile) and a plain named-glyph view.
#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include "design_system/icons/site_icon_rules.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"

namespace design_system {

// Site icons are outside input: decoding refuses images above this many
// pixels on a side and caps Qt's allocation.
inline constexpr int site_icon_max_side = 1024;
inline constexpr int site_icon_allocation_limit_mb = 16;

// The image, or nothing when the bytes do not decode within the limits.
std::optional<QImage> decode_site_icon(const QByteArray& bytes);

class ZelviIcon : public QWidget {
 public:
  ZelviIcon(ZelviIcons icon, double size, std::optional<QColor> color = std::nullopt, const Scale& scale = Scale(),
            QWidget* parent = nullptr);
  // The colour it paints in: its own, else the theme's icon colour.
  QColor color() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ZelviIcons icon_;
  std::optional<QColor> color_;
  Scale scale_;
};

class CategoryIcon : public QWidget {
 public:
  CategoryIcon(QString kind, double size, double radius, const Scale& scale = Scale(), QWidget* parent = nullptr);
  TileColors colors() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString kind_;
  double size_;
  double radius_;
  Scale scale_;
};

class BrandFavicon : public QWidget {
 public:
  BrandFavicon(std::optional<QString> host, QString title, QByteArray bytes, double size, double radius,
               const Scale& scale = Scale(), QWidget* parent = nullptr);
  // What it shows: the letter tile when there is no usable image.
  IconFraming framing() const noexcept { return image_ ? layout_.framing : IconFraming::letter_tile; }
  QString letter() const;
  // The site's image once it is known (fetched after the tile was shown).
  void set_bytes(const QByteArray& bytes);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paint_letter(QPainter& painter, const QRectF& box) const;

  std::optional<QString> host_;
  QString title_;
  double size_;
  double radius_;
  Scale scale_;
  IconLayout layout_;
  std::optional<QImage> image_;
};

}  // namespace design_system
