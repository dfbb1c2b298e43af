/*
 * Turns a failed bridge call into the ServiceError that the services hand on. The message is
 * copied in both cases; an error from the core also brings its kind, cause and detail text, and
 * the titles left unsynced when a shared vault was removed.
 */
#include "apps/orbalen/services/service_task.hpp"

#include "base/overloaded.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;

namespace {

// The variant's one text field, empty for a variant without one.
std::string detail_of(const bridge::FfiError& error) {
  // The catch-all accepts variants not listed here, so a new one that carries text compiles
  // without a listing but loses that text.
  return std::visit(base::Overloaded{
                        [](const bridge::FfiError_Corrupted& e) { return e.field0; },
                        [](const bridge::FfiError_InvalidInput& e) { return e.field0; },
                        [](const bridge::FfiError_Io& e) { return e.field0; },
                        [](const bridge::FfiError_Unavailable& e) { return e.field0; },
                        [](const bridge::FfiError_Internal& e) { return e.field0; },
                        [](const bridge::FfiError_SyncStoreUnreadable& e) { return e.field0; },
                        [](const bridge::FfiError_DiskFailed& e) { return e.field0; },
                        [](const auto&) { return std::string(); },
                    },
                    error.value());
}

}  // namespace

core::ServiceError service_error_of(const bridge::CallError& error) {
  core::ServiceError service{error.message()};
  const auto* ffi = error.ffi_error();
  // Without a core error there is no tag to map, so the kind is Other.
  if (ffi == nullptr) {
    service.kind = core::ErrorKind::Other;
    return service;
  }
  // The kinds list the core's variants in tag order.
  service.kind = static_cast<core::ErrorKind>(ffi->tag());
  service.detail = detail_of(*ffi);
  service.cause = ffi->cause();
  if (const auto* removed = ffi->get_if<bridge::FfiError_SharedVaultRemoved>())
    service.unsynced_titles = removed->field0;
  return service;
}

}  // namespace apps::orbalen::services
