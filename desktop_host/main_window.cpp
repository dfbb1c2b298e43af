#include "desktop_host/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLocale>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace desktop_host {

QString app_title_for(const QLocale& locale) {
  return QString::fromUtf8(
      app_core::l10n::AppLocalizations::of_chinese(locale.language() == QLocale::Chinese).app_window_title());
}

MainWindow::MainWindow() {
  setWindowTitle(app_title_for(QLocale::system()));
  setObjectName(QStringLiteral("ORBALEN_MAIN_WINDOW"));
  // Client area 820 x 540 at (10, 10); the first setMode moves it.
  setGeometry(10, 10, 820, 540);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // The window agreed to close (its editor asked first): no other window,
  // such as the panel that only hides, holds the quit up.
  QCoreApplication::exit(0);
}

}  // namespace desktop_host
