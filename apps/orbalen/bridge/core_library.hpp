// The binding to the core library's exported entries, looked up by name in
// a library that is already loaded in this process.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "apps/orbalen/bridge/call_error.hpp"
#include "safecore/bridge/entries.h"
#include "safecore/bridge/wire.hpp"

namespace apps::orbalen::bridge {

class CoreLibrary {
 public:
  // Opens the already loaded library `name` (dlopen with RTLD_NOLOAD) and
  // binds the entries the UI uses. Library errors name the entry and add a
  // hint for the content-hash and post-hook entries, the first ones bound.
  static std::expected<CoreLibrary, CallError> open(const std::string& name);

  // "by dlopen(<name>)", for error texts.
  const std::string& description() const noexcept { return description_; }

  std::int32_t content_hash() const { return content_hash_(); }
  void set_post_hook(SafecorePostFn post) const { set_post_hook_(post); }
  std::intptr_t init_engine_api(const SafecoreEngineApi* api) const { return init_engine_api_(api); }
  SafecoreShutdownFn shutdown_callback() const { return shutdown_callback_(); }
  void dispatch(std::int32_t function, std::int64_t port, std::uint8_t* buffer, std::int32_t buffer_length,
                std::int32_t used_length) const {
    dispatch_(function, port, buffer, buffer_length, used_length);
  }
  // The core's attention descriptor (safecore/bridge/entries.h); -1 for a
  // core without one, whose UI polls on its timer instead.
  std::int32_t attention_descriptor() const { return attention_descriptor_ ? attention_descriptor_() : -1; }
  // Frees a buffer that never reached the dispatcher (its arguments could not be encoded).
  void free_buffer(std::uint8_t* buffer, std::int32_t length) const { buffer_free_(buffer, length); }

  // A writer over a fresh 8-byte argument buffer that grows through the
  // core's resize entry; policy Error.
  safecore::bridge::Writer new_argument_writer() const;

  static constexpr std::int32_t initial_buffer_length = 8;

 private:
  CoreLibrary() = default;

  std::string description_;
  decltype(&safecore_bridge_content_hash) content_hash_ = nullptr;
  decltype(&safecore_bridge_set_post_hook) set_post_hook_ = nullptr;
  decltype(&safecore_bridge_init_engine_api) init_engine_api_ = nullptr;
  decltype(&safecore_bridge_shutdown_callback) shutdown_callback_ = nullptr;
  decltype(&safecore_bridge_dispatch) dispatch_ = nullptr;
  decltype(&safecore_bridge_buffer_allocate) buffer_allocate_ = nullptr;
  decltype(&safecore_bridge_buffer_resize) buffer_resize_ = nullptr;
  decltype(&safecore_bridge_buffer_free) buffer_free_ = nullptr;
  decltype(&safecore_bridge_attention_descriptor) attention_descriptor_ = nullptr;
};

}  // namespace apps::orbalen::bridge
