// The result of an asynchronous operation, delivered later on the GUI thread.
//
// A Future<T, E> carries std::expected<T, E> once its Promise completes
// (T may be void). The promise may be completed from any thread; the result
// is always handed on on the GUI thread (see gui_thread.hpp), where futures
// are consumed. Copies share one state.
//
//   api.vault_item_count(id)
//       .then(this, [](auto result) { return result ? *result * 2 : 0u; })
//       .then(this, [this](auto doubled) { show(*doubled); });
//
// then(context, callback) skips the callback when `context` (if given) is
// destroyed first, the "view still shown" guard; the futures chained behind
// a skipped callback never complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app_core/async/gui_thread.hpp"

namespace app_core::async {

// Told of each failure that no continuation ever took (the future was
// dropped without then()): the start-up installs the uncaught-error hook.
using UnobservedFailureHandler = void (*)(const std::string& error);
inline std::atomic<UnobservedFailureHandler> unobserved_failure_handler{nullptr};

template <class E>
std::string describe_failure(const E& error) {
  if constexpr (requires { std::string(error.message()); }) {
    return std::string(error.message());
  } else if constexpr (requires { std::string(error.message); }) {
    return std::string(error.message);
  } else {
    return "a failure";
  }
}

template <class T, class E>
class Promise;
template <class T, class E>
class Future;

namespace detail {

template <class R, class E>
struct Chained {
  using type = Future<R, E>;
};
template <class E>
struct Chained<void, E> {
  using type = Future<void, E>;
};
template <class U, class E>
struct Chained<Future<U, E>, E> {
  using type = Future<U, E>;
};
template <class U, class E>
struct Chained<std::expected<U, E>, E> {
  using type = Future<U, E>;
};

template <class R>
inline constexpr bool is_future = false;
template <class U, class E>
inline constexpr bool is_future<Future<U, E>> = true;
template <class R>
inline constexpr bool is_expected = false;
template <class U, class E>
inline constexpr bool is_expected<std::expected<U, E>> = true;

}  // namespace detail

template <class T, class E>
class Future {
 public:
  using Value = T;
  using Error = E;
  using Result = std::expected<T, E>;

  static Future ready(Result result) {
    Future future;
    future.state_->completed = true;
    future.state_->result.emplace(std::move(result));
    return future;
  }
  static Future failed(E error) { return ready(Result(std::unexpect, std::move(error))); }

  bool is_ready() const noexcept { return state_->result.has_value(); }

  // The result once it is there and no continuation has taken it; else nullptr.
  const Result* peek() const noexcept { return state_->result ? &*state_->result : nullptr; }

  // Hands the result to callback(Result) once it is there: at once when it
  // is already, else when the promise completes. Returns a future of what
  // the callback returns: nothing (void), a value U, a std::expected<U, E>
  // or a Future<U, E> (which is waited for). At most one continuation per
  // future; a second replaces the first. Call on the GUI thread.
  template <class Callback>
  auto then(QObject* context, Callback&& callback) ->
      typename detail::Chained<std::invoke_result_t<Callback&, Result>, E>::type {
    using Returned = std::invoke_result_t<Callback&, Result>;
    using Next = typename detail::Chained<Returned, E>::type;
    Promise<typename Next::Value, E> next;
    auto& state = *state_;
    state.observed = true;
    state.context = context;
    state.has_context = context != nullptr;
// GCC 12 false positive: it takes the moved std::expected's value as unset, yet has_value() guards every read.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    state.continuation = [callback = std::forward<Callback>(callback), next](Result result) mutable {
      if constexpr (std::is_void_v<Returned>) {
        callback(std::move(result));
        next.complete({});
      } else if constexpr (detail::is_future<Returned>) {
        callback(std::move(result)).then(nullptr, [next](typename Next::Result inner) mutable {
          next.complete(std::move(inner));
        });
      } else {
        next.complete(typename Next::Result(callback(std::move(result))));
      }
    };
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (state.result) state.deliver();
    return next.future();
  }

