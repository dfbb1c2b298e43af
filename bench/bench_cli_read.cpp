// `orbalen read` end to end, from the start of the process to its exit,
// against the real core and its socket server started here (a new vault at
// the client-minimum key cost), measured by hyperfine. Beside it the
// yardsticks: `orbalen --version` (the process start and the parse alone)
// and a socat round trip of the same request frame to the same socket (the
// floor of any client). Prints hyperfine's own table.
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ipc_endpoint.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"

namespace {

constexpr std::string_view reference = "op://Mail/password";

std::string shell_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

// The request as the client writes it, in one length-prefixed frame.
bool write_frame(const std::filesystem::path& path, const std::string& token) {
  const std::string json =
      fmt::format(R"({{"id":"cli","token":"{}","term":"tty:","lang":"en","type":"cli_resolve_ref","reference":"{}"}})",
                  token, reference);
  const auto n = static_cast<std::uint32_t>(json.size());
  std::ofstream out(path, std::ios::binary);
  const char header[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 24)};
  out.write(header, 4);
  out << json;
  return static_cast<bool>(out);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orbalen-bench-read-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::filesystem::create_directories(root / "run");
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (root / "data").c_str(), 1);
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
  const std::string socket = server->endpoint().socket.string();
  auto token_path = platform::ipc_endpoint::token_path();
  if (!token_path || !write_frame(root / "frame.bin", read_text(*token_path))) return 1;

  // The core answers this reference with an error reply until item
  // references land; the round trip and its decoding are the same, so
  // hyperfine ignores the exit status.
  const std::string command = fmt::format(
      "hyperfine -N -i --warmup 5 --runs 100 --command-name 'orbalen read' {} --command-name 'orbalen --version' {} "
      "--command-name 'socat round trip' {}",
      shell_quoted(fmt::format("{} read {}", ORBALEN_BINARY_PATH, reference)),
      shell_quoted(fmt::format("{} --version", ORBALEN_BINARY_PATH)),
      shell_quoted(
          fmt::format("socat -t 5 OPEN:{}!!OPEN:/dev/null UNIX-CONNECT:{}", (root / "frame.bin").string(), socket)));
  const int status = std::system(command.c_str());
  safecore::native_socket::stop_server(*server);
  std::filesystem::remove_all(root);
  return status == 0 ? 0 : 1;
}
