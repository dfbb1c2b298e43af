#include "desktop_host/window_image.hpp"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace desktop_host {

namespace {

qint64 area(QSize size) { return qint64(size.width()) * size.height(); }

}  // namespace

void reserve_window_image(QWidget& window, QSize size) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  QBackingStore* store = window.backingStore();
  const QWindow* surface = window.windowHandle();
  if (store == nullptr || surface == nullptr || surface->handle() == nullptr) return;
  if (area(size) <= area(store->size()) || area(size) >= 2 * area(window.size())) return;
  store->resize(size);
  // Painted once, so that its pages are in memory before the frame that needs them.
  const QRect whole(QPoint(), size);
  store->beginPaint(QRegion(whole));
  if (QPaintDevice* device = store->paintDevice()) {
    QPainter painter(device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(whole, Qt::transparent);
  }
  store->endPaint();
  // The next paint sizes the store back to the window and paints it whole.
  window.update();
}

}  // namespace desktop_host
