/*
 * Pairs this installation with a LAN server by a short code and obtains the bearer token for later
 * requests. run_pair2 sends a SPAKE2 message, derives a key from the server's answer, and sends a
 * confirmation made with that key; finish_reply accepts the token only after checking the server's
 * own confirmation and certificate. pair_by_code starts from an announced fingerprint,
 * pair_with_code from a known certificate, and only the latter can fall back to the older request.
 * Both send the client id stored in the data folder, or null when there is none.
 */
#include "safecore/lan_sync/client/pairing_client.hpp"
#include "safecore/net/lasting_refusal.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/random.hpp"
#include "base/utf8.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/lan_sync/client/lan_agent.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/mdns/service_names.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/spake2.hpp"

namespace safecore::lan_sync::client {

using sync_core::SyncError;
using sync_core::SyncResult;

namespace pairing_client_detail {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives the text quoted and escaped, so a quotation mark in a device name cannot end the string
// early in the hand-built bodies.
std::string json_text(std::string_view text) {
  return std::string(base::json::write_value(base::json::Value(text)).view());
}

// A failed pairing request: refusals are AuthFailed, the rest Unavailable.
SyncError request_error(const net::HttpError& error) {
  if (error.status == 401 || error.status == 403) return SyncError::AuthFailed{};
  return SyncError::Unavailable{error.text, net::is_lasting_refusal(error)};
}

SyncResult<net::HttpReply> post_json(const net::HttpAgent& agent, std::string url, std::string_view body) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back(net::HttpHeader{"Content-Type", base::SecretString("application/json")});
  // Only a view is stored, so the body's text has to outlive the send below.
  request.body = bytes_of(body);
  auto reply = agent.send(request);
  if (!reply) return std::unexpected(request_error(reply.error()));
  return std::move(*reply);
}

SyncResult<base::json::Value> json_body(std::string_view body) {
  auto parsed = base::json::parse_value(body);
  if (!parsed) return std::unexpected(SyncError::serialization(parsed.error()));
  return std::move(*parsed);
}

std::string start_body(const Spake2& spake, const Pair2Request& request) {
  // Base64 has no character that JSON must escape, so the message is pasted between quotes as it
  // is; the name and the id go through json_text.
  std::string body = R"({"msg":")" + base::base64_encode(spake.message(), base::Base64Form::standard_padded) +
                     R"(","device":)" + json_text(request.device_name) + R"(,"device_id":)";
  body += request.device_id ? json_text(*request.device_id) : "null";
  return body + "}";
}

// Steps 8 to 11: the server's confirmation, the token and the certificate.
SyncResult<PairingResult> finish_reply(const base::json::Value& reply, const base::SecretKey32& key,
                                       std::string_view fingerprint) {
  auto confirm = base64_member(reply, "confirm");
  // Only a side that derived the same key can produce this value. It is checked before the token
  // or certificate is read, so nothing from an unconfirmed server is used.
  const auto expected = pair_confirmation(key, confirm_label_server, fingerprint);
  // A confirmation that is absent or cannot be decoded fails in the same way as a wrong one.
  if (!confirm || !base::constant_time_equal(expected, *confirm)) return std::unexpected(SyncError::AuthFailed{});
  const base::SecretString* token = text_member(reply, "token");
  if (token == nullptr) return std::unexpected(SyncError::Serialization{"pair2: no token"});
  auto certificate = base64_member(reply, "cert_der_b64");
  if (!certificate) return std::unexpected(SyncError::Serialization{"pair2: no cert"});
  const std::string received = sha256_hex(*certificate);
  // The certificate in the reply has to be the one the exchange was bound to; otherwise the caller
  // would go on to pin a different one.
  if (!base::constant_time_equal(bytes_of(received), bytes_of(fingerprint)))
    return std::unexpected(SyncError::AuthFailed{});
  return PairingResult{*token, std::vector<std::uint8_t>(certificate->begin(), certificate->end())};
}

