// The result of a bridge call, delivered later on the GUI thread.
//
// A Future<T> carries std::expected<T, CallError> once the reply has been
// decoded (T may be void for calls without a result). It is made, completed
// and consumed on one thread, the thread of the BridgeClient that made the
// call, and is not thread-safe. Copies share one state.
//
//   client.call<std::string>(...).then(this, [this](Future<std::string>::Result result) {
//     if (result) show(*result); else report(result.error());
//   });
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QPointer>

#include "apps/orbalen/bridge/call_error.hpp"

namespace apps::orbalen::bridge {

template <class T>
class Promise;

template <class T>
class Future {
 public:
  using Result = std::expected<T, CallError>;

  static Future ready(Result result) {
    Future future;
    future.state_->completed = true;
    future.state_->result.emplace(std::move(result));
    return future;
  }
  static Future failed(CallError error) { return ready(Result(std::unexpect, std::move(error))); }

  bool is_ready() const noexcept { return state_->result.has_value(); }

  // The result once it is there and no continuation has taken it; else nullptr.
  const Result* peek() const noexcept { return state_->result ? &*state_->result : nullptr; }

  // Hands the result to callback(Result) once it is there: at once when it
  // is already, else when the reply arrives. Skipped when `context` (if
  // given) is destroyed first. At most one continuation per future; a
  // second replaces the first.
  template <class Callback>
  void then(QObject* context, Callback&& callback) {
    auto& state = *state_;
    state.context = context;
    state.has_context = context != nullptr;
    state.continuation = std::function<void(Result)>(std::forward<Callback>(callback));
    if (state.result) state.deliver();
  }

 private:
  friend class Promise<T>;

  struct State {
    std::optional<Result> result;
    std::function<void(Result)> continuation;
    QPointer<QObject> context;
    bool has_context = false;
    bool completed = false;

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

// The completing side of a Future. Completing twice is ignored.
template <class T>
class Promise {
 public:
  using Result = typename Future<T>::Result;

  Promise() : state_(std::make_shared<typename Future<T>::State>()) {}

  Future<T> future() const { return Future<T>(state_); }

  void complete(Result result) {
    if (state_->completed) return;
    state_->completed = true;
    state_->result.emplace(std::move(result));
    state_->deliver();
  }

 private:
  std::shared_ptr<typename Future<T>::State> state_;
};

}  // namespace apps::orbalen::bridge
