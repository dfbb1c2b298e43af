/*
 * Exchanges JSON with a relay server over HTTP to list peers, publish envelopes to them, wait for
 * an answer and revoke a request. RelayClient::make checks the base URL and builds Handles, which
 * keeps the settings and two agents that differ only in their time limit. The calls pass through
 * get or post to Handles::perform, and a status outside 200 to 299 becomes a RelayError worded by
 * error_text. The free functions at the end build and read the JSON without using the network.
 * Version filtering has to come before peer_list, whose Peer entries no longer carry the app
 * version.
 */
#include "safecore/relay/client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "platform/net/https_client.hpp"
#include "platform/net/url.hpp"

namespace safecore::relay {

namespace {

using base::json::Value;
namespace http = platform::net;

constexpr std::size_t error_message_characters = 200;
constexpr std::string_view default_min_version = "1.3.0";

// Request ids are pasted into URL paths, so only characters that cannot alter the path or query
// are let through. An id such as "a/b" or "a?wait=0" is refused, and so is an empty one.
bool is_path_safe_id(std::string_view id) noexcept {
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

struct Exchange {
  long status = 0;
  std::string body;
};

bool is_success(long status) noexcept { return status >= 200 && status < 300; }

// The first `count` characters of well-formed UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    const std::size_t length = base::utf8_sequence_length(text.substr(at));
    // Steps over a whole sequence so that a character is not cut in half: one character of "éa" is
    // two bytes. A reported length of 0 still moves on by one byte, which keeps the loop
    // advancing.
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

// Reads one dotted part of a version. Surrounding blanks are dropped, and the rest must be
// entirely digits: " 3 " gives 3, while "3b", "-3", an empty part or a number too large for 64
// bits gives 0.
std::uint64_t version_piece(std::string_view piece) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const std::size_t first = piece.find_first_not_of(blanks);
  if (first == std::string_view::npos) return 0;
  piece = piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

}  // namespace

namespace {

// The bearer token goes to the configured host only: no redirect is
// followed, so credentials are never sent on to another host.
http::HttpsOptions agent_options(const RelayClientSettings& settings, std::chrono::milliseconds limit) {
  http::HttpsOptions options;
  options.user_agent = std::string(relay_user_agent);
  options.timeout = limit;
  options.connect_timeout = {};
  options.max_redirects = 0;
  // Lets a reply such as 404 come back with its body, which get and post need for building the
  // error text.
  options.status_is_error = false;
  if (settings.ca_file) options.ca_file = settings.ca_file->string();
  return options;
}

}  // namespace

struct RelayClient::Handles {
  Handles(RelayClientSettings given, std::string base)
      : settings(std::move(given)),
        base_url(std::move(base)),
        short_agent(agent_options(settings, settings.short_limit)),
        long_agent(agent_options(settings, settings.long_limit)) {}

  // Must stay declared before the agents: members are initialised in this order, and both agents
  // are built from this member after `given` has been moved into it.
  RelayClientSettings settings;
  std::string base_url;
  http::HttpsClient short_agent;
  http::HttpsClient long_agent;

