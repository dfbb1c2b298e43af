/*
 * Drives a PortRegistry through its whole cycle: a handler is opened on a port for a receiver
 * object, a reply block is posted to that port, the handler reads the bytes inside post and
 * returns a delivery, and the delivery runs later from the receiver's event loop. A block carries
 * its own release function and owner, so the fake reply can count how often it is given back: once
 * for an accepted post, not at all for a refused one. A port takes one reply, and an answer or a
 * close uses it up. Deliveries are queued, so a test has to process events before it looks at what
 * they did.
 */
#include "apps/orbalen/bridge/port_registry.hpp"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen::bridge {
namespace port_registry_test {

// A reply block owned by the test: counts its releases.
struct FakeReply {
  std::vector<std::uint8_t> bytes;
  // Atomic because the release can run on a worker thread while the count belongs to the test's
  // thread.
  std::atomic<int> releases{0};

  // The block borrows: it points into bytes and at this object, so the reply must stay where it is
  // and its bytes unchanged until the post is over.
  SafecoreReplyBlock block() {
    return SafecoreReplyBlock{bytes.data(), static_cast<std::int64_t>(bytes.size()), this, &FakeReply::release};
  }
  // Static to fit the block's plain function pointer; the object comes back through the owner
  // argument. Nothing is freed, so a second release would show as a count of 2.
  static void release(void*, void* owner) { static_cast<FakeReply*>(owner)->releases.fetch_add(1); }
};

class PortRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }
};

// A handler that only counts, delivering nothing of its own.
PortRegistry::Handler counting(int& handled) {
  // The count rises in the returned delivery, not during the read, so it moves only once events
  // are processed. The counter is held by reference and must outlive the delivery.
  return [&handled](std::span<const std::uint8_t>) -> PortRegistry::Delivery { return [&handled] { ++handled; }; };
}

PortRegistry::Handler ignoring() {
  return [](std::span<const std::uint8_t>) -> PortRegistry::Delivery { return [] {}; };
}

TEST_F(PortRegistryTest, ReadsOnThePostingThreadThenReleasesOnceAndDeliversOnTheReceivers) {
  PortRegistry registry;
  QObject receiver;
  FakeReply reply{{0, 7}};
  std::vector<std::uint8_t> seen;
  std::thread::id read_on;
  // No count can be -1, so a handler or delivery that never ran cannot pass for one that saw zero
  // or one release.
  int releases_while_read = -1;
  int releases_when_delivered = -1;
  QThread* delivered_on = nullptr;
  const std::int64_t port = registry.open(&receiver, [&](std::span<const std::uint8_t> bytes) {
    seen.assign(bytes.begin(), bytes.end());
    read_on = std::this_thread::get_id();
    releases_while_read = reply.releases.load();
    return [&] {
      delivered_on = QThread::currentThread();
      releases_when_delivered = reply.releases.load();
    };
  });

  bool accepted = false;
  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    const auto block = reply.block();
    accepted = registry.post(port, block);
  });
  // No event has been processed yet at the join, so bytes seen after it were read inside post. The
  // join also orders the worker's writes to these plain variables before the checks.
  worker.join();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 7}));
  EXPECT_EQ(read_on, worker_id);
  EXPECT_EQ(releases_while_read, 0);
  EXPECT_EQ(reply.releases.load(), 1);  // released once read, not held until delivered
  ASSERT_TRUE(testing::process_events_until([&] { return delivered_on != nullptr; }));
  EXPECT_EQ(delivered_on, receiver.thread());
  EXPECT_EQ(releases_when_delivered, 1);
  EXPECT_EQ(reply.releases.load(), 1);
  EXPECT_EQ(registry.open_count(), 0u);
}

// A long reply being read holds up neither another port's opening and
// reply nor a second post to its own port, which is refused.
TEST_F(PortRegistryTest, AReplyBeingReadHoldsUpNoOtherPort) {
  PortRegistry registry;
  QObject receiver;
  FakeReply slow{{0, 1}};
  FakeReply quick{{0, 2}};
  FakeReply again{{0, 3}};
  // The two promises fix the overlap without sleeping: the first tells that the handler has been
  // entered, the second keeps it there until the test lets go.
  std::promise<void> reading;
  std::promise<void> finish;
  auto finished = finish.get_future().share();
  int delivered_slow = 0;
  int delivered_quick = 0;
  const std::int64_t slow_port = registry.open(&receiver, [&](std::span<const std::uint8_t>) {
    reading.set_value();
    finished.wait();
    return PortRegistry::Delivery([&] { ++delivered_slow; });
  });
  std::thread worker([&] { EXPECT_TRUE(registry.post(slow_port, slow.block())); });
  reading.get_future().wait();
  // The slow handler is still waiting here, so a registry that held one lock across a read would
  // hang at this open or at the post after it.
  const std::int64_t quick_port = registry.open(&receiver, counting(delivered_quick));
  EXPECT_TRUE(registry.post(quick_port, quick.block()));
  EXPECT_FALSE(registry.post(slow_port, again.block()));
  finish.set_value();
  worker.join();
  ASSERT_TRUE(testing::process_events_until([&] { return delivered_slow == 1 && delivered_quick == 1; }));
  EXPECT_EQ(slow.releases.load(), 1);
  EXPECT_EQ(quick.releases.load(), 1);
  EXPECT_EQ(again.releases.load(), 0);  // refused: the poster keeps it
}

