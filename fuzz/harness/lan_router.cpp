// LAN sync requests as the server answers them once the connection layer
// has read them: a run of requests against a server over a fresh share
// folder, with one device paired before the input's own requests and the
// pairing window closed. The input holds requests separated by lines "%%";
// in each, the lines method, path, path parameter (none when empty) and
// bearer token ("paired" for the paired device's, none when empty), then
// the body. No request makes the handler throw; without the paired token
// no /v1/ endpoint answers but 401; files stay in the share folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/time.hpp"
#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/lan_sync/server/router.hpp"

namespace lan_router_harness {

namespace fs = std::filesystem;
namespace server = safecore::lan_sync::server;

constexpr std::string_view pairing_code = "482913";
constexpr std::size_t most_requests = 16;

fs::path scratch;

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

std::vector<std::string_view> split_requests(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = input.find("\n%%\n");
    if (at == std::string_view::npos || parts.size() + 1 == most_requests) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  parts.push_back(input);
  return parts;
}

struct Server {
  base::testing::TestClock clock;
  fs::path share = scratch / "share";
  fs::path state_dir = scratch / "state";
  std::optional<server::LanServerState> state;
  std::string token;

  Server() {
    std::error_code error;
    fs::remove_all(share, error);
    fs::remove_all(state_dir, error);
    fs::create_directories(share, error);
    fs::create_directories(state_dir, error);
    if (error) orbalen::fuzz::setup_failed("cannot create " + scratch.string());
    static constexpr std::string_view cert = "certificate bytes";
    state.emplace(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(cert.data()), cert.size()), share,
                  state_dir, std::vector<safecore::lan_sync::DeviceRecord>{}, base::SecretString(pairing_code), clock);
    server::LanRequest pair;
    pair.method = "POST";
    pair.path = "/pair";
    pair.body = R"({"code":")" + std::string(pairing_code) + "\"}";
    const server::LanResponse paired = server::answer_request(*state, pair);
    auto reply = base::json::parse_value(paired.body);
    const base::json::Value* value = reply && reply->is_object() ? reply->find("token") : nullptr;
    if (paired.status != 200 || value == nullptr || !value->is_string())
      orbalen::fuzz::setup_failed("the harness's own pairing failed: " + paired.body);
    token = std::string(value->if_string()->view());
  }
};

server::LanRequest request_of(std::string_view text, const std::string& paired_token) {
  server::LanRequest request;
  request.method = std::string(next_line(text));
  request.path = std::string(next_line(text));
  if (const std::string_view param = next_line(text); !param.empty()) request.path_param = std::string(param);
  if (const std::string_view token = next_line(text); token == "paired")
    request.bearer_token = base::SecretString(paired_token);
  else if (!token.empty())
    request.bearer_token = base::SecretString(token);
  request.body = std::string(text);
  return request;
}

// Every file under the scratch folder is in the share folder or the server's own.
bool files_stay_inside(const Server& served) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(scratch, error), end; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    if (path == served.share || path == served.state_dir) {
      it.disable_recursion_pending();
      continue;
    }
    return false;
  }
  return !error;
}

}  // namespace lan_router_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace lan_router_harness;
  // Named after the fork server (the parent), so the processes of one run reuse one folder.
  scratch = fs::temp_directory_path() / ("orbalen-fuzz-lan_router-" + std::to_string(::getppid()));
  std::atexit(remove_scratch);
  orbalen::fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lan_router_harness;
  Server served;
  for (const std::string_view text : split_requests(orbalen::fuzz::as_text(data, size))) {
    const server::LanRequest request = request_of(text, served.token);
    const server::LanResponse response = server::answer_request(*served.state, request);
    ORBALEN_FUZZ_CHECK(!(response.status == 500 && response.body == "handler panicked"));
    const bool paired = request.bearer_token && request.bearer_token->view() == served.token;
    if (request.path.starts_with("/v1/") && !paired) ORBALEN_FUZZ_CHECK(response.status == 401);
    if (request.path.starts_with("/pair")) ORBALEN_FUZZ_CHECK(response.status != 200);
  }
  ORBALEN_FUZZ_CHECK(files_stay_inside(served));
  return 0;
}
