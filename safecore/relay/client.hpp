// The client of the maker's relay service, one per relay thread: the five
// calls of the relay protocol over HTTPS, one error text per failed call,
// and the lenient readers of the service's responses (the peer list, the
// minimum phone version filter, the push result of a publish).
//
// The base URL is a setting: https, or http for a loopback host only.
// Certificates are verified, no call follows a redirect and the bearer
// token is sent to the configured host alone. A response body above 1 MiB
// fails the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/error.hpp"

namespace safecore::relay {

inline constexpr std::string_view relay_user_agent = "Orbalen relay";
inline constexpr const char* min_version_variable = "ORBALEN_RELAY_PHONE_MIN_VERSION";

struct RelayClientSettings {
  std::string base_url;
  base::SecretString bearer_token;
  // Trusted in place of the system's roots (a test certificate authority).
  std::optional<std::filesystem::path> ca_file{};
  std::chrono::milliseconds short_limit{15'000};
  std::chrono::milliseconds long_limit{40'000};  // the long poll only
  std::chrono::seconds wait_seconds{25};         // how long the service may hold a long poll
  std::size_t max_body_bytes = 1 << 20;
};

// Every trailing "/" removed.
std::string trim_base_url(std::string_view url);
// Whether a (trimmed) base URL may be used: "relay: base URL must be https
// (http only for a loopback host)" otherwise.
RelayResult<void> check_base_url(std::string_view url);

class RelayClient {
 public:
  static RelayResult<RelayClient> make(RelayClientSettings settings);
  ~RelayClient();
  RelayClient(RelayClient&&) noexcept;
  RelayClient& operator=(RelayClient&&) noexcept;

  const std::string& base_url() const noexcept;

  // GET of base URL + path; the body read as JSON (a body that is not JSON
  // fails with the reader's message). `long_poll` takes the 40 s agent.
  RelayResult<base::json::Value> get(std::string_view path, bool long_poll);
  // POST of a JSON body on the short agent; a response body that is not
  // JSON, an empty one included, gives null.
  RelayResult<base::json::Value> post(std::string_view path, const base::json::Value& body);

  // The calls of the relay protocol. Request ids go into the path: only
  // letters, digits, "-" and "_" are taken ("relay: bad request id").
  RelayResult<base::json::Value> list_peers();
  RelayResult<base::json::Value> publish(std::string_view request_id, std::span<const PeerEnvelope> envelopes);
  RelayResult<base::json::Value> wait_for_answer(std::string_view request_id);
  RelayResult<base::json::Value> check(std::string_view request_id);
  // The result is dropped.
  void revoke(std::string_view request_id);

 private:
  struct Handles;
  explicit RelayClient(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// The publish body: "request_id" and "envelopes", an object from device id
// to envelope (a later pair for one device id replaces an earlier one).
base::json::Value publish_body(std::string_view request_id, std::span<const PeerEnvelope> envelopes);

// The error text of a response with an error status: the three digits, a
// blank and the message ("detail", else "message", when it is a JSON text;
// else the whole body), cut to 200 characters.
std::string error_text(long status, std::string_view body);

// The peers of a peer-list response: elements with text "device_id" and
// "pubkey", in order; everything else skipped.
std::vector<Peer> peer_list(const base::json::Value& response);

// The version pieces: cut at the first blank, "+" or "-", split at ".",
// each piece a decimal number or 0 ("1.3" gives [1, 3], "" gives [0]).
std::vector<std::uint64_t> parse_version(std::string_view text);
// A peer without a text app_version, or with an empty one, always stays.
bool peer_meets_min_version(const base::json::Value& peer, std::span<const std::uint64_t> minimum);
// "ORBALEN_RELAY_PHONE_MIN_VERSION" when set and valid UTF-8, else 1.3.0.
std::vector<std::uint64_t> min_phone_version();
// Drops the peers below the minimum from the response's "peers" array, for
// the request kinds that only newer phones can answer.
void filter_peers_by_version(base::json::Value& response, std::span<const std::uint64_t> minimum);

// Why a publish reached no phone: only for an empty "pushed" array, the
// first text among "failed"'s values in key order, else "no push channel";
// none when "failed" is missing or not an object, or a phone was reached.
std::optional<std::string> push_failure(const base::json::Value& response);

}  // namespace safecore::relay