// Closed while its reply was read (its receiver going away): the block is
// still released once and the delivery never runs.
TEST_F(PortRegistryTest, APortClosedWhileItsReplyIsReadDropsTheDelivery) {
  PortRegistry registry;
  QObject receiver;
  FakeReply reply{{0}};
  bool delivered = false;
  const std::int64_t port = registry.open(&receiver, [&](std::span<const std::uint8_t>) {
    // Closing from inside the handler places the close between the start of the read and the
    // queueing of the delivery, with no second thread to time.
    registry.close_all(&receiver);
    return PortRegistry::Delivery([&] { delivered = true; });
  });
  EXPECT_TRUE(registry.post(port, reply.block()));
  EXPECT_EQ(reply.releases.load(), 1);
  // The condition is never met, so events are processed for the whole 20 ms, time enough for a
  // wrongly queued delivery to show itself.
  testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(delivered);
  EXPECT_EQ(registry.open_count(), 0u);
}

TEST_F(PortRegistryTest, RefusesUnknownAndAlreadyAnsweredPorts) {
  PortRegistry registry;
  QObject receiver;
  FakeReply first{{0}};
  FakeReply second{{0}};
  int handled = 0;
  const std::int64_t port = registry.open(&receiver, counting(handled));
  // Only one port was opened, so this number belongs to none. The refusal leaves the block with
  // the test, which posts the same one again next.
  EXPECT_FALSE(registry.post(port + 1000, first.block()));
  EXPECT_TRUE(registry.post(port, first.block()));
  EXPECT_FALSE(registry.post(port, second.block()));  // one-shot
  ASSERT_TRUE(testing::process_events_until([&] { return handled == 1; }));
  EXPECT_EQ(first.releases.load(), 1);
  EXPECT_EQ(second.releases.load(), 0);  // refused: the poster keeps it
}

TEST_F(PortRegistryTest, ClosedPortsRefuse) {
  PortRegistry registry;
  QObject receiver;
  QObject other;
  FakeReply reply{{0}};
  const std::int64_t a = registry.open(&receiver, ignoring());
  const std::int64_t b = registry.open(&receiver, ignoring());
  const std::int64_t c = registry.open(&other, ignoring());
  EXPECT_NE(a, b);
  // Takes a and b by their receiver; c has another receiver and is closed by its number below. One
  // block serves all three posts because a refused one is never released.
  registry.close_all(&receiver);
  EXPECT_FALSE(registry.post(a, reply.block()));
  EXPECT_FALSE(registry.post(b, reply.block()));
  registry.close(c);
  EXPECT_FALSE(registry.post(c, reply.block()));
  EXPECT_EQ(registry.open_count(), 0u);
}

TEST_F(PortRegistryTest, ADeliveryQueuedForADestroyedReceiverNeverRuns) {
  PortRegistry registry;
  auto receiver = std::make_unique<QObject>();
  FakeReply reply{{0}};
  auto delivered = std::make_shared<bool>(false);
  // Both the handler and the delivery it returns hold a copy. A use count of 1 after the receiver
  // is gone means both were destroyed and only the test's copy is left.
  auto held = std::make_shared<int>(0);
  const std::int64_t port = registry.open(receiver.get(), [delivered, held](std::span<const std::uint8_t>) {
    return PortRegistry::Delivery([delivered, held] { *delivered = true; });
  });
  ASSERT_TRUE(registry.post(port, reply.block()));
  EXPECT_EQ(reply.releases.load(), 1);
  receiver.reset();  // before the event loop ran the delivery
  EXPECT_EQ(held.use_count(), 1) << "the dropped delivery still holds what it was given";
  testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(*delivered);
}

TEST_F(PortRegistryTest, ManyWorkersPostingAtOnceEachReachTheirPort) {
  PortRegistry registry;
  QObject receiver;
  constexpr int count = 200;
  // Held by pointer because the atomic makes a reply immovable, and the posted blocks carry its
  // address.
  std::vector<std::unique_ptr<FakeReply>> replies;
  std::vector<std::int64_t> ports;
  std::vector<int> handled(count, 0);
  for (int i = 0; i < count; ++i) {
    replies.push_back(std::make_unique<FakeReply>());
    // The second byte names the port the reply is meant for; 200 values fit in one byte, so no two
    // replies look alike.
    replies.back()->bytes = {0, static_cast<std::uint8_t>(i)};
    ports.push_back(registry.open(&receiver, [&handled, i](std::span<const std::uint8_t> bytes) {
      const bool own = bytes.size() == 2 && bytes[1] == static_cast<std::uint8_t>(i);
      return PortRegistry::Delivery([&handled, i, own] {
        if (own) ++handled[static_cast<std::size_t>(i)];
      });
    }));
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      // Worker 1 takes 1, 5, 9 up to 197; the four strides together cover 0 to 199 with no port
      // posted to twice.
      for (int i = w; i < count; i += 4) {
        EXPECT_TRUE(registry.post(ports[static_cast<std::size_t>(i)], replies[static_cast<std::size_t>(i)]->block()));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(testing::process_events_until(
      [&] { return std::all_of(handled.begin(), handled.end(), [](int n) { return n != 0; }); }));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(handled[static_cast<std::size_t>(i)], 1);
    EXPECT_EQ(replies[static_cast<std::size_t>(i)]->releases.load(), 1);
  }
}

}  // namespace port_registry_test
}  // namespace apps::orbalen::bridge
