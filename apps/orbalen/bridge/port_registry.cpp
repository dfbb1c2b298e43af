#include "apps/orbalen/bridge/port_registry.hpp"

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
// Runs the handler and releases the block, or, when Qt drops it because
// the receiver is gone, only releases the block.
class Delivery {
 public:
  Delivery(const SafecoreReplyBlock& block, PortRegistry::Handler handler)
      : state_(new State{block, std::move(handler)}) {}
  // Qt moves the functor into its queued event on the posting thread; the
  // lock makes that hand-over visible to the receiving thread's take().
  Delivery(Delivery&& other) noexcept : state_(nullptr) {
    std::lock_guard lock(delivery_sync());
    state_ = std::exchange(other.state_, nullptr);
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
  Delivery& operator=(Delivery&&) = delete;
  ~Delivery() {
    if (State* state = take()) finish(state, /*run_handler=*/false);
  }

  void operator()() {
    if (State* state = take()) finish(state, /*run_handler=*/true);
  }

 private:
  struct State {
    SafecoreReplyBlock block;
    PortRegistry::Handler handler;
  };

  State* take() {
    std::lock_guard lock(delivery_sync());
    return std::exchange(state_, nullptr);
  }

  static void finish(State* state, bool run_handler) {
    if (run_handler && state->handler) {
      state->handler(std::span<const std::uint8_t>(state->block.data, static_cast<std::size_t>(state->block.length)));
    }
    state->block.release(nullptr, state->block.owner);
    delete state;
  }

  State* state_;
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
  std::lock_guard lock(mutex_);
  std::erase_if(ports_, [&](const auto& entry) { return entry.second.receiver == receiver; });
}

bool PortRegistry::post(std::int64_t port, const SafecoreReplyBlock& block) {
  // The lock is held until the reply is queued, so a receiver whose ports
  // are being closed cannot be destroyed in between.
  std::lock_guard lock(mutex_);
  auto found = ports_.find(port);
  if (found == ports_.end()) return false;
  Port target = std::move(found->second);
  ports_.erase(found);
  // From here the block is ours: if Qt does not run the delivery it destroys
  // it, which releases the block, so the post counts as accepted either way.
  QMetaObject::invokeMethod(target.receiver, Delivery(block, std::move(target.handler)), Qt::QueuedConnection);
  return true;
}

std::size_t PortRegistry::open_count() const {
  std::lock_guard lock(mutex_);
  return ports_.size();
}

}  // namespace apps::orbalen::bridge
