/*
 * Turns one request into one reply. Pairing requests are served first and need no token;
 * everything else must carry a token whose digest matches a paired device, and then goes to the
 * file store or the published vault id. Paths are checked before the store sees them, and store
 * errors become 404 or 500 replies. The outermost call turns exceptions into a 500, so none
 * reaches the connection layer. Device list, pairing window and vault id are each read or changed
 * under their own lock.
 */
#include "safecore/lan_sync/server/router.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/server/pairing.hpp"

namespace safecore::lan_sync::server {

namespace router_detail {

constexpr std::uint64_t last_seen_save_seconds = 3600;

LanResponse unauthorized() { return LanResponse::text(401, "unauthorized"); }
LanResponse no_route() { return LanResponse::text(404, "no such route"); }

std::string json_text(std::string_view text) {
  return std::string(base::json::write_value(base::json::Value(text)).view());
}

// A device's digest equal to the token's, compared in constant time.
bool digest_matches(const DeviceRecord& device, std::string_view digest) {
  // The size check comes first because the comparison is over spans of equal length; a stored
  // digest of another length just does not match.
  return device.token_sha256.size() == digest.size() &&
         base::constant_time_equal(
             {reinterpret_cast<const std::uint8_t*>(device.token_sha256.data()), device.token_sha256.size()},
             {reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()});
}

// The token check; the matching device's last_seen moves on (saved hourly).
bool authenticate(LanServerState& state, std::string_view token) {
  // Hashed before the lock is taken, which keeps the time under it short.
  const std::string digest = sha256_hex({reinterpret_cast<const std::uint8_t*>(token.data()), token.size()});
  const std::uint64_t now = state.unix_now();
  return state.devices.with([&](std::vector<DeviceRecord>& devices) {
    for (DeviceRecord& device : devices) {
      if (!digest_matches(device, digest)) continue;
      const std::uint64_t elapsed = now > device.last_seen ? now - device.last_seen : 0;
      device.last_seen = now;
      // A gap of 3600 s or less since the device's previous request just updates memory; 3601 s
      // also writes the file. The lock is still held, so the list cannot change during the save.
      if (elapsed > last_seen_save_seconds) save_devices(state.state_dir, devices);
      return true;
    }
    return false;
  });
}

std::string entries_json(const std::vector<sync_core::RemoteFileEntry>& entries) {
  std::string out = "[";
  for (const auto& entry : entries) {
    // Anything longer than the opening bracket means an entry is already there, so no comma leads
    // or trails and an empty list gives "[]".
    if (out.size() > 1) out.push_back(',');
    // Doubled braces are fmt's way to write single ones. The path goes through the JSON writer, so
    // quotes and control characters in it cannot break the text.
    out += fmt::format("{{\"path\":{},\"size\":{},\"modified_at\":{}}}", json_text(entry.path), entry.size,
                       entry.modified_at);
  }
  out.push_back(']');
  return out;
}

LanResponse handle_list(LanServerState& state) {
  auto entries = state.store.list();
  if (!entries) return LanResponse::text(500, "list: " + entries.error().display());
  return LanResponse::json(entries_json(*entries));
}

LanResponse handle_read_file(LanServerState& state, std::string_view path) {
  auto bytes = state.store.get(path);
  if (!bytes) {
    // A missing file is an ordinary answer for the client and gets 404; other store errors are
    // reported as 500 with their text.
    if (bytes.error().is<sync_core::SyncError::RemoteNotFound>()) return LanResponse::text(404, "not found");
    return LanResponse::text(500, "download: " + bytes.error().display());
  }
  return {200, std::string(octet_stream), std::string(bytes->begin(), bytes->end())};
}

LanResponse handle_meta(LanServerState& state, std::string_view path) {
  auto meta = state.store.head(path);
  if (!meta) {
    if (meta.error().is<sync_core::SyncError::RemoteNotFound>()) return LanResponse::text(404, "not found");
    return LanResponse::text(500, "meta: " + meta.error().display());
  }
  // The etag is a quoted string when the store gives one and a bare null otherwise, so the member
  // is present either way.
  return LanResponse::json(fmt::format("{{\"size\":{},\"modified_at\":{},\"etag\":{}}}", meta->size, meta->modified_at,
                                       meta->etag ? json_text(*meta->etag) : std::string("null")));
}

LanResponse handle_vault(LanServerState& state) {
  // Copied out under the lock, so the reply is built without holding it.
  auto id = state.vault_id.with([](std::optional<std::string>& published) { return published; });
  if (!id) return LanResponse::text(404, "not registered");
  return LanResponse::json("{\"vault_id\":" + json_text(*id) + "}");
}

LanResponse handle_write_file(LanServerState& state, std::string_view path, std::string_view body) {
  auto written = state.store.put(path, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  if (!written) return LanResponse::text(500, "upload: " + written.error().display());
  return LanResponse::text(204, "");
}

LanResponse handle_delete(LanServerState& state, std::string_view path) {
  auto deleted = state.store.delete_file(path);
  if (!deleted) return LanResponse::text(500, "delete: " + deleted.error().display());
  return LanResponse::text(204, "");
}

// The single-step pairing: the code itself in the body.
LanResponse handle_pair(LanServerState& state, std::string_view body) {
  auto parsed = base::json::parse_value(body);
  // Unparsable text, a body that is no object and a missing code all end as a null pointer here
  // and share the 400 below. None of them counts as a failed attempt.
  const base::json::Value* code = parsed && parsed->is_object() ? parsed->find("code") : nullptr;
  if (code == nullptr || !code->is_string()) return LanResponse::text(400, "missing code");
  const std::string_view received = code->if_string()->view();
  const bool matched = state.pairing.with([&](PairingWindow& window) {
    if (!window_open(state, window)) return false;
    const std::string_view open = window.code->view();
    // A code of the wrong length is a failed attempt just like a wrong one of the right length,
    // and both count towards closing the window.
    if (open.size() != received.size() ||
        !base::constant_time_equal({reinterpret_cast<const std::uint8_t*>(open.data()), open.size()},
                                   {reinterpret_cast<const std::uint8_t*>(received.data()), received.size()})) {
      record_failed_attempt(window);
      return false;
    }
    // Cleared under the same lock as the comparison, so of two requests with the right code one
    // pairs and the other is rejected.
    window.code.reset();
    return true;
  });
  if (!matched) return LanResponse::text(403, "pairing rejected");
  // This form sends neither name nor device id, so each success adds a record and replaces none.
  base::SecretString token = register_device(state, "", std::nullopt);
  base::SecretString reply("{\"cert_der_b64\":");
  // The token consists of hex digits, so it is put between quotes without escaping.
  reply.append(json_text(state.cert_der_b64)).append(",\"token\":\"").append(token.view()).append("\"}");
  return LanResponse::json(std::string(reply.view()));
}

// The endpoints that take a path parameter, after the path rule.
std::optional<LanResponse> dispatch_file(LanServerState& state, const LanRequest& request) {
  const bool get = request.method == "GET";
  const bool file = request.path == "/v1/file";
  const bool known = (get && (file || request.path == "/v1/meta")) ||
                     (file && (request.method == "PUT" || request.method == "DELETE"));
  // No answer means that the route is unknown or lacks its path parameter; the caller turns both
  // into 404.
  if (!known || !request.path_param) return std::nullopt;
  const std::string& path = *request.path_param;
  // Must come before each use of the store, as the handlers below pass the path on unchecked.
  if (!is_valid_rel_path(path)) return LanResponse::text(400, "bad path");
  if (get) return file ? handle_read_file(state, path) : handle_meta(state, path);
  if (request.method == "PUT") return handle_write_file(state, path, request.body);
  return handle_delete(state, path);
}

}  // namespace router_detail

// Unlike authenticate, this leaves last_seen alone, so asking about a token does not count as
// activity of the device.
bool token_known(LanServerState& state, std::string_view token) {
  const std::string digest = sha256_hex({reinterpret_cast<const std::uint8_t*>(token.data()), token.size()});
  return state.devices.with([&](std::vector<DeviceRecord>& devices) {
    bool found = false;
    // Goes on after a match, so the time taken does not depend on where in the list the device
    // stands.
    for (const DeviceRecord& device : devices) found |= router_detail::digest_matches(device, digest);
    return found;
  });
}

LanResponse route(LanServerState& state, const LanRequest& request) {
  using namespace router_detail;
  // These come before the token check because a client that is still pairing has no token yet.
  // Other POST requests fall through and get 401 or, with a valid token, 404.
  if (request.method == "POST") {
    if (request.path == "/pair") return handle_pair(state, request.body);
    if (request.path == "/pair2/start") return handle_pair2_start(state, request.body);
    if (request.path == "/pair2/finish") return handle_pair2_finish(state, request.body);
  }
  // Checked before the route is looked at, so a client without a valid token gets 401 for existing
  // and unknown routes alike.
  if (!request.bearer_token || !authenticate(state, request.bearer_token->view())) return unauthorized();
  if (request.method == "GET" && request.path == "/v1/list") return handle_list(state);
  if (request.method == "GET" && request.path == "/v1/vault") return handle_vault(state);
  if (auto answered = dispatch_file(state, request)) return std::move(*answered);
  return no_route();
}

// A poisoned lock or a failed save that throws ends up here as a 500; letting it out of a noexcept
// function would end the process.
LanResponse answer_request(LanServerState& state, const LanRequest& request) noexcept {
  try {
    return route(state, request);
  } catch (...) {
    return LanResponse::text(500, "handler panicked");
  }
}

// Accepts "docs/a.txt" and "a..b". Refuses "/a", "a/", "a//b" and "a/../b": a leading slash and
// empty or ".." segments are out, and so is a backslash anywhere, since some systems read it as a
// separator.
bool is_valid_rel_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (segment.empty() || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace safecore::lan_sync::server
