/*
 * Pins down how promises and futures deliver results: through chains, as errors, across threads,
 * to contexts that may be gone, and gathered by all(). A test attaches continuations that write to
 * its locals, completes the promise and then looks at those locals. On the completing thread
 * delivery happens inside complete(), so most checks need no event loop; only the worker test has
 * to run one.
 */
#include "app_core/async/future.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "app_core/tests/gui_test_support.hpp"

namespace app_core::async {
namespace future_test {

// The defaulted comparison is what lets the last test compare an optional Failure with a Failure
// directly.
struct Failure {
  std::string message;
  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T>
using TestFuture = Future<T, Failure>;
template <class T>
using TestPromise = Promise<T, Failure>;

// The continuations return a plain value, an expected and a future in turn, and each is unwrapped
// for the next link: 4 becomes 5, then 50, then the text "50".
TEST(Future, ThenChainsValuesExpectedResultsAndFutures) {
  TestPromise<int> first;
  TestPromise<std::string> inner;
  std::string seen;
  first.future()
      .then(nullptr, [](TestFuture<int>::Result r) { return r.value() + 1; })
      .then(nullptr, [](TestFuture<int>::Result r) -> std::expected<int, Failure> { return r.value() * 10; })
      .then(nullptr,
            [&](TestFuture<int>::Result r) {
              // This runs as soon as the first promise completes, while the link after it stays
              // pending until inner completes.
              seen = std::to_string(r.value());
              return inner.future();
            })
      .then(nullptr, [&](TestFuture<std::string>::Result r) { seen += "/" + r.value(); });
  first.complete(4);
  EXPECT_EQ(seen, "50");  // waits for the inner future
  inner.complete(std::string("done"));
  EXPECT_EQ(seen, "50/done");
}

// The future has already failed when the chain is attached, so everything runs inside then() and
// the check can follow at once.
TEST(Future, AnErrorPassesThroughTheChainToWhoeverLooks) {
  Failure seen;
  TestFuture<int>::failed(Failure{"no core"})
      .then(nullptr,
            [](TestFuture<int>::Result r) -> std::expected<int, Failure> {
              // A continuation receives errors as well as values, so it has to look before
              // dereferencing and hand the error on itself.
              if (!r) return std::unexpected(r.error());
              return *r;
            })
      .then(nullptr, [&](TestFuture<int>::Result r) { seen = r.error(); });
  EXPECT_EQ(seen.message, "no core");
}

TEST(Future, ACompletionOnAWorkerReachesTheContinuationOnTheGuiThread) {
  testing::ensure_application();
  TestPromise<int> promise;
  QThread* ran_on = nullptr;
  int value = 0;
  promise.future()
      .then(nullptr, [](TestFuture<int>::Result r) { return r.value() * 2; })
      .then(nullptr, [&](TestFuture<int>::Result r) {
        ran_on = QThread::currentThread();
        value = r.value();
      });
  std::thread worker([&] { promise.complete(21); });
  // Joining first means the completion has certainly happened, so a value still at 0 shows that
  // delivery was queued and not merely late. It also keeps the locals free of races, as they are
  // written only when this thread runs its loop.
  worker.join();
  EXPECT_EQ(value, 0);  // queued, not run on the worker
  ASSERT_TRUE(testing::process_events_until([&] { return value != 0; }));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(ran_on, QCoreApplication::instance()->thread());
}

TEST(Future, AContinuationWhoseContextIsGoneNeverRunsNorDoesTheChainBehindIt) {
  testing::ensure_application();
  TestPromise<int> promise;
  bool called = false;
  bool chained = false;
  {
    // The context dies at the end of this block, before the promise completes. The link behind it
    // has no context of its own but depends on the first one's result, so it must stay silent too.
    auto view = std::make_unique<QObject>();
    promise.future()
        .then(view.get(), [&](TestFuture<int>::Result) { called = true; })
        .then(nullptr, [&](TestFuture<void>::Result) { chained = true; });
  }
  promise.complete(1);
  EXPECT_FALSE(called);
  EXPECT_FALSE(chained);

  // The counterpart with a living context: called turns true without any event loop, as completion
  // and context share a thread.
  QObject alive;
  TestPromise<int> other;
  other.future().then(&alive, [&](TestFuture<int>::Result) { called = true; });
  other.complete(2);
  EXPECT_TRUE(called);
}

TEST(Future, CompletingTwiceKeepsTheFirstResult) {
  TestPromise<std::string> promise;
  std::vector<std::string> seen;
  promise.future().then(nullptr, [&](TestFuture<std::string>::Result r) { seen.push_back(r.value()); });
  // Copies of a promise share one state, so completing the copy counts as a second completion and
  // is dropped.
  auto copy = promise;
  promise.complete(std::string("first"));
  copy.complete(std::string("second"));
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

TEST(Future, AllGathersValuesInInputOrderWhateverOrderTheyArriveIn) {
  TestPromise<int> a;
  TestPromise<int> b;
  std::vector<int> seen;
  all(std::vector{a.future(), b.future(), ready_future<int, Failure>(3)})
      .then(nullptr, [&](TestFuture<std::vector<int>>::Result r) { seen = r.value(); });
  // The second input arrives first and the third was ready from the start, yet nothing is
  // delivered until a completes. The values then come out by position: 1, 2, 3.
  b.complete(2);
  EXPECT_TRUE(seen.empty());
  a.complete(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

  bool empty_ready = false;
  // With no inputs there is no completion to wait for, so the result has to be ready at once with
  // an empty list.
  all(std::vector<TestFuture<int>>{}).then(nullptr, [&](TestFuture<std::vector<int>>::Result r) {
    empty_ready = r.has_value() && r->empty();
  });
  EXPECT_TRUE(empty_ready);
}

TEST(Future, AllFailsWithTheFirstErrorToArrive) {
  TestPromise<void> a;
  TestPromise<void> b;
  std::optional<Failure> seen;
  int deliveries = 0;
  all(std::vector{a.future(), b.future()}).then(nullptr, [&](TestFuture<void>::Result r) {
    ++deliveries;
    if (!r) seen = r.error();
  });
  // The first error settles the gathered future without waiting for a. The later error from a must
  // neither replace it nor cause a second delivery, hence the counter.
  b.complete(std::unexpected(Failure{"b failed"}));
  a.complete(std::unexpected(Failure{"a failed"}));
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(seen, Failure{"b failed"});
}

}  // namespace future_test
}  // namespace app_core::async
