// The AI client's name, recorded once per process in the client context
// (which sends it with every pipe request): the environment's whole value
// first, else the first name a client sends, trimmed and cut to 64
// characters. Every later offer is dropped.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/json/value.hpp"
#include "cli/ipc/client_context.hpp"

namespace cli::mcp {

inline constexpr std::size_t client_name_scalars = 64;

// "ORBALEN_MCP_CLIENT_NAME" when set, UTF-8 and not blank.
void offer_environment_name(ipc::ClientContext& context);

// The "name" of a client-info object when it is a string with something
// left after trimming.
void offer_client_info(ipc::ClientContext& context, const base::json::Value* client_info);

}  // namespace cli::mcp
