// The two-step LAN pairing as a server with an open window answers it.
// An input starting "genuine\n" is a real client's exchange: its next lines
// are the code the user typed, the device name and the device id; the
// client's SPAKE2 message and key confirmation are made for that code, and
// the pairing succeeds exactly when the typed code is the window's (white
// space around it aside), with a server confirmation the client can check.
// Any other input is pairing messages separated by lines "%%": the first
// posted to /pair2/start, each later one to /pair2/finish with "$PID"
// replaced by the exchange id the server gave; those never pair (only a
// holder of the shared key can confirm), and no message makes the server
// fail or answer with more than its own fields.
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

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "fuzz/driver/fixture.hpp"
#include "fuzz/driver/harness.hpp"
#include "fuzz/driver/round_trip.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/server/router.hpp"
#include "safecore/lan_sync/spake2.hpp"

namespace lan_pairing_harness {

namespace fs = std::filesystem;
namespace lan = safecore::lan_sync;
namespace server = safecore::lan_sync::server;

constexpr std::string_view window_code = "482913";
constexpr std::size_t most_messages = 8;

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

std::vector<std::string_view> split_messages(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = input.find("\n%%\n");
    if (at == std::string_view::npos || parts.size() + 1 == most_messages) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + 4);
  }
  parts.push_back(input);
  return parts;
}

std::string replaced(std::string_view text, std::string_view marker, std::string_view by) {
  std::string out(text);
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + by.size()))
    out.replace(at, marker.size(), by);
  return out;
}

std::string b64(std::span<const std::uint8_t> bytes) {
  return base::base64_encode(bytes, base::Base64Form::standard_padded);
}

// A JSON string of the text; a text that is no UTF-8 is sent as none.
std::string json_quoted(std::string_view text) {
  if (!base::is_valid_utf8(text)) return "null";
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out.push_back(c);
  }
  return out + "\"";
}

struct Server {
  base::testing::TestClock clock;
  fs::path share = scratch / "share";
  fs::path state_dir = scratch / "state";
  std::optional<server::LanServerState> state;

  Server() {
    std::error_code error;
    fs::remove_all(share, error);
    fs::remove_all(state_dir, error);
    fs::create_directories(share, error);
    fs::create_directories(state_dir, error);
    if (error) orbalen::fuzz::setup_failed("cannot create " + scratch.string());
    static constexpr std::string_view cert = "certificate bytes";
    state.emplace(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(cert.data()), cert.size()), share,
                  state_dir, std::vector<lan::DeviceRecord>{}, base::SecretString(window_code), clock);
  }

  server::LanResponse post(std::string_view path, std::string body) {
    server::LanRequest request;
    request.method = "POST";
    request.path = std::string(path);
    request.body = std::move(body);
    const server::LanResponse response = server::answer_request(*state, request);
    ORBALEN_FUZZ_CHECK(!(response.status == 500 && response.body == "handler panicked"));
    return response;
  }
};

// A member of a JSON reply, as text.
std::optional<std::string> reply_text(const server::LanResponse& response, std::string_view key) {
  auto reply = base::json::parse_value(response.body);
  const base::json::Value* value = reply && reply->is_object() ? reply->find(key) : nullptr;
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->if_string()->view());
}

// A started exchange answers with its id and the server's 33-byte message.
std::optional<std::string> started_pid(const server::LanResponse& started) {
  if (started.status != 200) return std::nullopt;
  auto pid = reply_text(started, "pid");
  auto message = reply_text(started, "msg");
  ORBALEN_FUZZ_CHECK(pid && message);
  auto bytes = base::base64_decode(*message, base::Base64Form::standard_padded);
  ORBALEN_FUZZ_CHECK(bytes && bytes->size() == lan::spake2_message_size);
  return pid;
}

void genuine_client(std::string_view rest) {
  const std::string_view typed = next_line(rest);
  const std::string_view device = next_line(rest);
  const std::string_view device_id = next_line(rest);
  Server served;
  const std::string_view password = lan::pairing_password(typed);
  const lan::Spake2 client(lan::Spake2Side::a,
                           std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                           lan::spake2_identity_client, lan::spake2_identity_server);
  const auto started =
      served.post("/pair2/start", "{\"msg\":\"" + b64(client.message()) + "\",\"device\":" + json_quoted(device) +
                                      ",\"device_id\":" + json_quoted(device_id) + "}");
  const auto pid = started_pid(started);
  ORBALEN_FUZZ_CHECK(pid.has_value());
  auto server_message = base::base64_decode(*reply_text(started, "msg"), base::Base64Form::standard_padded);
  auto key = client.finish(*server_message);
  ORBALEN_FUZZ_CHECK(key.has_value());
  const auto confirm = lan::pair_confirmation(*key, lan::confirm_label_client, served.state->fingerprint);
  const auto finished =
      served.post("/pair2/finish", "{\"pid\":" + json_quoted(*pid) + ",\"confirm\":\"" + b64(confirm) + "\"}");
  const bool same_code = password == window_code;
  ORBALEN_FUZZ_CHECK((finished.status == 200) == same_code);
  if (!same_code) return;
  const auto expected = lan::pair_confirmation(*key, lan::confirm_label_server, served.state->fingerprint);
  ORBALEN_FUZZ_CHECK(reply_text(finished, "confirm") == b64(expected));
  ORBALEN_FUZZ_CHECK(reply_text(finished, "token").has_value());
}

void raw_messages(std::string_view input) {
  Server served;
  const std::vector<std::string_view> parts = split_messages(input);
  std::string pid;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i == 0) {
      if (auto started = started_pid(served.post("/pair2/start", std::string(parts[i])))) pid = std::move(*started);
      continue;
    }
    const auto finished = served.post("/pair2/finish", replaced(parts[i], "$PID", pid));
    ORBALEN_FUZZ_CHECK(finished.status != 200);
  }
}

}  // namespace lan_pairing_harness

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace lan_pairing_harness;
  // Named after the fork server (the parent), so the processes of one run reuse one folder.
  scratch = fs::temp_directory_path() / ("orbalen-fuzz-lan_pairing-" + std::to_string(::getppid()));
  std::atexit(remove_scratch);
  orbalen::fuzz::silence_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lan_pairing_harness;
  std::string_view input = orbalen::fuzz::as_text(data, size);
  constexpr std::string_view genuine = "genuine\n";
  if (input.starts_with(genuine))
    genuine_client(input.substr(genuine.size()));
  else
    raw_messages(input);
  return 0;
}
