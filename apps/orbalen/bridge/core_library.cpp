#include "apps/orbalen/bridge/core_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace apps::orbalen::bridge {

namespace {

std::string last_loader_error() {
  const char* error = dlerror();
  return error ? error : "unknown loader error";
}

}  // namespace

std::expected<CoreLibrary, CallError> CoreLibrary::open(const std::string& name) {
  dlerror();
  // The host has loaded the core already; the UI only finds it.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    return std::unexpected(CallError::make(
        CallErrorKind::Library, "the core library " + name + " is not loaded in this process: " + last_loader_error()));
  }
  CoreLibrary library;
  library.description_ = "by dlopen(" + name + ")";

  std::optional<CallError> failure;
  auto bind = [&](auto& slot, const char* entry, bool with_hint) {
    if (failure) return;
    dlerror();
    void* address = dlsym(handle, entry);
    if (!address) {
      std::string message = std::string("Failed to lookup symbol '") + entry + "': " + last_loader_error();
      if (with_hint) {
        message += "; the core library must be loaded into the process before the bridge is initialised (library " +
                   library.description_ + ")";
      }
      failure = CallError::make(CallErrorKind::Library, std::move(message));
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  bind(library.content_hash_, safecore::bridge::entry_names::content_hash, true);
  bind(library.set_post_hook_, safecore::bridge::entry_names::set_post_hook, true);
  bind(library.init_engine_api_, safecore::bridge::entry_names::init_engine_api, false);
  bind(library.shutdown_callback_, safecore::bridge::entry_names::shutdown_callback, false);
  bind(library.dispatch_, safecore::bridge::entry_names::dispatch, false);
  bind(library.buffer_allocate_, safecore::bridge::entry_names::buffer_allocate, false);
  bind(library.buffer_resize_, safecore::bridge::entry_names::buffer_resize, false);
  bind(library.buffer_free_, safecore::bridge::entry_names::buffer_free, false);
  if (failure) return std::unexpected(std::move(*failure));
  // Optional: without it the UI keeps its timed poll.
  if (void* address = dlsym(handle, safecore::bridge::entry_names::attention_descriptor))
    library.attention_descriptor_ = reinterpret_cast<decltype(library.attention_descriptor_)>(address);
  return library;
}

safecore::bridge::Writer CoreLibrary::new_argument_writer() const {
  return safecore::bridge::Writer(buffer_allocate_(initial_buffer_length), initial_buffer_length, buffer_resize_,
                                  safecore::bridge::OnMalformed::Error);
}

}  // namespace apps::orbalen::bridge
