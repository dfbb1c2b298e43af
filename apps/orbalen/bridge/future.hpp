// The result of a bridge call, delivered later on the GUI thread: the UI's
// one future type (app_core/async/future.hpp) with the bridge's CallError.
//
//   client.call<std::string>(...).then(this, [this](Future<std::string>::Result result) {
//     if (result) show(*result); else report(result.error());
//   });
#pragma once

#include "app_core/async/future.hpp"
#include "apps/orbalen/bridge/call_error.hpp"

namespace apps::orbalen::bridge {

template <class T>
using Future = app_core::async::Future<T, CallError>;
template <class T>
using Promise = app_core::async::Promise<T, CallError>;

}  // namespace apps::orbalen::bridge
