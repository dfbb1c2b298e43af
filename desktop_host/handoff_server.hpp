// The running instance's end of the hand-off: a local server on
// "main.sock" that reads one frame per connection, only from our own uid,
// at most 64 KiB, within 3 seconds.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include <QByteArray>
#include <QLocalServer>
#include <QObject>

#include "platform/desktop/handoff_frame.hpp"

class QLocalSocket;

namespace desktop_host {

class HandoffServer : public QObject {
 public:
  using Receiver = std::function<void(const platform::desktop::Handoff&)>;

  HandoffServer(std::filesystem::path socket, Receiver receiver, QObject* parent = nullptr);
  ~HandoffServer() override;

  // Call only while holding the instance lock: a file left by a process
  // that died is ours to remove.
  std::expected<void, std::string> listen();

  static constexpr int read_timeout_ms = 3000;

 private:
  void accept_next();
  void read_from(QLocalSocket* connection);

  std::filesystem::path socket_;
  Receiver receiver_;
  QLocalServer server_;
};

}  // namespace desktop_host
