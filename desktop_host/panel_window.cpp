#include "desktop_host/panel_window.hpp"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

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
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PanelWindow::focus_moved);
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

QSize PanelWindow::wanted_size() const {
  const QLayoutItem* item = layout()->count() > 0 ? layout()->itemAt(0) : nullptr;
  const QWidget* root = item != nullptr ? item->widget() : nullptr;
  // A larger zoom asks for more room; the panel is never smaller than at zoom 1.
  const QSize asked = root != nullptr ? root->sizeHint() : QSize();
  return asked.isValid() ? asked.expandedTo(panel_size) : panel_size;
}

void PanelWindow::show_at(const QRect& rect, std::uint32_t user_time) {
  setGeometry(rect);
  platform::desktop::x11::set_user_time(std::uint32_t(winId()), user_time);
  show();
  since_shown_.start();
  took_focus_back_ = false;
  raise();
  activateWindow();
}

void PanelWindow::hide() {
  held_focus_ = false;
  QWidget::hide();
}

// Only a panel that really held the focus loses it: Qt's deactivation
// events also reach a parentless tool window while the focus merely passes
// through "none" on its way in. And a loaded window manager can still hand
// the focus to our main window just after the panel took it; nobody has
// clicked elsewhere that fast, so the panel takes it back once instead of
// vanishing the moment it opened. A window kept above the others took the
// focus on purpose (a card a local client waits on): it keeps it.
void PanelWindow::focus_moved(QWindow* now) {
  QWindow* own = windowHandle();
  if (own == nullptr || !isVisible()) return;
  if (now == own || (now != nullptr && now->transientParent() == own)) {
    held_focus_ = true;
    return;
  }
  if (!std::exchange(held_focus_, false)) return;
  const bool asked_for = now != nullptr && now->flags().testFlag(Qt::WindowStaysOnTopHint);
  if (!asked_for && !took_focus_back_ && since_shown_.isValid() && since_shown_.elapsed() < focus_settle_ms) {
    took_focus_back_ = true;
    activateWindow();
    return;
  }
  controller_.deactivated();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
  // Closing never destroys the panel: it hides with the usual steps.
  event->ignore();
  controller_.hide();
}

}  // namespace desktop_host