  // A null post_body leaves the request's default method and sends no body. The result is an error
  // only when no usable reply arrived; whether the status means success is left to the caller.
  RelayResult<Exchange> perform(const http::HttpsClient& agent, const std::string& url,
                                const std::string* post_body) const;
};

RelayResult<Exchange> RelayClient::Handles::perform(const http::HttpsClient& agent, const std::string& url,
                                                    const std::string* post_body) const {
  http::HttpRequest request;
  request.url = url;
  // The header value is assembled in a SecretString so that the token is not copied into an
  // ordinary string here.
  base::SecretString bearer("Bearer ");
  bearer.append(settings.bearer_token.view());
  request.headers.push_back({"Authorization", std::move(bearer)});
  request.reply_limit = settings.max_body_bytes;
  if (post_body != nullptr) {
    request.method = "POST";
    request.headers.push_back({"Content-Type", base::SecretString("application/json")});
    // Only a view of the caller's text, which must stay alive until send returns; post keeps it in
    // a local variable for that reason.
    request.body = std::span(reinterpret_cast<const std::uint8_t*>(post_body->data()), post_body->size());
  }
  auto reply = agent.send(request);
  if (!reply && reply.error().kind == http::HttpErrorKind::too_large)
    return std::unexpected(RelayError{"relay: response body above 1 MiB"});
  if (!reply) return std::unexpected(RelayError{reply.error().text});
  return Exchange{reply->status, std::move(reply->body)};
}

// Request paths start with a slash, so trailing ones are removed to avoid doubling: a base ending
// in "/r//" becomes "/r", and adding "/relay/peers" gives "/r/relay/peers".
std::string trim_base_url(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

RelayResult<void> check_base_url(std::string_view text) {
  if (http::is_secure_or_loopback_url(text)) return {};
  return std::unexpected(RelayError{"relay: base URL must be https (http only for a loopback host)"});
}

// The only way for callers to obtain a new client, so the base URL check cannot be skipped. The
// trimmed base is a separate string, which lets settings be moved into Handles alongside it.
RelayResult<RelayClient> RelayClient::make(RelayClientSettings settings) {
  std::string base = trim_base_url(settings.base_url);
  if (auto checked = check_base_url(base); !checked) return std::unexpected(std::move(checked.error()));
  return RelayClient(std::make_unique<Handles>(std::move(settings), std::move(base)));
}

RelayClient::RelayClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
// Defined here because destroying the unique_ptr needs the full definition of Handles. A
// moved-from client holds a null pointer, so it may only be destroyed or assigned to.
RelayClient::~RelayClient() = default;
RelayClient::RelayClient(RelayClient&&) noexcept = default;
RelayClient& RelayClient::operator=(RelayClient&&) noexcept = default;

const std::string& RelayClient::base_url() const noexcept { return handles_->base_url; }

RelayResult<Value> RelayClient::get(std::string_view path, bool long_poll) {
  const auto& agent = long_poll ? handles_->long_agent : handles_->short_agent;
  auto exchange = handles_->perform(agent, handles_->base_url + std::string(path), nullptr);
  if (!exchange) return std::unexpected(std::move(exchange.error()));
  if (!is_success(exchange->status))
    return std::unexpected(RelayError{error_text(exchange->status, exchange->body), exchange->status});
  // A successful status with a body that is not JSON is an error for get, whose callers need the
  // content; post accepts it.
  auto value = base::json::parse_value(exchange->body);
  if (!value) return std::unexpected(RelayError{value.error().to_string()});
  return std::move(*value);
}

RelayResult<Value> RelayClient::post(std::string_view path, const Value& body) {
  const std::string text(base::json::write_value(body).view());
  auto exchange = handles_->perform(handles_->short_agent, handles_->base_url + std::string(path), &text);
  if (!exchange) return std::unexpected(std::move(exchange.error()));
  if (!is_success(exchange->status))
    return std::unexpected(RelayError{error_text(exchange->status, exchange->body), exchange->status});
  auto value = base::json::parse_value(exchange->body);
  // The status already says that the relay accepted the request, so an empty or non-JSON body
  // yields a default Value instead of an error.
  if (!value) return Value();
  return std::move(*value);
}

RelayResult<Value> RelayClient::list_peers() { return get("/relay/peers", false); }

RelayResult<Value> RelayClient::publish(std::string_view request_id, std::span<const PeerEnvelope> envelopes) {
  return post("/relay/requests", publish_body(request_id, envelopes));
}

// Long poll: wait_seconds is sent to the relay, and the long agent is used so that the reply can
// take that long. The long limit must exceed wait_seconds, or the client gives up before the relay
// answers.
RelayResult<Value> RelayClient::wait_for_answer(std::string_view request_id) {
  if (!is_path_safe_id(request_id)) return std::unexpected(RelayError{"relay: bad request id"});
  return get(fmt::format("/relay/requests/{}?wait={}", request_id, handles_->settings.wait_seconds.count()), true);
}

// Asks for the same resource as wait_for_answer, but without a wait parameter and under the short
// limit.
RelayResult<Value> RelayClient::check(std::string_view request_id) {
  if (!is_path_safe_id(request_id)) return std::unexpected(RelayError{"relay: bad request id"});
  return get(fmt::format("/relay/requests/{}", request_id), false);
}

// Best effort: a bad id is ignored, and a failed request is dropped without telling the caller.
void RelayClient::revoke(std::string_view request_id) {
  if (!is_path_safe_id(request_id)) return;
  (void)post(fmt::format("/relay/requests/{}/revoke", request_id), Value(base::json::Object()));
}

Value publish_body(std::string_view request_id, std::span<const PeerEnvelope> envelopes) {
  base::json::Object by_device;
  // Envelopes are keyed by device id, so if two share an id, the later one replaces the earlier.
  for (const PeerEnvelope& sealed : envelopes) by_device.insert_or_assign(sealed.device_id, Value(sealed.envelope));
  base::json::Object body;
  body.insert_or_assign("request_id", Value(request_id));
  body.insert_or_assign("envelopes", Value(std::move(by_device)));
  return Value(std::move(body));
}

// Words a failed status, preferring "detail" over "message" over the raw body: 404 with
// {"detail":"gone"} gives "404 gone". A "detail" that is not a string does not fall back to
// "message"; the raw body is shown. A body that is not UTF-8 counts as empty, because
// first_characters needs well-formed text.
std::string error_text(long status, std::string_view body) {
  if (!base::is_valid_utf8(body)) body = {};
  std::string_view message = body;
  auto parsed = base::json::parse_value(body);
  if (parsed && parsed->is_object()) {
    const Value* chosen = parsed->find("detail");
    if (chosen == nullptr) chosen = parsed->find("message");
    // The view points into `parsed`, which therefore has to outlive the formatting below.
    if (chosen != nullptr && chosen->is_string()) message = chosen->if_string()->view();
  }
  return fmt::format("{} {}", status, first_characters(message, error_message_characters));
}

std::vector<Peer> peer_list(const Value& response) {
  std::vector<Peer> peers;
  const Value* listed = response.find("peers");
  if (listed == nullptr || !listed->is_array()) return peers;
  for (const Value& element : *listed->if_array()) {
    const Value* device_id = element.find("device_id");
    const Value* pubkey = element.find("pubkey");
    // An incomplete entry is skipped and the others are kept, so one malformed peer does not empty
    // the list.
    if (device_id == nullptr || pubkey == nullptr || !device_id->is_string() || !pubkey->is_string()) continue;
    peers.push_back({std::string(device_id->if_string()->view()), std::string(pubkey->if_string()->view())});
  }
  return peers;
}

// Drops everything from the first blank, plus or minus, then splits at the dots: "1.3.0-beta"
// gives 1, 3, 0 and "1..2" gives 1, 0, 2. The result has at least one element.
std::vector<std::uint64_t> parse_version(std::string_view text) {
  text = text.substr(0, text.find_first_of(" +-"));
  std::vector<std::uint64_t> pieces;
  for (;;) {
    const std::size_t dot = text.find('.');
    pieces.push_back(version_piece(text.substr(0, dot)));
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

// A peer that states no version passes, but one whose version is unreadable counts as 0 and fails
// any minimum above that. Parts compare as numbers, so 1.10 is above 1.9, and missing parts count
// as 0, so 1.3 meets 1.3.0.
bool peer_meets_min_version(const Value& peer, std::span<const std::uint64_t> minimum) {
  const Value* version = peer.find("app_version");
  if (version == nullptr || !version->is_string() || version->if_string()->empty()) return true;
  const auto pieces = parse_version(version->if_string()->view());
  const std::size_t count = std::max(pieces.size(), minimum.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t have = i < pieces.size() ? pieces[i] : 0;
    const std::uint64_t need = i < minimum.size() ? minimum[i] : 0;
    if (have != need) return have > need;
  }
  return true;
}

// The environment variable overrides the built-in minimum when it is set to valid UTF-8. Setting
// it to "0" lets every peer pass.
std::vector<std::uint64_t> min_phone_version() {
  const char* set = std::getenv(min_version_variable);
  if (set != nullptr && base::is_valid_utf8(set)) return parse_version(set);
  return parse_version(default_min_version);
}

// Removes outdated peers from the response in place; a response without a "peers" array is left
// untouched.
void filter_peers_by_version(Value& response, std::span<const std::uint64_t> minimum) {
  base::json::Object* object = response.if_object();
  Value* listed = object == nullptr ? nullptr : object->find("peers");
  if (listed == nullptr || !listed->is_array()) return;
  std::erase_if(*listed->if_array(), [&](const Value& peer) { return !peer_meets_min_version(peer, minimum); });
}

// Reports a failure only when "pushed" is an empty array and "failed" is an object; other shapes
// give nullopt. The first string in "failed" is the reason, so
// {"pushed":[],"failed":{"d1":"expired"}} gives "expired", and an object without strings gives the
// fixed text.
std::optional<std::string> push_failure(const Value& response) {
  const Value* pushed = response.find("pushed");
  if (pushed == nullptr || !pushed->is_array() || !pushed->if_array()->empty()) return std::nullopt;
  const Value* failed = response.find("failed");
  if (failed == nullptr || !failed->is_object()) return std::nullopt;
  for (const auto& member : *failed->if_object())
    if (member.value.is_string()) return std::string(member.value.if_string()->view());
  return std::string("no push channel");
}

}  // namespace safecore::relay
