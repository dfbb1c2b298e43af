#include "desktop_host/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>

namespace desktop_host {

QString app_title_for(const QLocale& locale) {
  return locale.language() == QLocale::Chinese ? QStringLiteral("奥柏伦") : QStringLiteral("Orbalen");
}

MainWindow::MainWindow() {
  setWindowTitle(app_title_for(QLocale::system()));
  setObjectName(QStringLiteral("ORBALEN_MAIN_WINDOW"));
  // Client area 820 x 540 at (10, 10); the first setMode moves it.
  setGeometry(10, 10, 820, 540);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

}  // namespace desktop_host
