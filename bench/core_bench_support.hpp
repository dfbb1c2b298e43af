// What the benchmarks that drive the real core through the bridge share:
// loading the core, waiting on a bridge future on the Qt event loop, and a
// vault of generated logins.
#pragma once

#include <dlfcn.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace bench {

namespace bridge = apps::orbalen::bridge;

template <class Future>
auto wait_for(Future future) {
  std::optional<typename Future::Result> result;
  future.then(nullptr, [&](typename Future::Result r) { result.emplace(std::move(r)); });
  while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return std::move(*result);
}

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Loads the core library and connects the client; false (with the reason
// on standard error) when either fails.
inline bool load_core(bridge::BridgeClient& client, const char* library_path, const char* library_name) {
  if (dlopen(library_path, RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "core: %s\n", dlerror());
    return false;
  }
  if (auto ready = client.init(library_name, bridge::generated::content_hash); !ready) {
    std::fprintf(stderr, "core: %s\n", ready.error().message().c_str());
    return false;
  }
  return true;
}

// The loaded core's orderly end, as the desktop program's: its threads are
// joined while the libraries they use still stand. Called once the bridge
// client is gone, before main returns.
inline void shut_down_core_library(const char* library_path) {
  void* handle = dlopen(library_path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return;
  if (void* entry = dlsym(handle, "safecore_shutdown")) reinterpret_cast<void (*)()>(entry)();
  dlclose(handle);
}

// `count` logins "site N" for "https://siteN.example", 200 calls in flight
// at a time; false when any create failed.
inline bool create_logins(bridge::ZelviBridgeApi& api, int count, const std::function<std::string(int)>& password_of,
                          const std::optional<std::string>& notes = std::nullopt) {
  bool all = true;
  for (int done = 0; done < count;) {
    std::vector<bridge::Future<bridge::ItemSummary>> calls;
    for (int i = 0; i < 200 && done < count; ++i, ++done) {
      bridge::ItemInput input;
      input.title = "site " + std::to_string(done);
      input.body = bridge::ItemBodyDto_Login{
          "user" + std::to_string(done),
          base::SecretString(password_of(done)),
          {{"https://site" + std::to_string(done) + ".example", bridge::UrlMatchModeDto::base_domain}},
          {},
          notes};
      calls.push_back(api.create_item(input, std::nullopt));
    }
    for (auto& call : calls)
      if (!wait_for(call)) all = false;
  }
  return all;
}

}  // namespace bench
