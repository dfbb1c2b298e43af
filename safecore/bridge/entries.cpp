// The exported entries of a core library. Compiled into the shared library
// (never into safecore_internal) together with the one source that defines
// wire_table().
#include "safecore/bridge/entries.h"

#include "safecore/attention/user_attention.hpp"
#include "safecore/bridge/blocks.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/fatal.hpp"
#include "safecore/lifecycle/shutdown.hpp"

#define SAFECORE_EXPORT __attribute__((visibility("default")))

namespace {

constexpr const char* unreachable = "internal error: entered unreachable code";

void on_engine_shutdown(void* /*unused*/) { safecore::bridge::process_runtime().engine_shut_down(); }

}  // namespace

namespace safecore::bridge {

Runtime& process_runtime() noexcept {
  // Never destroyed: workers may still run jobs while the process exits.
  static Runtime* const runtime = new Runtime(wire_table());
  return *runtime;
}

}  // namespace safecore::bridge

extern "C" {

SAFECORE_EXPORT void safecore_bridge_dispatch(int32_t function, int64_t reply_port, uint8_t* buffer,
                                              int32_t buffer_length, int32_t used_length) {
  safecore::bridge::process_runtime().dispatch(function, reply_port, buffer, buffer_length, used_length);
}

SAFECORE_EXPORT void safecore_bridge_call_sync(void) { safecore::fatal_error(unreachable); }

SAFECORE_EXPORT int32_t safecore_bridge_content_hash(void) {
  return safecore::bridge::process_runtime().content_hash();
}

SAFECORE_EXPORT uint8_t* safecore_bridge_buffer_allocate(int32_t length) {
  return safecore::bridge::allocate_buffer(length);
}

SAFECORE_EXPORT uint8_t* safecore_bridge_buffer_resize(uint8_t* buffer, int32_t old_length, int32_t new_length) {
  return safecore::bridge::resize_buffer(buffer, old_length, new_length);
}

SAFECORE_EXPORT void safecore_bridge_buffer_free(uint8_t* buffer, int32_t length) {
  safecore::bridge::free_buffer(buffer, length);
}

SAFECORE_EXPORT void safecore_bridge_set_post_hook(SafecorePostFn post) {
  safecore::bridge::process_runtime().set_post_hook(post);
}

SAFECORE_EXPORT intptr_t safecore_bridge_init_engine_api(const SafecoreEngineApi* api) {
  return api != nullptr && api->version == SAFECORE_ENGINE_API_VERSION ? 0 : -1;
}

SAFECORE_EXPORT SafecoreShutdownFn safecore_bridge_shutdown_callback(void) {
  safecore::bridge::process_runtime().engine_started();
  return &on_engine_shutdown;
}

SAFECORE_EXPORT void safecore_bridge_callback_output(int32_t /*call*/, uint8_t* /*buffer*/, int32_t /*buffer_length*/,
                                                     int32_t /*used_length*/) {
  safecore::fatal_error(unreachable);
}

SAFECORE_EXPORT void safecore_bridge_release_block(void* context, void* owner) {
  safecore::bridge::release_reply_block(context, owner);
}

SAFECORE_EXPORT int32_t safecore_bridge_attention_descriptor(void) {
  return safecore::attention::user_attention().descriptor();
}

SAFECORE_EXPORT void safecore_shutdown(void) {
  // The workers first: a job still running may start more of the core's work.
  safecore::bridge::process_runtime().shut_down();
  safecore::lifecycle::shut_down_core();
}

}  // extern "C"
