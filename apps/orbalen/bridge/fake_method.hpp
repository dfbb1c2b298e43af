// One method of the generated FakeZelviBridgeApi (test builds only): it
// records the arguments of every call and answers from the handler the test
// set, or fails with the "not scripted" error when none is set, so services
// are tested without a core.
//
//   FakeZelviBridgeApi api;
//   api.script.vault_item_count.returns(3);
//   service.refresh();                       // calls api.vault_item_count("v1")
//   EXPECT_EQ(std::get<0>(api.script.vault_item_count.calls().at(0)), "v1");
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "apps/orbalen/bridge/call_error.hpp"
#include "apps/orbalen/bridge/future.hpp"

namespace apps::orbalen::bridge {

// What an unscripted method of the fake answers.
inline CallError not_scripted(std::string_view method) {
  return CallError::make(CallErrorKind::State, "not scripted: " + std::string(method));
}

template <class R, class... Args>
class FakeMethod {
 public:
  using Handler = std::function<Future<R>(const Args&...)>;
  using Call = std::tuple<Args...>;

  explicit FakeMethod(std::string_view name) : name_(name) {}

  // Every later call answers with handler(arguments...).
  void answer(Handler handler) { handler_ = std::move(handler); }
  // Every later call succeeds with `value` (nothing, for a method without a result).
  template <class... Value>
  void returns(Value... value) {
    answer([value...](const Args&...) {
      if constexpr (std::is_void_v<R>) {
        return Future<R>::ready({});
      } else {
        return Future<R>::ready(value...);
      }
    });
  }
  // Every later call fails with `error`.
  void fails(CallError error) {
    answer([error](const Args&...) { return Future<R>::failed(error); });
  }

  // The arguments of each call so far, oldest first.
  const std::vector<Call>& calls() const noexcept { return calls_; }
  const std::string& name() const noexcept { return name_; }

  Future<R> operator()(const Args&... args) {
    calls_.emplace_back(args...);
    if (!handler_) return Future<R>::failed(not_scripted(name_));
    return handler_(args...);
  }

 private:
  std::string name_;
  Handler handler_;
  std::vector<Call> calls_;
};

}  // namespace apps::orbalen::bridge
