// The first thing the main window shows: whether the core answers (ping,
// its version, whether a vault exists). It then tells the desktop program
// that links may come (the deep-link ready call) and asks for the sign-in
// size.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace apps::orbalen {

class StartView : public QWidget {
 public:
  explicit StartView(platform::desktop::ChannelHub& hub, QWidget* parent = nullptr);

  // Binds the core and starts the three calls; the ready call and the mode
  // follow, whatever the core answered.
  void start();

  QString status_text() const { return status_->text(); }
  QString last_link() const { return last_link_; }

 private:
  void ask_core();
  void attach_deep_links(int attempts_left);
  void show_line(int row, const QString& text);

  platform::desktop::ChannelHub& hub_;
  bridge::BridgeClient bridge_;
  QLabel* title_ = nullptr;
  QLabel* status_ = nullptr;
  QStringList lines_{QString(), QString(), QString(), QString()};
  QString last_link_;
};

}  // namespace apps::orbalen
