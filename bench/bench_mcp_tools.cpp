// A vault_search tool call over the official MCP SDK client against the
// real core and its socket server started here (a new vault at the
// client-minimum key cost), beside the same client's call of a trivial SDK
// server's one tool and beside `orbalen read` end to end. The measuring is
// done by bench/mcp_sdk/mcp_tool_calls.mjs (needs `npm ci` there).
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"

int main() {
  char pattern[] = "/tmp/orbalen-bench-mcp-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::filesystem::create_directories(root / "run");
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (root / "data").c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("ORBALEN_LANG", "en", 1);
  ::setenv("ORBALEN_CALLER", "human", 1);
  ::setenv("ORBALEN_MCP_NO_WAKE", "1", 1);

  auto& state = safecore::session::core_state();
  if (!safecore::api::vault::create_vault(state, base::SecretString("bench master password"), std::nullopt,
                                          safecore::test::fast_kdf)) {
    fmt::print(stderr, "couldn't create the vault\n");
    return 1;
  }
  auto server = safecore::native_socket::start_server(std::make_shared<safecore::native_socket::NativeSocketState>());
  if (!server) {
    fmt::print(stderr, "couldn't start the socket server: {}\n", server.error().message);
    return 1;
  }
  const std::string command =
      fmt::format("node '{}/bench/mcp_sdk/mcp_tool_calls.mjs' '{}'", ORBALEN_SOURCE_DIR, ORBALEN_BINARY_PATH);
  const int status = std::system(command.c_str());
  safecore::native_socket::stop_server(*server);
  std::filesystem::remove_all(root);
  return status == 0 ? 0 : 1;
}
