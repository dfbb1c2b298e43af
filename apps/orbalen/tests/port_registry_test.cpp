#include "apps/orbalen/bridge/port_registry.hpp"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "apps/orbalen/tests/app_test_support.hpp"

namespace apps::orbalen::bridge {
namespace port_registry_test {

// A reply block owned by the test: counts its releases.
struct FakeReply {
  std::vector<std::uint8_t> bytes;
  std::atomic<int> releases{0};

  SafecoreReplyBlock block() {
    return SafecoreReplyBlock{bytes.data(), static_cast<std::int64_t>(bytes.size()), this, &FakeReply::release};
  }
  static void release(void*, void* owner) { static_cast<FakeReply*>(owner)->releases.fetch_add(1); }
};

class PortRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }
};

TEST_F(PortRegistryTest, DeliversOnTheReceiversThreadThenReleasesOnce) {
  PortRegistry registry;
  QObject receiver;
  FakeReply reply{{0, 7}};
  std::vector<std::uint8_t> seen;
  QThread* seen_on = nullptr;
  int releases_during_handler = -1;
  const std::int64_t port = registry.open(&receiver, [&](std::span<const std::uint8_t> bytes) {
    seen.assign(bytes.begin(), bytes.end());
    seen_on = QThread::currentThread();
    releases_during_handler = reply.releases.load();
  });

  bool accepted = false;
  std::thread worker([&] {
    const auto block = reply.block();
    accepted = registry.post(port, block);
  });
  worker.join();
  ASSERT_TRUE(accepted);
  ASSERT_TRUE(testing::process_events_until([&] { return reply.releases.load() == 1; }));
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0, 7}));
  EXPECT_EQ(seen_on, receiver.thread());
  EXPECT_EQ(releases_during_handler, 0);
  EXPECT_EQ(registry.open_count(), 0u);
}

TEST_F(PortRegistryTest, RefusesUnknownAndAlreadyAnsweredPorts) {
  PortRegistry registry;
  QObject receiver;
  FakeReply first{{0}};
  FakeReply second{{0}};
  int handled = 0;
  const std::int64_t port = registry.open(&receiver, [&](std::span<const std::uint8_t>) { ++handled; });
  EXPECT_FALSE(registry.post(port + 1000, first.block()));
  EXPECT_TRUE(registry.post(port, first.block()));
  EXPECT_FALSE(registry.post(port, second.block()));  // one-shot
  ASSERT_TRUE(testing::process_events_until([&] { return first.releases.load() == 1; }));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(second.releases.load(), 0);  // refused: the poster keeps it
}

TEST_F(PortRegistryTest, ClosedPortsRefuse) {
  PortRegistry registry;
  QObject receiver;
  QObject other;
  FakeReply reply{{0}};
  const std::int64_t a = registry.open(&receiver, [](std::span<const std::uint8_t>) {});
  const std::int64_t b = registry.open(&receiver, [](std::span<const std::uint8_t>) {});
  const std::int64_t c = registry.open(&other, [](std::span<const std::uint8_t>) {});
  EXPECT_NE(a, b);
  registry.close_all(&receiver);
  EXPECT_FALSE(registry.post(a, reply.block()));
  EXPECT_FALSE(registry.post(b, reply.block()));
  registry.close(c);
  EXPECT_FALSE(registry.post(c, reply.block()));
  EXPECT_EQ(registry.open_count(), 0u);
}

TEST_F(PortRegistryTest, AReplyQueuedForADestroyedReceiverIsReleasedWithoutItsHandler) {
  PortRegistry registry;
  auto receiver = std::make_unique<QObject>();
  FakeReply reply{{0}};
  bool handled = false;
  const std::int64_t port = registry.open(receiver.get(), [&](std::span<const std::uint8_t>) { handled = true; });
  ASSERT_TRUE(registry.post(port, reply.block()));
  EXPECT_EQ(reply.releases.load(), 0);
  receiver.reset();  // before the event loop ran the delivery
  EXPECT_EQ(reply.releases.load(), 1);
  testing::process_events_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(handled);
  EXPECT_EQ(reply.releases.load(), 1);
}

TEST_F(PortRegistryTest, ManyWorkersPostingAtOnceEachReachTheirPort) {
  PortRegistry registry;
  QObject receiver;
  constexpr int count = 200;
  std::vector<std::unique_ptr<FakeReply>> replies;
  std::vector<std::int64_t> ports;
  std::vector<int> handled(count, 0);
  for (int i = 0; i < count; ++i) {
    replies.push_back(std::make_unique<FakeReply>());
    replies.back()->bytes = {0, static_cast<std::uint8_t>(i)};
    ports.push_back(registry.open(&receiver, [&handled, i](std::span<const std::uint8_t> bytes) {
      if (bytes.size() == 2 && bytes[1] == static_cast<std::uint8_t>(i)) ++handled[static_cast<std::size_t>(i)];
    }));
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = w; i < count; i += 4) {
        EXPECT_TRUE(registry.post(ports[static_cast<std::size_t>(i)], replies[static_cast<std::size_t>(i)]->block()));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(testing::process_events_until([&] {
    for (const auto& reply : replies) {
      if (reply->releases.load() != 1) return false;
    }
    return true;
  }));
  for (int i = 0; i < count; ++i) EXPECT_EQ(handled[static_cast<std::size_t>(i)], 1);
}

}  // namespace port_registry_test
}  // namespace apps::orbalen::bridge
