#include "design_system/widgets/zelvi_menu.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "design_system/animation.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"

namespace design_system {

QRect menu_geometry(const QRect& anchor, const QSize& overlay, const QSize& menu, const Scale& scale) {
  const int gap = scale.px(4);
  const int width = std::min(menu.width(), overlay.width());
  const int height = std::min(menu.height(), overlay.height());
  const int right = anchor.x() + anchor.width();
  const int left = std::clamp(right - width, 0, std::max(0, overlay.width() - width));
  int top = anchor.y() + anchor.height() + gap;
  if (top + height > overlay.height()) {
    const int above = anchor.y() - gap - height;
    top = above >= 0 ? above : std::max(0, overlay.height() - height);
  }
  return {left, top, width, height};
}

bool menu_shows_checks(const ZelviMenuOptions& options) noexcept {
  return options.selected.has_value() || options.checked_values.has_value();
}

bool menu_item_ticked(const ZelviMenuItem& item, const ZelviMenuOptions& options) noexcept {
  return (options.selected && *options.selected == item.value) ||
         (options.checked_values && options.checked_values->contains(item.value));
}

namespace {

constexpr std::chrono::milliseconds menu_opening{100};
constexpr std::chrono::milliseconds menu_closing{80};

TextStyle label_style(const ZelviColorScheme& colors, bool ticked) {
  return {12, ticked ? 600 : 500, -0.1, std::nullopt, colors.text_primary};
}

class MenuPanel : public QWidget {
 public:
  MenuPanel(QWidget* parent, std::vector<ZelviMenuItem> items, ZelviMenuOptions options, const Scale& scale,
            std::function<void(const QString&)> choose)
      : QWidget(parent),
        items_(std::move(items)),
        options_(std::move(options)),
        scale_(scale),
        choose_(std::move(choose)) {
    setMouseTracking(true);
    setObjectName("zelvi_menu");
    resize(natural_size());
  }

  QSize natural_size() const {
    double height = scale_.exact(8);  // 4 above and below the entries
    double width = 0;
    const ZelviColorScheme& colors = zelvi(this);
    for (const ZelviMenuItem& item : items_) {
      height += scale_.exact(menu_entry_height + (item.divider_before ? menu_separator_height : 0));
      const QFontMetricsF metrics(label_style(colors, true).font(scale_));
      width = std::max(width, metrics.horizontalAdvance(item.label) + scale_.exact(content_indent(item) + 10));
    }
    return {static_cast<int>(std::ceil(std::max(width, scale_.exact(options_.min_width)))),
            static_cast<int>(std::ceil(height))};
  }

