/*
 * Turns blocking secret-store calls into tasks by queueing each as a job for one worker thread. A
 * call makes a promise, posts a closure holding it and returns the future at once; the worker
 * opens the store, runs the closures in order and completes each promise with the store's result.
 * The queue and the stop flag are shared under one mutex, and the destructor joins the worker.
 */
#include "app_core/services/session_credential_store.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace app_core::services {

namespace secret_store = platform::credential_store;

struct WorkerCredentialStore::Worker {
  using Job = std::function<void(secret_store::SecretStore&)>;

  explicit Worker(Opener open) : thread([this, open = std::move(open)] { serve(open); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    woken.notify_one();
    thread.join();
  }

  void post(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    woken.notify_one();
  }

  void serve(const Opener& open) {
    // Opened, used and destroyed on this thread alone. The opener must return a store, since jobs
    // get it dereferenced.
    const std::unique_ptr<secret_store::SecretStore> store = open();
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        woken.wait(lock, [this] { return stopping || !jobs.empty(); });
        // Stopping alone doesn't end the loop: it returns only once the queue is empty, so jobs
        // posted before the destructor still run.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Runs with the mutex released, so a store call that blocks doesn't hold up post().
      job(*store);
    }
  }

  std::mutex mutex;
  std::condition_variable woken;
  std::deque<Job> jobs;
  bool stopping = false;
  std::thread thread;  // last: starts once the rest is made
};

namespace {

template <class T>
std::expected<T, ServiceError> as_service_result(secret_store::StoreResult<T> result) {
  // Only the message crosses over; kind and cause keep their defaults, Text and None.
  if (!result) return std::unexpected(ServiceError{std::move(result.error().message)});
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace

WorkerCredentialStore::WorkerCredentialStore(Opener open) : worker_(std::make_unique<Worker>(std::move(open))) {}

WorkerCredentialStore::~WorkerCredentialStore() = default;

Task<std::optional<base::SecretString>> WorkerCredentialStore::read(const std::string& name) {
  async::Promise<std::optional<base::SecretString>, ServiceError> promise;
  // The name is captured by value because the job may run after the caller's string is gone.
  worker_->post([promise, name](secret_store::SecretStore& store) mutable {
    promise.complete(as_service_result(store.read(name)));
  });
  return promise.future();
}

Task<void> WorkerCredentialStore::write(const std::string& name, const base::SecretString& value) {
  async::Promise<void, ServiceError> promise;
  worker_->post([promise, name, value](secret_store::SecretStore& store) mutable {
    promise.complete(as_service_result(store.write(name, value)));
  });
  return promise.future();
}

Task<void> WorkerCredentialStore::remove(const std::string& name) {
  async::Promise<void, ServiceError> promise;
  worker_->post([promise, name](secret_store::SecretStore& store) mutable {
    promise.complete(as_service_result(store.remove(name)));
  });
  return promise.future();
}

std::shared_ptr<CredentialStore> make_session_credential_store() {
  return std::make_shared<WorkerCredentialStore>([] { return secret_store::open_session_store(); });
}

}  // namespace app_core::services
