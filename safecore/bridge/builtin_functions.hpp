// The wire functions the bridge owns itself and that need no other part of
// the core. A generated table may point its entries for these numbers here.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "safecore/bridge/dispatch.hpp"

namespace safecore::bridge {

inline constexpr std::int32_t ping_function_number = 115;          // api::app::ping
inline constexpr std::int32_t version_info_function_number = 205;  // api::app::version_info

// The version text of each of the core's five components in this build.
inline constexpr std::string_view component_version = "0.2.0";

// api::app::ping (message: text) -> text: "orbalen-pong: " and the message. Infallible.
std::unique_ptr<Job> wire_ping(Reader& arguments);

// api::app::version_info () -> AppVersionInfo (five texts: core, crypto,
// vault, sync, audit). Infallible.
std::unique_ptr<Job> wire_version_info(Reader& arguments);

// Content hash of a definition made of these two functions only; the UI
// side compiles in the same value while no generated definition exists.
inline constexpr std::int32_t builtin_content_hash = [] {
  // FNV-1a (32-bit) over the definition's own text.
  constexpr std::string_view definition =
      "115 api::app::ping(message: text) -> text; "
      "205 api::app::version_info() -> AppVersionInfo(text, text, text, text, text)";
  std::uint32_t hash = 2166136261u;
  for (char c : definition) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::int32_t>(hash);
}();

// The table of the two functions above, with builtin_content_hash.
WireTable builtin_wire_table();

}  // namespace safecore::bridge