  // The entry under a point, or -1.
  int entry_at(QPointF point) const {
    double y = scale_.exact(4);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].divider_before) y += scale_.exact(menu_separator_height);
      const double bottom = y + scale_.exact(menu_entry_height);
      if (point.y() >= y && point.y() < bottom) return static_cast<int>(i);
      y = bottom;
    }
    return -1;
  }

  void choose_current() {
    if (hovered_ >= 0) choose_(items_[static_cast<std::size_t>(hovered_)].value);
  }

  void move_hover(int step) {
    if (items_.empty()) return;
    const int count = static_cast<int>(items_.size());
    hovered_ = hovered_ < 0 ? (step > 0 ? 0 : count - 1) : (hovered_ + step + count) % count;
    update();
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    hovered_ = entry_at(event->position());
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = -1;
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    hovered_ = entry_at(event->position());
    choose_current();
  }

  void paintEvent(QPaintEvent*) override {
    const ZelviColorScheme& colors = zelvi(this);
    QPainter painter(this);
    const QRectF box(rect());
    const double radius = scale_.exact(8);
    fill_rounded(painter, box, radius, colors.surface);
    outline_rounded(painter, box, radius, colors.divider, 1);
    double y = scale_.exact(4);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const ZelviMenuItem& item = items_[i];
      if (item.divider_before) {
        const double middle = y + scale_.exact(menu_separator_height) / 2;
        painter.fillRect(QRectF(0, middle - 0.25, box.width(), 0.5), to_qcolor(colors.divider));
        y += scale_.exact(menu_separator_height);
      }
      const QRectF row(0, y, box.width(), scale_.exact(menu_entry_height));
      if (static_cast<int>(i) == hovered_) fill_rounded(painter, row.adjusted(4, 0, -4, 0), 6, colors.hover);
      paint_entry(painter, item, row, colors);
      y = row.bottom();
    }
  }

 private:
  double content_indent(const ZelviMenuItem& item) const {
    double x = 10;
    if (menu_shows_checks(options_)) x += 14 + 6;
    if (item.icon) x += 13 + 8;
    return x;
  }

  void paint_entry(QPainter& painter, const ZelviMenuItem& item, const QRectF& row, const ZelviColorScheme& colors) {
    const bool ticked = menu_item_ticked(item, options_);
    double x = scale_.exact(10);
    const double middle = row.center().y();
    if (menu_shows_checks(options_)) {
      if (ticked) {
        const double side = scale_.exact(12);
        paint_icon(painter, ZelviIcons::check, QRectF(x + scale_.exact(1), middle - side / 2, side, side),
                   to_qcolor(colors.brand));
      }
      x += scale_.exact(14 + 6);
    }
    if (item.icon) {
      const double side = scale_.exact(13);
      paint_icon(painter, *item.icon, QRectF(x, middle - side / 2, side, side), to_qcolor(colors.text_secondary));
      x += scale_.exact(13 + 8);
    }
    const TextStyle style = label_style(colors, ticked);
    painter.setFont(style.font(scale_));
    painter.setPen(to_qcolor(style.color));
    const QRectF text_box(x, row.top(), row.right() - x - scale_.exact(10), row.height());
    painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(item.label, Qt::ElideRight, text_box.width()));
  }

  std::vector<ZelviMenuItem> items_;
  ZelviMenuOptions options_;
  Scale scale_;
  std::function<void(const QString&)> choose_;
  int hovered_ = -1;
};

// Arrow keys and Enter move through the entries; Escape passes to the
// overlay, which dismisses.
class MenuOverlay : public Overlay {
 public:
  MenuOverlay(QWidget& host) : Overlay(host, Qt::transparent) {}
  MenuPanel* panel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (panel != nullptr && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
      panel->move_hover(event->key() == Qt::Key_Down ? 1 : -1);
      return;
    }
    if (panel != nullptr && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      panel->choose_current();
      return;
    }
    Overlay::keyPressEvent(event);
  }
};

}  // namespace

MenuResult show_zelvi_menu(QWidget& anchor, std::vector<ZelviMenuItem> items, ZelviMenuOptions options,
                           const Scale& scale) {
  app_core::async::Promise<std::optional<QString>, std::monostate> promise;
  auto* overlay = new MenuOverlay(anchor);
  overlay->setObjectName("zelvi_menu_overlay");
  QPointer<MenuOverlay> guard(overlay);
  auto finish = [promise, guard](std::optional<QString> value) mutable {
    promise.complete(std::move(value));
    if (!guard || guard->testAttribute(Qt::WA_TransparentForMouseEvents)) return;  // closing already
    guard->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (guard->panel == nullptr) {
      guard->close();
      return;
    }
    play_exit(*guard->panel, menu_closing, Curve::EaseInCubic, [guard] {
      if (guard) guard->close();
    });
  };
  overlay->on_dismiss([finish]() mutable { finish(std::nullopt); });
  auto* panel = new MenuPanel(overlay, std::move(items), std::move(options), scale,
                              [finish](const QString& value) mutable { finish(value); });
  overlay->panel = panel;
  const QRect in_window(anchor.mapTo(anchor.window(), QPoint(0, 0)), anchor.size());
  panel->setGeometry(menu_geometry(in_window, anchor.window()->size(), panel->natural_size(), scale));
  overlay->open();
  play_entrance(*panel, menu_opening, Curve::EaseOutCubic);
  return promise.future();
}

}  // namespace design_system
