#include "safecore/net/endpoints.hpp"

#include <mutex>
#include <utility>

namespace safecore::net {

namespace {

struct EndpointsHolder {
  std::mutex mutex;
  CloudEndpoints endpoints;
};

EndpointsHolder& endpoints_holder() {
  static EndpointsHolder holder;
  return holder;
}

}  // namespace

CloudEndpoints cloud_endpoints() {
  auto& holder = endpoints_holder();
  const std::lock_guard lock(holder.mutex);
  return holder.endpoints;
}

void set_cloud_endpoints(CloudEndpoints endpoints) {
  auto& holder = endpoints_holder();
  const std::lock_guard lock(holder.mutex);
  holder.endpoints = std::move(endpoints);
}

}  // namespace safecore::net
