// Envelopes: a record's JSON text sealed to the one device that is to read
// it (the byte 1 and a libsodium sealed box, in padded standard Base64), with
// the auth codes that show a device of the same account wrote the record.
// Device secret keys and the relay auth key are handed in on every call;
// nothing is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/relay/error.hpp"
#include "safecore/relay/records.hpp"

namespace safecore::relay {

// One approving device as the relay service lists it.
struct Peer {
  std::string device_id;
  std::string public_key;  // hexadecimal
  friend bool operator==(const Peer&, const Peer&) = default;
};

struct PeerEnvelope {
  std::string device_id;
  std::string envelope;
  friend bool operator==(const PeerEnvelope&, const PeerEnvelope&) = default;
};

// The client text a phone shows: "<host> › <client>" when the host is known.
std::string client_text(const RelayPending& pending);

// The request record of a pending request, its auth code set.
RelayResult<RequestPlain> build_request(std::string_view device_secret, const RelayPending& pending,
                                        std::int64_t expires_at, const base::SecretKey32& auth_key);

// One envelope of the same request for each peer, in peer order; the first
// bad peer key fails the whole list.
RelayResult<std::vector<PeerEnvelope>> seal_request(std::string_view device_secret, const RelayPending& pending,
                                                    std::span<const Peer> peers, std::int64_t expires_at,
                                                    const base::SecretKey32& auth_key);

// Opens a request without checking its auth code (verify_request_auth does).
RelayResult<RequestPlain> open_request(std::string_view device_secret, std::string_view envelope);
RelayResult<void> verify_request_auth(const RequestPlain& request, const base::SecretKey32& auth_key);

// Seals a copy of the answer to the requester; with an auth key the copy's
// `auth` is computed afresh, without one it is absent (denials).
RelayResult<std::string> seal_answer(std::string_view requester_public_key, const AnswerPlain& answer,
                                     const base::SecretKey32* auth_key);

// An allowing answer must carry a valid auth code; any other is returned
// unchecked, for the relay loop to judge.
RelayResult<AnswerPlain> open_answer(std::string_view device_secret, std::string_view envelope,
                                     const base::SecretKey32& auth_key);
// A summary must always carry a valid auth code.
RelayResult<SummaryPlain> open_summary(std::string_view device_secret, std::string_view envelope,
                                       const base::SecretKey32& auth_key);

// "ai-inbox/relay-summary" in the data directory (which need not exist);
// none when the data directory cannot be resolved.
std::optional<std::filesystem::path> summary_dir();
// The AI inbox public key from "ai-inbox/pubkey.hex" (trimmed hexadecimal,
// 32 bytes); none for every fault, silently.
std::optional<crypto_core::X25519PublicKey> inbox_public_key();

}  // namespace safecore::relay
