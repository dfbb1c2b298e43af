// The main window: a plain QMainWindow titled in the user's language.
// Closing it only hides it (the tray and a second start bring it back)
// until the program quits; only then does a close reach it and end the
// event loop.
#pragma once

#include <QLocale>
#include <QMainWindow>
#include <QString>

namespace desktop_host {

// "奥柏伦" when the locale's language is Chinese, otherwise "Orbalen".
QString app_title_for(const QLocale& locale);

class MainWindow : public QMainWindow {
 public:
  MainWindow();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace desktop_host
