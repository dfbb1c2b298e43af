/*
 * Keeps one process-wide set of provider endpoints behind a mutex; readers get a full copy, so a
 * later change does not reach a copy already taken.
 */
#include "safecore/net/endpoints.hpp"

#include <mutex>
#include <utility>

#include "safecore/lock/mutex.hpp"

namespace safecore::net {

namespace {

struct EndpointsHolder {
  lock::Mutex mutex;
  CloudEndpoints endpoints GUARDED_BY(mutex);
};

EndpointsHolder& endpoints_holder() {
  // Built on first use, whatever the order of static initialisation.
  static EndpointsHolder holder;
  return holder;
}

}  // namespace

CloudEndpoints cloud_endpoints() {
  auto& holder = endpoints_holder();
  const lock::MutexLock lock(holder.mutex);
  return holder.endpoints;
}

void set_cloud_endpoints(CloudEndpoints endpoints) {
  auto& holder = endpoints_holder();
  const lock::MutexLock lock(holder.mutex);
  holder.endpoints = std::move(endpoints);
}

}  // namespace safecore::net
