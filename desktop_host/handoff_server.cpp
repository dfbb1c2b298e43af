/*
 * Collects the bytes of each connection until the decoder accepts or rejects them, then cuts the
 * connection and passes a good message to the receiver. The partial bytes are kept as a property
 * on the socket itself, so parallel connections do not mix and the buffer goes with its socket.
 */
#include "desktop_host/handoff_server.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <span>
#include <system_error>

#include "base/log.hpp"
#include "platform/unix_socket.hpp"

namespace desktop_host {

namespace {

const char* const buffer_property = "handoff_bytes";

// A peer whose credentials cannot be read is refused as well.
bool from_our_user(QLocalSocket& connection) {
  const auto peer = platform::unix_socket::peer_credentials(static_cast<int>(connection.socketDescriptor()));
  return peer && peer->uid == ::geteuid();
}

}  // namespace

HandoffServer::HandoffServer(std::filesystem::path socket, Receiver receiver, QObject* parent)
    : QObject(parent), socket_(std::move(socket)), receiver_(std::move(receiver)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept_next(); });
}

HandoffServer::~HandoffServer() {
  // A server that is not listening leaves the path alone, since the file there may not be its own.
  if (!server_.isListening()) return;
  server_.close();
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
}

std::expected<void, std::string> HandoffServer::listen() {
  std::error_code error;
  // Binding fails on an existing path. Removing a missing file is not an error, so a first start
  // passes.
  std::filesystem::remove(socket_, error);
  if (error) return std::unexpected("remove " + socket_.string() + ": " + error.message());
  if (!server_.listen(QString::fromStdString(socket_.string()))) {
    return std::unexpected("listen on " + socket_.string() + ": " + server_.errorString().toStdString());
  }
  ::chmod(socket_.c_str(), 0600);
  return {};
}

void HandoffServer::accept_next() {
  while (QLocalSocket* connection = server_.nextPendingConnection()) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (!from_our_user(*connection)) {
      base::log_line("[Orbalen] refused a hand-off from another user");
      connection->abort();
      connection->deleteLater();
      continue;
    }
    // Runs from the accept and is not renewed by new data, so a slow sender cannot stretch it.
    // With the connection as context, the timer is dropped if the socket goes first.
    QTimer::singleShot(read_timeout_ms, connection, [connection] { connection->abort(); });
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { read_from(connection); });
    // Bytes that came before the connect above may give no further signal.
    if (connection->bytesAvailable() > 0) read_from(connection);
  }
}

void HandoffServer::read_from(QLocalSocket* connection) {
  QByteArray bytes = connection->property(buffer_property).toByteArray();
  // Reads at most one byte past the limit in total, enough for an oversized frame to show while
  // the buffer stays bounded.
  bytes += connection->read(qint64(platform::desktop::handoff_frame_limit) + 1 - bytes.size());
  connection->setProperty(buffer_property, bytes);
  const auto decoded = platform::desktop::decode_handoff(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
  if (!decoded && decoded.error() == platform::desktop::FrameFault::incomplete) return;
  // Stops further reads from reaching this object, so a connection delivers at most once. The
  // deleteLater connection has the socket as its receiver and stays, so the abort still frees it.
  connection->disconnect(this);
  connection->abort();
  if (!decoded) {
    base::log_line("[Orbalen] dropped a malformed hand-off");
    return;
  }
  receiver_(*decoded);
}

}  // namespace desktop_host
