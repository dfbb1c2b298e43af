/*
 * Pins down how Promise and Future hand over a result, which is either a value or a CallError. The
 * continuation runs inside then() when the result is already there and inside complete() when it
 * comes later; no event loop is run, so a queued call would fail these tests. Copies of a promise
 * share one state, and the first completion wins.
 */
#include "apps/orbalen/bridge/future.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen::bridge {
namespace future_test {

TEST(Future, AReadyFutureHandsItsResultToTheContinuationAtOnce) {
  auto future = Future<int>::ready(42);
  EXPECT_TRUE(future.is_ready());
  // peek() shows the result without taking it, and gives null once a continuation has consumed it.
  ASSERT_NE(future.peek(), nullptr);
  int seen = 0;
  future.then(nullptr, [&](Future<int>::Result result) { seen = result.value(); });
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(future.peek(), nullptr);  // taken by the continuation
}

TEST(Future, APromiseCompletesItOnceLater) {
  Promise<std::string> promise;
  auto future = promise.future();
  std::string seen;
  int calls = 0;
  future.then(nullptr, [&](Future<std::string>::Result result) {
    seen = result.value();
    ++calls;
  });
  EXPECT_FALSE(future.is_ready());
  promise.complete(std::string("first"));
  auto copy = promise;
  copy.complete(std::string("second"));  // copies share the state: ignored
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(calls, 1);
}

TEST(Future, AFailedFutureCarriesItsError) {
  auto future = Future<void>::failed(CallError::make(CallErrorKind::State, "not ready"));
  bool failed = false;
  future.then(nullptr, [&](Future<void>::Result result) {
    failed = !result && result.error().kind() == CallErrorKind::State && result.error().message() == "not ready";
  });
  EXPECT_TRUE(failed);
}

TEST(Future, AContinuationWhoseContextIsGoneIsSkipped) {
  testing::ensure_application();
  Promise<int> promise;
  bool called = false;
  {
    // The context dies at the end of this block, before complete(1), so the lambda must be
    // dropped, not run.
    auto context = std::make_unique<QObject>();
    promise.future().then(context.get(), [&](Future<int>::Result) { called = true; });
  }
  promise.complete(1);
  EXPECT_FALSE(called);

  QObject alive;
  Promise<int> other;
  other.future().then(&alive, [&](Future<int>::Result) { called = true; });
  other.complete(2);
  EXPECT_TRUE(called);
}

}  // namespace future_test
}  // namespace apps::orbalen::bridge
