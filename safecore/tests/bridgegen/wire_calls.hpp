// Calls through the generated table as the UI makes them: one dispatcher
// for the whole test process, as behind the exported entries (never
// destroyed, so its workers outlive every case), and each call's reply
// awaited on a port of its own.
#pragma once

#include <cstdint>
#include <functional>

#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/tests/bridge_test_support.hpp"

namespace bridgegen_test {

inline safecore::bridge::Runtime& process_runtime() {
  static auto* const dispatcher = new safecore::bridge::Runtime(safecore::bridge::wire_table());
  return *dispatcher;
}

// Clears the replies of earlier cases and routes new ones to the collector.
inline void collect_replies() {
  safecore::bridge::test::ReplyCollector::instance().clear();
  process_runtime().set_post_hook(&safecore::bridge::test::ReplyCollector::post);
}

inline safecore::bridge::test::Bytes call_on_port(std::int32_t number, std::int64_t port,
                                                  const std::function<void(safecore::bridge::Writer&)>& encode) {
  const auto arguments = safecore::bridge::test::make_arguments(encode);
  process_runtime().dispatch(number, port, arguments.data, arguments.buffer_length, arguments.used_length);
  return safecore::bridge::test::ReplyCollector::instance().wait_for(port);
}

}  // namespace bridgegen_test
