// The JSON-RPC envelope of the MCP server: responses, the error codes it
// produces itself, the server identity and the version handshake.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json/value.hpp"

namespace cli::mcp {

inline constexpr std::string_view server_name = "orbalen";
inline constexpr std::string_view server_version = "1.12.4";
inline constexpr std::string_view latest_version = "2025-11-25";
inline constexpr std::string_view stateless_version = "2026-07-28";

inline constexpr std::string_view meta_protocol_version = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view meta_client_info = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view meta_client_capabilities = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view meta_server_info = "io.modelcontextprotocol/serverInfo";
inline constexpr std::string_view meta_subscription_id = "io.modelcontextprotocol/subscriptionId";

namespace error_code {
inline constexpr std::int32_t parse_error = -32700;
inline constexpr std::int32_t invalid_request = -32600;
inline constexpr std::int32_t method_not_found = -32601;
inline constexpr std::int32_t invalid_params = -32602;
inline constexpr std::int32_t unsupported_version = -32022;
}  // namespace error_code

// {"id", "jsonrpc": "2.0", "result"}.
base::json::Value success_response(base::json::Value id, base::json::Value result);
// {"error": {"code", "data" (only when given), "message"}, "id", "jsonrpc": "2.0"}.
base::json::Value error_response(base::json::Value id, std::int32_t code, std::string_view message,
                                 std::optional<base::json::Value> data = std::nullopt);
// -32601 "method not found: " and the method.
base::json::Value method_not_found(base::json::Value id, std::string_view method);

// {"name": "orbalen", "version": "1.12.4"}.
base::json::Value server_info();

// {"tools": {}}: no other capability is declared. The tool list never
// changes while a process runs, so no list-changed notice is promised.
base::json::Value server_capabilities();

// The version a legacy "initialize" asked for when we speak it, else the
// latest one; never a failure.
std::string_view negotiate_version(const base::json::Value& params);

// Zeroes every string inside a response before it is released (keys stay).
void wipe_value(base::json::Value& value) noexcept;

}  // namespace cli::mcp
