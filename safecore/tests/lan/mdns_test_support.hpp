// An in-memory network for the mDNS tests: every transport attached to a
// hub hears what the others send to the group; what each sent is kept.
// A transport with a test clock moves it by the wait when nothing arrives,
// so a timed browse ends without real waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/time.hpp"
#include "safecore/lan_sync/mdns/dns_message.hpp"
#include "safecore/lan_sync/mdns/transport.hpp"

namespace mdns_test_support {

namespace mdns = safecore::lan_sync::mdns;

struct Hub;

struct Endpoint {
  std::deque<mdns::Datagram> inbox;
  std::vector<std::vector<std::uint8_t>> sent;
  std::vector<std::vector<std::uint8_t>> sent_unicast;
  std::string address;
};

struct Hub {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Endpoint>> endpoints;

  // Waits (up to five seconds) until `ready` holds under the lock.
  template <class Ready>
  bool wait_until(Ready ready) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return ready(); });
  }
  // A packet heard by every endpoint, from 192.168.1.9:5353 (or `port`).
  void inject(const std::vector<std::uint8_t>& bytes, std::uint16_t port = mdns::mdns_port) {
    const std::lock_guard lock(mutex);
    for (auto& endpoint : endpoints) endpoint->inbox.push_back({bytes, "192.168.1.9", port});
    changed.notify_all();
  }
};

class FakeTransport final : public mdns::DatagramTransport {
 public:
  FakeTransport(std::shared_ptr<Hub> hub, std::string address, base::testing::TestClock* clock = nullptr)
      : hub_(std::move(hub)), endpoint_(std::make_shared<Endpoint>()), clock_(clock) {
    endpoint_->address = std::move(address);
    const std::lock_guard lock(hub_->mutex);
    hub_->endpoints.push_back(endpoint_);
  }
  ~FakeTransport() override {
    const std::lock_guard lock(hub_->mutex);
    std::erase(hub_->endpoints, endpoint_);
  }

  bool send_multicast(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(hub_->mutex);
    endpoint_->sent.emplace_back(bytes.begin(), bytes.end());
    for (auto& other : hub_->endpoints)
      if (other != endpoint_)
        other->inbox.push_back({{bytes.begin(), bytes.end()}, endpoint_->address, mdns::mdns_port});
    hub_->changed.notify_all();
    return true;
  }
  bool send_to(std::span<const std::uint8_t> bytes, const std::string&, std::uint16_t) override {
    const std::lock_guard lock(hub_->mutex);
    endpoint_->sent_unicast.emplace_back(bytes.begin(), bytes.end());
    hub_->changed.notify_all();
    return true;
  }
  std::optional<mdns::Datagram> receive(std::chrono::milliseconds wait) override {
    std::unique_lock lock(hub_->mutex);
    if (clock_ == nullptr)
      hub_->changed.wait_for(lock, std::min(wait, std::chrono::milliseconds(20)),
                             [&] { return !endpoint_->inbox.empty(); });
    if (!endpoint_->inbox.empty()) {
      mdns::Datagram next = std::move(endpoint_->inbox.front());
      endpoint_->inbox.pop_front();
      return next;
    }
    if (clock_ != nullptr) clock_->advance(wait);
    return std::nullopt;
  }

  std::shared_ptr<Endpoint> endpoint() const { return endpoint_; }

 private:
  std::shared_ptr<Hub> hub_;
  std::shared_ptr<Endpoint> endpoint_;
  base::testing::TestClock* clock_;
};

}  // namespace mdns_test_support
