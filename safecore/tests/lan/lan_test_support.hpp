// A LAN server state over temporary folders, and a side-A pairing client on
// our own SPAKE2, for the router and pairing tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/server/router.hpp"
#include "safecore/lan_sync/server/state.hpp"
#include "safecore/lan_sync/spake2.hpp"

namespace lan_test_support {

namespace server = safecore::lan_sync::server;
namespace lan = safecore::lan_sync;

// Gives the LAN tests a server they can call without sockets: Fixture owns temporary folders, a
// test clock and a LanServerState, and passes hand-built requests straight to answer_request.
// PairClient plays the client in the two-step pairing; its start body goes to the server, and the
// reply to that is what finish_body needs. The free functions handle files, JSON members and shell
// commands for the tests. Unusable JSON or pairing replies come back as empty strings, so the
// trouble shows in the caller's next check.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first, because ofstream creates none. An existing file is replaced, and
// the temporary stream is closed at the end of the statement, so the text can be read back at
// once.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The JSON member as text ("" when missing).
inline std::string member(std::string_view json, std::string_view key) {
  // Text that is not JSON and a member that is not a string also give an empty result, so a number
  // cannot be read this way.
  auto value = base::json::parse_value(json);
  if (!value) return {};
  const auto* found = value->find(key);
  if (found == nullptr || found->if_string() == nullptr) return {};
  return std::string(found->if_string()->view());
}

// The order of the members matters: share and state_dir are built from root, and state, being
// last, is destroyed before the clock and the folders it was given.
struct Fixture {
  base::testing::TempDir root{"lan-router"};
  base::testing::TestClock clock;
  std::filesystem::path share = root.path() / "share";
  std::filesystem::path state_dir = root.path() / "lan-server";
  std::unique_ptr<server::LanServerState> state;

  explicit Fixture(std::string code = "123456") {
    std::filesystem::create_directories(share);
    std::filesystem::create_directories(state_dir);
    // Plain text serves as the certificate, since requests made through call() pass through no
    // TLS.
    const std::string cert = "certificate bytes";
    state = std::make_unique<server::LanServerState>(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(cert.data()), cert.size()), share,
        state_dir, std::vector<lan::DeviceRecord>{}, base::SecretString(code), clock);
  }

  // Leaving token out sends no bearer token at all, which is a different request from one with an
  // empty token.
  server::LanResponse call(std::string method, std::string path, std::optional<std::string> param = std::nullopt,
                           std::optional<std::string> token = std::nullopt, std::string body = {}) {
    server::LanRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.path_param = std::move(param);
    if (token) request.bearer_token = base::SecretString(*token);
    request.body = std::move(body);
    return server::answer_request(*state, request);
  }

  // Pairs in one step by sending the code itself. The code is fixed in the body, so this suits a
  // Fixture made with the default code.
  std::string pair_token() {
    auto reply = call("POST", "/pair", std::nullopt, std::nullopt, R"({"code":"123456"})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return member(reply.body, "token");
  }
};

// The client's half of a two-step pairing.
struct PairClient {
  lan::Spake2 spake;
  // The client is side a. The two identities go into the key derivation, so the server has to use
  // the same pair for the keys to agree.
  explicit PairClient(std::string_view code)
      : spake(lan::Spake2Side::a,
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(code.data()), code.size()),
              lan::spake2_identity_client, lan::spake2_identity_server) {}

  // The names are put in without JSON escaping, so a quote or backslash in them would change the
  // body. An empty device_id leaves the member out instead of sending an empty string.
  std::string start_body(std::string_view device = "Laptop", std::string_view device_id = "") const {
    std::string body = R"({"msg":")" + base::base64_encode(spake.message(), base::Base64Form::standard_padded) +
                       R"(","device":")" + std::string(device) + "\"";
    if (!device_id.empty()) body += R"(,"device_id":")" + std::string(device_id) + "\"";
    return body + "}";
  }

  // The finish body for a start reply; empty when the reply is unusable.
  std::string finish_body(std::string_view start_reply, std::string_view fingerprint) const {
    auto server_message = base::base64_decode(member(start_reply, "msg"), base::Base64Form::standard_padded);
    if (!server_message) return {};
    auto key = spake.finish(*server_message);
    if (!key) return {};
    // Ties the shared key to the fingerprint the client saw, under the client's own label. The pid
    // from the start reply goes back with it, so the server can find the pairing it belongs to.
    const auto confirm = lan::pair_confirmation(*key, lan::confirm_label_client, fingerprint);
    return R"({"pid":")" + member(start_reply, "pid") + R"(","confirm":")" +
           base::base64_encode(confirm, base::Base64Form::standard_padded) + "\"}";
  }
};

}  // namespace lan_test_support

namespace lan_test_support {

// The status stays -1 when the command could not be started, and is also -1 when it did not exit
// normally.
struct CommandResult {
  std::string output;
  int status = -1;
};

// Runs a shell command; its standard output and exit status.
inline CommandResult run(const std::string& command) {
  CommandResult result;
  // The pipe carries standard output alone; a command that should show its errors has to add 2>&1
  // itself.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // Waits for the command to end. The output has been read to its end by now, so the command
  // cannot be stuck on a full pipe.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Cuts line ends and blanks from the end only; leading blanks and tabs stay.
inline std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The python-spake2 peer script beside this file (by the source folder: the
// compiler cache may shorten __FILE__ to a path relative to the build).
inline std::string peer_script() {
  // Gives the start of a shell command for run(), with a fixed interpreter path so that another
  // python3 in PATH is not picked up.
  return "/usr/bin/python3 " +
         (std::filesystem::path(ORBALEN_SOURCE_DIR) / "safecore" / "tests" / "lan" / "spake2_peer.py").string();
}

}  // namespace lan_test_support
