#include "safecore/oauth/callback_listener.hpp"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "safecore/lock/mutex.hpp"

namespace safecore::oauth {

struct CallbackListener::Impl {
  httplib::Server server;
  Handler handler;
  std::atomic<bool> answered{false};
  lock::Mutex mutex;
  std::condition_variable closing_changed;
  bool closing GUARDED_BY(mutex) = false;
  std::thread serving;
  std::thread watching;
  std::atomic<bool> stopped{false};

  // httplib's stop may be called once only while the server runs.
  void stop_once() {
    if (!stopped.exchange(true)) server.stop();
  }

  void close_and_join() {
    {
      const lock::MutexLock lock(mutex);
      closing = true;
    }
    closing_changed.notify_all();
    if (watching.joinable()) watching.join();
    stop_once();
    if (serving.joinable()) serving.join();
  }
};

CallbackListener::CallbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CallbackListener::~CallbackListener() { impl_->close_and_join(); }

std::expected<std::unique_ptr<CallbackListener>, std::string> CallbackListener::open(
    std::uint16_t port, Handler handler, std::chrono::milliseconds lifetime) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  Impl* state = impl.get();
  // Requests are few and the page small: one worker is enough.
  state->server.new_task_queue = [] { return new httplib::ThreadPool(1); };
  state->server.set_keep_alive_max_count(1);
  state->server.set_read_timeout(5, 0);
  state->server.set_pre_routing_handler([state](const httplib::Request& request, httplib::Response& response) {
    if (state->answered.exchange(true)) {
      response.status = 503;
      response.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string line = request.method + " " + request.target + " " + request.version;
    CallbackAnswer answer = state->handler(line);
    response.status = answer.status;
    response.set_header("Connection", "close");
    response.set_content(std::move(answer.html), "text/html; charset=utf-8");
    // The one callback is served: the port is given back as soon as the
    // page has gone out.
    state->stop_once();
    return httplib::Server::HandlerResponse::Handled;
  });
  errno = 0;
  if (!state->server.bind_to_port("127.0.0.1", port)) {
    const int error = errno;
    return std::unexpected("listener bind: " +
                           (error != 0 ? std::system_category().message(error) : std::string("address not available")));
  }
  try {
    state->serving = std::thread([state] { state->server.listen_after_bind(); });
    // A stop that comes before the server runs would be lost.
    for (int waited = 0; !state->server.is_running() && waited < 2000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state->watching = std::thread([state, lifetime] {
      lock::MutexLock lock(state->mutex);
      if (!state->closing_changed.wait_for(lock.native(), lifetime,
                                           [state]() REQUIRES(state->mutex) { return state->closing; }))
        state->stop_once();
    });
  } catch (const std::system_error& error) {
    state->stop_once();
    if (state->serving.joinable()) state->serving.join();
    return std::unexpected(std::string("listener config: ") + error.what());
  }
  return std::unique_ptr<CallbackListener>(new CallbackListener(std::move(impl)));
}

}  // namespace safecore::oauth
