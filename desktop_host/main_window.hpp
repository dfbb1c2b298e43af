// The main window: a plain QMainWindow titled in the user's language.
// Closing it only hides it (the tray and a second start bring it back)
// until the program quits; only then does a close reach it and end the
// event loop.
#pragma once

#include <QLocale>
#include <QMainWindow>
#include <QString>

namespace desktop_host {

// The program's name in the locale's language: the Chinese name for
// Chinese, otherwise the English one.
QString app_title_for(const QLocale& locale);

class MainWindow : public QMainWindow {
 public:
  MainWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace desktop_host