 private:
  friend class Promise<T, E>;

  struct State {
    std::optional<Result> result;
    std::function<void(Result)> continuation;
    QPointer<QObject> context;
    bool has_context = false;
    bool observed = false;
    std::atomic<bool> completed = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (observed || !result || result->has_value()) return;
      if (auto handler = unobserved_failure_handler.load()) handler(describe_failure(result->error()));
    }

    void deliver() {
      if (!continuation) return;
      auto callback = std::move(continuation);
      continuation = nullptr;
      if (has_context && context.isNull()) return;
      Result taken = std::move(*result);
      result.reset();
      callback(std::move(taken));
    }
  };

  Future() : state_(std::make_shared<State>()) {}
  explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

// The completing side of a Future. Completing twice is ignored. complete()
// may be called from any thread; the result reaches the future on the GUI
// thread.
template <class T, class E>
class Promise {
 public:
  using Result = typename Future<T, E>::Result;

  Promise() : state_(std::make_shared<typename Future<T, E>::State>()) {}

  Future<T, E> future() const { return Future<T, E>(state_); }

  void complete(Result result) {
    if (state_->completed.exchange(true)) return;
    if (on_gui_thread()) {
      settle(*state_, std::move(result));
      return;
    }
    auto boxed = std::make_shared<Result>(std::move(result));
    run_on_gui_thread([state = state_, boxed] { settle(*state, std::move(*boxed)); });
  }

 private:
  static void settle(typename Future<T, E>::State& state, Result result) {
    state.result.emplace(std::move(result));
    state.deliver();
  }

  std::shared_ptr<typename Future<T, E>::State> state_;
};

template <class T, class E>
Future<T, E> ready_future(T value) {
  return Future<T, E>::ready(std::move(value));
}
template <class E>
Future<void, E> ready_future() {
  return Future<void, E>::ready({});
}
template <class T, class E>
Future<T, E> failed_future(E error) {
  return Future<T, E>::failed(std::move(error));
}

// Completes with every value in the order of `futures` once all have
// succeeded, or fails with the first error to arrive. Empty: ready at once.
template <class T, class E>
Future<std::vector<T>, E> all(std::vector<Future<T, E>> futures) {
  struct Gathering {
    std::vector<std::optional<T>> values;
    std::size_t remaining = 0;
    Promise<std::vector<T>, E> promise;
  };
  auto gathering = std::make_shared<Gathering>();
  gathering->values.resize(futures.size());
  gathering->remaining = futures.size();
  if (futures.empty()) return Future<std::vector<T>, E>::ready(std::vector<T>{});
  for (std::size_t index = 0; index < futures.size(); ++index) {
    futures[index].then(nullptr, [gathering, index](std::expected<T, E> result) {
      if (!result) return gathering->promise.complete(std::unexpected(std::move(result.error())));
      gathering->values[index].emplace(std::move(*result));
      if (--gathering->remaining > 0) return;
      std::vector<T> values;
      values.reserve(gathering->values.size());
      for (auto& value : gathering->values) values.push_back(std::move(*value));
      gathering->promise.complete(std::move(values));
    });
  }
  return gathering->promise.future();
}

template <class E>
Future<void, E> all(std::vector<Future<void, E>> futures) {
  struct Gathering {
    std::size_t remaining = 0;
    Promise<void, E> promise;
  };
  auto gathering = std::make_shared<Gathering>();
  gathering->remaining = futures.size();
  if (futures.empty()) return Future<void, E>::ready({});
  for (auto& future : futures) {
    future.then(nullptr, [gathering](std::expected<void, E> result) {
      if (!result) return gathering->promise.complete(std::unexpected(std::move(result.error())));
      if (--gathering->remaining == 0) gathering->promise.complete({});
    });
  }
  return gathering->promise.future();
}

}  // namespace app_core::async
