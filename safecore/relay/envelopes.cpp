/*
 * Builds, seals and opens the relay's records. Outgoing records get their auth code first, are
 * then written as JSON and sealed to the recipient's public key; incoming ones take the reverse
 * path through open_text and open_record, and the auth code is checked last. Sealing needs only a
 * public key and so says nothing about the sender, which is why the code inside the record
 * matters. Each step returns its error, and the first one ends the call. The last two functions
 * only find the summary folder and the inbox key on disk.
 */
#include "safecore/relay/envelopes.hpp"

#include <utility>

#include "base/encoding.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/relay/keys.hpp"

namespace safecore::relay {

namespace {

// A view without a copy: the text must outlive it. A temporary passed in the argument of a
// check_auth call lives until that call has returned.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

RelayResult<std::string> seal_text(const crypto_core::X25519PublicKey& recipient, const base::SecretString& json) {
  auto blob = crypto_core::seal_to_public_key(json.as_bytes(), recipient);
  if (!blob) return std::unexpected(RelayError{"seal: " + blob.error().describe()});
  return base::base64_encode(*blob, base::Base64Form::standard_padded);
}

// The opened JSON text of an envelope for this device.
RelayResult<base::SecretBytes> open_text(std::string_view device_secret, std::string_view envelope) {
  auto device = parse_device_key(device_secret);
  if (!device) return std::unexpected(std::move(device.error()));
  auto blob = base::base64_decode(envelope, base::Base64Form::standard_padded);
  if (!blob) return std::unexpected(RelayError{"envelope: bad base64"});
  auto opened = crypto_core::open_sealed(*blob, device->secret);
  if (!opened) return std::unexpected(RelayError{"envelope: cannot open"});
  return std::move(*opened);
}

// The reader gets a view into the opened bytes, which are gone when this function returns, so the
// record must own everything it keeps.
template <class Record, class Reader>
RelayResult<Record> open_record(std::string_view device_secret, std::string_view envelope, Reader read) {
  auto opened = open_text(device_secret, envelope);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto record = read(std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()));
  if (!record) return std::unexpected(RelayError{"envelope json: " + record.error()});
  return std::move(*record);
}

}  // namespace

std::string client_text(const RelayPending& pending) {
  if (!pending.host) return pending.client;
  return *pending.host + " \u203a " + pending.client;
}

RelayResult<RequestPlain> build_request(std::string_view device_secret, const RelayPending& pending,
                                        std::int64_t expires_at, const base::SecretKey32& auth_key) {
  // The public half is derived from the device secret and travels in the record, so that the phone
  // can seal its answer to this device.
  auto requester = device_public_key_hex(device_secret);
  if (!requester) return std::unexpected(std::move(requester.error()));
  RequestPlain request;
  request.v = request_version(pending.kind, pending.project.has_value(), pending.verified);
  request.request_id = pending.id;
  request.client = client_text(pending);
  request.kind = pending.kind;
  request.selector = pending.selector;
  request.field = pending.field;
  request.detail = pending.detail;
  request.project = pending.project;
  request.verified = pending.verified;
  request.requester_pubkey = std::move(*requester);
  request.expires_at = expires_at;
  // Must come last: the code is computed from the filled record, and a change afterwards to a
  // field it covers would make verify_request_auth fail.
  request.auth = hmac_hex(auth_key, request_auth_text(request));
  return request;
}

RelayResult<std::vector<PeerEnvelope>> seal_request(std::string_view device_secret, const RelayPending& pending,
                                                    std::span<const Peer> peers, std::int64_t expires_at,
                                                    const base::SecretKey32& auth_key) {
  auto request = build_request(device_secret, pending, expires_at, auth_key);
  if (!request) return std::unexpected(std::move(request.error()));
  // Written once and sealed separately for each peer, so all phones read the same request with the
  // same auth code and expiry.
  const base::SecretString json = write_request(*request);
  std::vector<PeerEnvelope> sealed;
  sealed.reserve(peers.size());
  for (const Peer& peer : peers) {
    auto key = parse_public_key(peer.public_key);
    if (!key) return std::unexpected(std::move(key.error()));
    auto envelope = seal_text(*key, json);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    sealed.push_back({peer.device_id, std::move(*envelope)});
  }
  return sealed;
}

RelayResult<RequestPlain> open_request(std::string_view device_secret, std::string_view envelope) {
  return open_record<RequestPlain>(device_secret, envelope, read_request);
}

RelayResult<void> verify_request_auth(const RequestPlain& request, const base::SecretKey32& auth_key) {
  return check_auth(request.auth, auth_key, bytes_of(request_auth_text(request)));
}

RelayResult<std::string> seal_answer(std::string_view requester_public_key, const AnswerPlain& answer,
                                     const base::SecretKey32* auth_key) {
  AnswerPlain copy = answer.clone();
  // Clears a code the caller's answer may already carry, so that an old one is never sealed along
  // when no key is given.
  copy.auth.reset();
  if (auth_key != nullptr) copy.auth = hmac_hex(*auth_key, answer_auth_text(copy).as_bytes());
  auto key = parse_public_key(requester_public_key);
  if (!key) return std::unexpected(std::move(key.error()));
  return seal_text(*key, write_answer(copy));
}

RelayResult<AnswerPlain> open_answer(std::string_view device_secret, std::string_view envelope,
                                     const base::SecretKey32& auth_key) {
  auto answer = open_record<AnswerPlain>(device_secret, envelope, read_answer);
  if (!answer) return answer;
  // Only an allowing answer can release an item or a key, so it is refused without a valid code.
  // Callers must not use the content of any other decision, as it comes back unchecked.
  if (answer->decision == "allow") {
    auto checked = check_auth(answer->auth, auth_key, answer_auth_text(*answer).as_bytes());
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  return answer;
}

RelayResult<SummaryPlain> open_summary(std::string_view device_secret, std::string_view envelope,
                                       const base::SecretKey32& auth_key) {
  auto summary = open_record<SummaryPlain>(device_secret, envelope, read_summary);
  if (!summary) return summary;
  // Checked without condition, unlike in open_answer: a summary has no decision that could excuse
  // a missing code.
  auto checked = check_auth(summary->auth, auth_key, bytes_of(summary_auth_text(*summary)));
  if (!checked) return std::unexpected(std::move(checked.error()));
  return summary;
}

// Only builds the path; the folder is neither created nor looked for.
std::optional<std::filesystem::path> summary_dir() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return ai_inbox_folder(*data) / "relay-summary";
}

std::optional<crypto_core::X25519PublicKey> inbox_public_key() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  auto text = read_file(ai_inbox_folder(*data) / "pubkey.hex");
  if (!text) return std::nullopt;
  constexpr std::string_view blanks = " \t\n\r\f\v";
  std::string_view trimmed = *text;
  // For " ab\n" this leaves "ab\n", and the next line cuts it to "ab". In a text of blanks alone
  // the search gives npos, which the minimum turns into the full length; npos + 1 then wraps to 0,
  // so the result is an empty text and no position is out of range.
  trimmed.remove_prefix(std::min(trimmed.find_first_not_of(blanks), trimmed.size()));
  trimmed = trimmed.substr(0, trimmed.find_last_not_of(blanks) + 1);
  auto key = parse_public_key(trimmed);
  if (!key) return std::nullopt;
  return *key;
}

}  // namespace safecore::relay
