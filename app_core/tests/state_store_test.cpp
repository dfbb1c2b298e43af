#include "app_core/state/scope.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "app_core/tests/gui_test_support.hpp"

namespace app_core::state {
namespace state_store_test {

struct Failure {
  std::string message;
};
using Count = async::Future<int, Failure>;

inline const StateProvider<int> counter("counter", [](Watch&) { return 0; });
inline const StateProvider<std::string> label("label", [](Watch&) { return std::string("a"); });

struct Service {
  std::string name;
};
inline const ServiceProvider<Service> service("authServiceProvider", unbound,
                                              "authServiceProvider must be bound at start");

TEST(StateStore, ListenersGetPreviousAndNextOncePerChangeInRegistrationOrder) {
  Scope scope;
  std::vector<std::string> calls;
  auto first = scope.listen(
      counter, [&](int previous, int next) { calls.push_back(fmt::format("first {}->{}", previous, next)); });
  auto second = scope.listen(
      counter, [&](int previous, int next) { calls.push_back(fmt::format("second {}->{}", previous, next)); });
  scope.set(counter, 1);
  scope.set(counter, 1);  // no change, no call
  scope.update(counter, [](int value) { return value + 2; });
  EXPECT_EQ(calls, (std::vector<std::string>{"first 0->1", "second 0->1", "first 1->3", "second 1->3"}));

  second.cancel();
  scope.set(counter, 4);
  EXPECT_EQ(calls.back(), "first 3->4");
  EXPECT_EQ(calls.size(), 5u);
}

TEST(StateStore, AChangeStartedOnAWorkerReachesListenersOnTheGuiThread) {
  testing::ensure_application();
  Scope scope;
  QThread* heard_on = nullptr;
  std::vector<std::pair<int, int>> heard;
  auto subscription = scope.listen(counter, [&](int previous, int next) {
    heard_on = QThread::currentThread();
    heard.emplace_back(previous, next);
  });
  std::thread worker([&] { scope.set(counter, 7); });
  worker.join();
  ASSERT_TRUE(testing::process_events_until([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 7}}));
  EXPECT_EQ(heard_on, QCoreApplication::instance()->thread());
  EXPECT_EQ(scope.read(counter), 7);
}

TEST(StateStore, DerivedValuesRebuildOncePerWatchedChangeAndNeverForAnUnwatchedOne) {
  int doubled_builds = 0;
  int sum_builds = 0;
  const Provider<int> doubled("doubled", [&](Watch& watch) {
    ++doubled_builds;
    return watch(counter) * 2;
  });
  const Provider<int> tripled("tripled", [](Watch& watch) { return watch(counter) * 3; });
  // Watches counter by two paths, and reads label without watching it.
  const Provider<int> sum("sum", [&](Watch& watch) {
    ++sum_builds;
    return watch(doubled) + watch(tripled) + static_cast<int>(watch.read(label).size());
  });
  Scope scope;
  std::vector<int> sums;
  auto subscription = scope.listen(sum, [&](int, int next) { sums.push_back(next); });
  EXPECT_EQ(scope.read(sum), 1);
  EXPECT_EQ(std::pair(doubled_builds, sum_builds), std::pair(1, 1));

  scope.set(counter, 2);
  EXPECT_EQ(std::pair(doubled_builds, sum_builds), std::pair(2, 2));
  EXPECT_EQ(sums, std::vector<int>{11});

  scope.set(label, std::string("longer"));  // read, not watched
  EXPECT_EQ(std::pair(doubled_builds, sum_builds), std::pair(2, 2));
  EXPECT_EQ(scope.read(sum), 11);
}

TEST(StateStore, ADerivedValueThatComesOutEqualStopsTheRebuildThere) {
  int builds = 0;
  const Provider<bool> positive("positive", [](Watch& watch) { return watch(counter) > 0; });
  const Provider<std::string> text("text", [&](Watch& watch) {
    ++builds;
    return std::string(watch(positive) ? "yes" : "no");
  });
  Scope scope;
  EXPECT_EQ(scope.read(text), "no");
  scope.set(counter, 1);
  scope.set(counter, 2);  // positive stays true
  EXPECT_EQ(scope.read(text), "yes");
  EXPECT_EQ(builds, 2);
}

struct AsyncFixture : ::testing::Test {
  std::vector<async::Promise<int, Failure>> loads;
  const AsyncProvider<int, Failure> total{"total", [this](Watch& watch) {
                                            watch(counter);
                                            return loads.emplace_back().future();
                                          }};
  Scope scope;
};

TEST_F(AsyncFixture, AnAsyncValueGoesLoadingThenDataOrErrorAndInvalidateReloads) {
  std::vector<std::string> states;
  auto describe = [](const AsyncValue<int, Failure>& value) {
    if (value.is_loading()) return std::string("loading");
    if (value.error()) return "error " + value.error()->message;
    return fmt::format("data {}", *value.data());
  };
  EXPECT_TRUE(scope.read(total).is_loading());
  auto subscription = scope.listen(total, [&](const AsyncValue<int, Failure>&, const AsyncValue<int, Failure>& next) {
    states.push_back(describe(next));
  });
  loads.back().complete(5);
  EXPECT_EQ(describe(scope.read(total)), "data 5");

  scope.invalidate(total);
  EXPECT_EQ(loads.size(), 2u);
  loads.back().complete(std::unexpected(Failure{"offline"}));

  scope.set(counter, 1);  // a watched change reloads too
  loads.back().complete(6);
  EXPECT_EQ(states, (std::vector<std::string>{"data 5", "loading", "error offline", "loading", "data 6"}));
}

TEST_F(AsyncFixture, InvalidatingAProviderNeverReadLoadsItOnce) {
  scope.invalidate(total);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_TRUE(scope.read(total).is_loading());
  loads.back().complete(3);
  ASSERT_NE(scope.read(total).data(), nullptr);
  EXPECT_EQ(*scope.read(total).data(), 3);
}

TEST_F(AsyncFixture, AResultOfAnOlderLoadIsDropped) {
  scope.read(total);
  scope.invalidate(total);
  loads[1].complete(2);
  loads[0].complete(1);  // arrives late
  ASSERT_NE(scope.read(total).data(), nullptr);
  EXPECT_EQ(*scope.read(total).data(), 2);
}

TEST(StateStore, AnAsyncProviderWhoseFutureIsReadyHasDataAtOnce) {
  const AsyncProvider<int, Failure> ready("ready", [](Watch&) { return async::ready_future<int, Failure>(9); });
  Scope scope;
  ASSERT_NE(scope.read(ready).data(), nullptr);
  EXPECT_EQ(*scope.read(ready).data(), 9);
}

TEST(StateStore, FamilyMembersAreKeyedByTheirArgument) {
  const Family<std::string, StateProvider<int>> length(
      "length", [](Watch&, const std::string& key) { return static_cast<int>(key.size()); });
  Scope scope;
  EXPECT_EQ(scope.read(length("abc")), 3);
  scope.set(length("abc"), 10);
  EXPECT_EQ(scope.read(length("abc")), 10);  // the same state for an equal argument
  EXPECT_EQ(scope.read(length("xy")), 2);
  EXPECT_EQ(length("abc").name(), "length(abc)");

  const Family<int, Provider<int>> scaled("scaled", [](Watch& watch, const int& by) { return watch(counter) * by; });
  scope.set(counter, 3);
  EXPECT_EQ(scope.read(scaled(4)), 12);
  scope.set(counter, 5);
  EXPECT_EQ(scope.read(scaled(4)), 20);
}

TEST(StateStore, AnUnboundProviderFailsWithItsMessageUntilAScopeBindsIt) {
  Scope root;
  auto unbound_read = root.read(service);
  ASSERT_FALSE(unbound_read.has_value());
  EXPECT_EQ(unbound_read.error().message, "authServiceProvider must be bound at start");

  auto bound = std::make_shared<Service>(Service{"ffi"});
  Scope engine({override_value(service, bound)});
  ASSERT_TRUE(engine.read(service).has_value());
  EXPECT_EQ(engine.read(service).value(), bound);
}

TEST(StateStore, AChildScopeInheritsWhatItDoesNotOverride) {
  const Provider<std::string> greeting("greeting", [](Watch& watch) { return watch(label) + "!"; });
  Scope parent({override_value(label, std::string("main"))});
  Scope child({override_build(counter, [](Watch&) { return 100; })}, &parent);

  EXPECT_EQ(child.read(counter), 100);
  EXPECT_EQ(parent.read(counter), 0);
  EXPECT_EQ(child.read(greeting), "main!");

  child.set(label, std::string("shared"));  // the parent's state
  EXPECT_EQ(parent.read(greeting), "shared!");
  child.set(counter, 5);
  EXPECT_EQ(parent.read(counter), 0);
}

TEST(StateStore, AnOverriddenDerivedValueInAChildWatchesTheChildsInputs) {
  const Provider<int> plus_one("plus_one", [](Watch& watch) { return watch(counter) + 1; });
  Scope parent;
  Scope child({override_build(counter, [](Watch&) { return 10; }),
               override_build(plus_one, [](Watch& watch) { return watch(counter) + 1; })},
              &parent);
  EXPECT_EQ(child.read(plus_one), 11);
  child.set(counter, 20);
  EXPECT_EQ(child.read(plus_one), 21);
  EXPECT_EQ(parent.read(plus_one), 1);
}

TEST(StateStore, ASubscriptionMayOutliveItsScope) {
  Subscription subscription;
  {
    Scope scope;
    subscription = scope.listen(counter, [](int, int) {});
  }
  subscription.cancel();  // nothing to reach any more: no crash
}

inline const StateProvider<int> counter_for_self_listener("counterForSelfListener", [](Watch&) { return 0; });

// A service of the scope that listens to another provider of the same
// scope: whichever node goes first, the scope ends without touching a
// freed one (the address sanitizer would catch it).
struct SelfListener {
  explicit SelfListener(Scope& scope) : subscription(scope.listen(counter_for_self_listener, [](int, int) {})) {}
  Subscription subscription;
};
inline const ServiceProvider<SelfListener> self_listener_service("selfListenerService", unbound, "unbound");

TEST(StateStore, AServiceListeningToItsOwnScopeEndsWithItCleanly) {
  for (int order = 0; order < 2; ++order) {
    std::unique_ptr<Scope> scope;
    scope = std::make_unique<Scope>(std::vector<Override>{
        override_build(self_listener_service, [&scope](Watch&) { return std::make_shared<SelfListener>(*scope); })});
    if (order == 0) (void)scope->read(counter_for_self_listener);
    ASSERT_TRUE(scope->read(self_listener_service).has_value());
    scope->set(counter_for_self_listener, 1);
    scope.reset();
  }
}

}  // namespace state_store_test
}  // namespace app_core::state
