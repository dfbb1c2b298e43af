// One-shot reply ports: where the core's workers post replies, and how each
// reaches the thread of the object that waits for it.
//
// A port is opened for one call with a receiver (a QObject on the waiting
// thread) and a handler. The first reply posted to it closes it. The handler
// reads the reply on the posting thread, so that decoding a long reply (a
// listing of every item) holds up no window, and gives back the delivery,
// which runs on the receiver's thread through a queued call. The reply block
// is released (wiped and freed by the core) as soon as the handler returns.
// A delivery whose receiver is destroyed, or whose port is closed while the
// reply is read, is dropped without running. A post to a port that is not
// open is refused, and the core then releases the block.
//
// The core's post hook is a plain function pointer without context, so the
// ports of all UI engines live in one registry per process, process().
// Every member is thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <unordered_map>

#include <QObject>

#include "safecore/bridge/entries.h"

namespace apps::orbalen::bridge {

class PortRegistry {
 public:
  // Runs on the receiver's thread.
  using Delivery = std::function<void()>;
  // Runs on the posting thread with the bytes of the reply message, valid
  // until it returns, and touches nothing of the receiver's.
  using Handler = std::function<Delivery(std::span<const std::uint8_t> reply)>;

  PortRegistry() = default;
  PortRegistry(const PortRegistry&) = delete;
  PortRegistry& operator=(const PortRegistry&) = delete;

  // The registry behind post_to_process. Made at first use and never destroyed.
  static PortRegistry& process();
  // The post function to register with the core (SafecorePostFn).
  static bool post_to_process(std::int64_t port, SafecoreReplyBlock* block);

  // Opens a port; identifiers are positive and never reused.
  std::int64_t open(QObject* receiver, Handler handler);
  // Closes one port without a reply (a call that could not be sent).
  void close(std::int64_t port);
  // Closes every port of the receiver, and waits for the replies already
  // being queued to it; do this before destroying it.
  void close_all(const QObject* receiver);
  // Takes the block when the port is open (true), else refuses it (false)
  // and leaves it to the caller.
  bool post(std::int64_t port, const SafecoreReplyBlock& block);

  std::size_t open_count() const;

 private:
  struct Port {
    QObject* receiver;
    Handler handler;  // empty once a reply is being read
  };

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::unordered_map<std::int64_t, Port> ports_;
  // Replies taken from their ports and being queued to each receiver.
  std::unordered_map<const QObject*, std::size_t> queuing_;
  std::int64_t next_port_ = 1;
};

}  // namespace apps::orbalen::bridge
