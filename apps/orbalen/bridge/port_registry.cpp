#include "apps/orbalen/bridge/port_registry.hpp"

#include <memory>
#include <utility>

namespace apps::orbalen::bridge {

namespace {

// Guards the hand-over of a reply from a worker to the receiving thread, so
// that it is ordered by a lock the thread sanitizer can see (Qt's event
// queue locking is invisible to it). Held only for moments, never while a
// handler runs and never around a call into Qt.
std::mutex& delivery_sync() {
  static std::mutex sync;
  return sync;
}

// One reply on its way to the receiver's thread: the functor Qt queues.
// Runs the delivery, or, when Qt drops it because the receiver is gone,
// only destroys it.
class QueuedDelivery {
 public:
  explicit QueuedDelivery(PortRegistry::Delivery delivery)
      : delivery_(new PortRegistry::Delivery(std::move(delivery))) {}
  // Qt moves the functor into its queued event on the posting thread; the
  // lock makes that hand-over visible to the receiving thread's take().
  QueuedDelivery(QueuedDelivery&& other) noexcept : delivery_(nullptr) {
    std::lock_guard lock(delivery_sync());
    delivery_ = std::exchange(other.delivery_, nullptr);
  }
  QueuedDelivery(const QueuedDelivery&) = delete;
  QueuedDelivery& operator=(const QueuedDelivery&) = delete;
  QueuedDelivery& operator=(QueuedDelivery&&) = delete;
  ~QueuedDelivery() { delete take(); }

  void operator()() {
    std::unique_ptr<PortRegistry::Delivery> delivery(take());
    if (delivery && *delivery) (*delivery)();
  }

 private:
  PortRegistry::Delivery* take() {
    std::lock_guard lock(delivery_sync());
    return std::exchange(delivery_, nullptr);
  }

  PortRegistry::Delivery* delivery_;
};

}  // namespace

PortRegistry& PortRegistry::process() {
  // Never destroyed: a worker may post while the process exits.
  static PortRegistry* const registry = new PortRegistry();
  return *registry;
}

bool PortRegistry::post_to_process(std::int64_t port, SafecoreReplyBlock* block) {
  return block != nullptr && process().post(port, *block);
}

std::int64_t PortRegistry::open(QObject* receiver, Handler handler) {
  std::lock_guard lock(mutex_);
  const std::int64_t port = next_port_++;
  ports_.emplace(port, Port{receiver, std::move(handler)});
  return port;
}

void PortRegistry::close(std::int64_t port) {
  std::lock_guard lock(mutex_);
  ports_.erase(port);
}

void PortRegistry::close_all(const QObject* receiver) {
  std::unique_lock lock(mutex_);
  std::erase_if(ports_, [&](const auto& entry) { return entry.second.receiver == receiver; });
  // A reply taken before may still be on its way into the receiver's queue.
  queued_.wait(lock, [&] { return !queuing_.contains(receiver); });
}

bool PortRegistry::post(std::int64_t port, const SafecoreReplyBlock& block) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = ports_.find(port);
    if (found == ports_.end() || !found->second.handler) return false;
    handler = std::exchange(found->second.handler, nullptr);
  }
  // From here the block is ours. It is read without the lock: a long reply
  // must hold up neither the other posts nor the opening of ports.
  Delivery delivery = handler(std::span<const std::uint8_t>(block.data, static_cast<std::size_t>(block.length)));
  handler = nullptr;
  block.release(nullptr, block.owner);
  // A port closed while its reply was read has no one waiting: the
  // delivery is dropped (after the lock, since it may hold anything).
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = ports_.find(port);
    if (found == ports_.end()) return true;
    receiver = found->second.receiver;
    ports_.erase(found);
    ++queuing_[receiver];
  }
  // Queued without the lock, which every call's port takes on the window's
  // thread: queuing allocates and takes the receiving thread's event lock,
  // and a worker that lost its core in there held the window's next call
  // for the scheduler's turn. The receiver outlives it, as its close_all
  // waits for the queuing under way.
  QMetaObject::invokeMethod(receiver, QueuedDelivery(std::move(delivery)), Qt::QueuedConnection);
  {
    std::lock_guard lock(mutex_);
    if (auto left = queuing_.find(receiver); left != queuing_.end() && --left->second == 0) queuing_.erase(left);
  }
  queued_.notify_all();
  return true;
}

std::size_t PortRegistry::open_count() const {
  std::lock_guard lock(mutex_);
  return ports_.size();
}

}  // namespace apps::orbalen::bridge