bool usable_id(std::string_view text) noexcept {
  // Ids made here have 32 digits, but a stored one of 1 to 64 hex digits in either letter case is
  // kept.
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace pairing_client_detail

SyncResult<Pair2Outcome> run_pair2(const net::HttpAgent& agent, const Pair2Request& request) {
  using namespace pairing_client_detail;
  // One object has to serve the whole exchange: the message it sends and the key it derives in
  // finish belong together, so a second one could not complete the first one's exchange.
  const Spake2 spake(Spake2Side::a, bytes_of(pairing_password(request.code)), spake2_identity_client,
                     spake2_identity_server);
  net::HttpRequest start;
  start.method = "POST";
  start.url = std::string(request.base_url) + "/pair2/start";
  start.headers.push_back(net::HttpHeader{"Content-Type", base::SecretString("application/json")});
  // Needs a name of its own because the request holds only a view of it; a temporary would be gone
  // before the send.
  const std::string start_text = start_body(spake, request);
  start.body = bytes_of(start_text);
  auto started = agent.send(start);
  if (!started) {
    // Only a 404 to this first request means that the exchange is not offered. A 404 to the finish
    // request goes through request_error and becomes Unavailable.
    if (started.error().status == 404) return PairingNotOffered{};
    return std::unexpected(request_error(started.error()));
  }
  auto start_reply = json_body(started->body);
  if (!start_reply) return std::unexpected(std::move(start_reply.error()));
  const base::SecretString* pid = text_member(*start_reply, "pid");
  if (pid == nullptr) return std::unexpected(SyncError::Serialization{"pair2: no pid"});
  auto server_message = base64_member(*start_reply, "msg");
  if (!server_message) return std::unexpected(SyncError::Serialization{"pair2: no msg"});
  // Fails when the server's message cannot be used. A wrong code is not necessarily noticed here;
  // it shows when the confirmations do not match.
  auto key = spake.finish(*server_message);
  if (!key) return std::unexpected(SyncError::AuthFailed{});

  // The fingerprint goes into the confirmation, so the two sides agree only if they mean the same
  // certificate as well as the same code.
  const auto confirm = pair_confirmation(*key, confirm_label_client, request.fingerprint);
  const std::string finish_text = R"({"pid":)" + json_text(pid->view()) + R"(,"confirm":")" +
                                  base::base64_encode(confirm, base::Base64Form::standard_padded) + "\"}";
  // The copy keeps the method and the content type; the address and the body are replaced before
  // sending.
  net::HttpRequest finish = start;
  finish.url = std::string(request.base_url) + "/pair2/finish";
  finish.body = bytes_of(finish_text);
  auto finished = agent.send(finish);
  if (!finished) return std::unexpected(request_error(finished.error()));
  auto finish_json = json_body(finished->body);
  if (!finish_json) return std::unexpected(std::move(finish_json.error()));
  auto result = finish_reply(*finish_json, *key, request.fingerprint);
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

std::string old_server_message() { return std::string(l10n::desktop_texts().lan_peer_too_old()); }

SyncResult<PairingResult> pair_by_code(std::string_view host, std::uint16_t port, std::string_view fingerprint,
                                       std::string_view code) {
  // The verifier compares digit by digit with a lower-case digest, and the confirmations use the
  // same text, so the letter case is settled once here for both.
  const std::string lowered = base::ascii_lower(fingerprint);
  const auto agent = fingerprint_agent(lowered);
  const std::string base_url = lan_base_url(host, port);
  // The request holds views of the address and the fingerprint, which is why both are named locals
  // that outlive the call.
  auto outcome = run_pair2(*agent, Pair2Request{base_url, lowered, code, lan_client_id(), mdns::device_name()});
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // There is no fallback on this path: an old server ends the attempt with a message for the user.
  if (std::holds_alternative<PairingNotOffered>(*outcome))
    return std::unexpected(SyncError::Unavailable{old_server_message()});
  return std::move(std::get<PairingResult>(*outcome));
}

SyncResult<base::SecretString> pair_with_code(std::string_view host, std::uint16_t port,
                                              std::span<const std::uint8_t> certificate_der, std::string_view code) {
  using namespace pairing_client_detail;
  const std::string fingerprint = sha256_hex(certificate_der);
  const auto agent = tls_client_config(certificate_der, lan_timeout_seconds);
  const std::string base_url = lan_base_url(host, port);
  auto outcome = run_pair2(*agent, Pair2Request{base_url, fingerprint, code, lan_client_id(), mdns::device_name()});
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Just the token is returned, since the caller already has the certificate. Going past this line
  // means that the server did not offer the exchange.
  if (auto* paired = std::get_if<PairingResult>(&*outcome)) return std::move(paired->token);

  // The older request carries the code itself, over the same agent that accepts only the given
  // certificate.
  const std::string body = R"({"code":)" + json_text(code) + "}";
  auto posted = post_json(*agent, base_url + "/pair", body);
  if (!posted) return std::unexpected(std::move(posted.error()));
  auto reply = json_body(posted->body);
  if (!reply) return std::unexpected(std::move(reply.error()));
  const base::SecretString* token = text_member(*reply, "token");
  if (token == nullptr) return std::unexpected(SyncError::Serialization{"pair: no token"});
  return *token;
}

std::optional<std::string> lan_client_id_in(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = data_folder / lan_client_id_file_name;
  if (auto text = read_file(file)) {
    // Trimming lets a file that ends in a line break still count as usable.
    const std::string_view trimmed = base::trim_white_space(*text);
    if (pairing_client_detail::usable_id(trimmed)) return std::string(trimmed);
  }
  // Sixteen bytes become 32 hex digits, which usable_id accepts when the file is next read.
  std::array<std::uint8_t, 16> random{};
  if (!base::fill_random(random)) return std::nullopt;
  const std::string id = base::hex_encode(random);
  (void)create_folder_tree(data_folder);
  // The folder's result is ignored because a missing folder makes this write fail anyway. An id
  // that could not be saved is not returned, as the next call would make a different one and the
  // server could not match the two.
  if (!base::write_file_atomic(file, id)) return std::nullopt;
  return id;
}

std::optional<std::string> lan_client_id() {
  auto folder = data_dir();
  // None does not stop pairing: start_body then sends a null device id.
  if (!folder) return std::nullopt;
  return lan_client_id_in(*folder);
}

}  // namespace safecore::lan_sync::client
