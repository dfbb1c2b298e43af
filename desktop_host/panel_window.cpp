#include "desktop_host/panel_window.hpp"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop_host/panel_placement.hpp"
#include "platform/desktop/x11_connection.hpp"

namespace desktop_host {

PanelWindow::PanelWindow(PanelController& controller) : controller_(controller) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QStringLiteral("Quick Access"));
  setObjectName(QStringLiteral("ORBALEN_QA_PANEL"));
  // Without a compositor a translucent window shows garbage behind it.
  const bool composited = platform::desktop::x11::connection() == nullptr || platform::desktop::x11::compositing();
  setAttribute(Qt::WA_TranslucentBackground, composited);
  resize(panel_size);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

std::unique_ptr<PanelSurface> PanelWindow::create(platform::desktop::ChannelHub& hub, PanelController& controller,
                                                  platform::desktop::PanelEngineEntry entry) {
  if (entry == nullptr) return nullptr;
  auto window = std::make_unique<PanelWindow>(controller);
  QWidget* root = entry(hub, *window);
  if (root == nullptr) return nullptr;
  window->layout()->addWidget(root);
  return window;
}

QRect PanelWindow::available_area() const {
  QList<ScreenArea> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    screens.push_back({primary->geometry(), primary->availableGeometry()});
  }
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen())
      screens.push_back({screen->geometry(), screen->availableGeometry()});
  }
  return area_under_cursor(screens, QCursor::pos());
}

void PanelWindow::show_at(const QRect& rect, std::uint32_t user_time) {
  setGeometry(rect);
  platform::desktop::x11::set_user_time(std::uint32_t(winId()), user_time);
  show();
  raise();
  activateWindow();
}

bool PanelWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) controller_.deactivated();
  return QWidget::event(event);
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  // Closing never destroys the panel: it hides with the usual steps.
  event->ignore();
  controller_.hide();
}

}  // namespace desktop_host
