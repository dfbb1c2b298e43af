// `orbalen mcp`: the JSON-RPC loop on standard input and output. One
// message a line each way, handled strictly one after another on the one
// thread: a tool call that waits holds up every later message.
#pragma once

#include <unistd.h>

#include <expected>
#include <string>

#include "cli/ipc/client_context.hpp"
#include "cli/mcp/tools.hpp"

namespace cli::mcp {

struct ServerStreams {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
};

// Resolves the endpoint, records the client name from the environment,
// takes the hand-over and announces it, then answers lines until the input
// ends (success) or a read or write fails (its text). Nothing but whole
// messages is ever written to `streams.output`.
std::expected<void, std::string> serve(ipc::ClientContext& context, ToolBox& tools, ServerStreams streams = {});

// The same with this process's own context and tools.
std::expected<void, std::string> serve_process(ipc::Lang lang, ToolEnvironment environment);

}  // namespace cli::mcp
