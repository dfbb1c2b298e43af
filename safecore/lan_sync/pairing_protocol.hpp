// What both ends of pairing agree on: the window's limits, the SPAKE2
// identities, the password form of a code and the key confirmation bound to
// the server certificate's fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace base::json {
class Value;
}

namespace safecore::lan_sync {

inline constexpr std::string_view spake2_identity_client = "orbalen-lan-client";
inline constexpr std::string_view spake2_identity_server = "orbalen-lan-server";
inline constexpr std::string_view confirm_label_client = "orbalen-lan-pair-v2-client-confirm";
inline constexpr std::string_view confirm_label_server = "orbalen-lan-pair-v2-server-confirm";
static_assert(spake2_identity_client.size() == 18 && spake2_identity_server.size() == 18);
static_assert(confirm_label_client.size() == 34 && confirm_label_server.size() == 34);

inline constexpr std::uint64_t pairing_window_seconds = 300;  // expired from 301 on
inline constexpr std::uint32_t max_failed_attempts = 5;
inline constexpr std::uint64_t pending_exchange_seconds = 120;
inline constexpr std::size_t max_pending_exchanges = 8;
inline constexpr std::size_t max_device_name_chars = 64;
inline constexpr std::size_t max_device_id_chars = 64;

// Six decimal digits with leading zeros.
std::string pairing_code_text(std::uint32_t number);
// A new code from the secure random source, without modulo bias.
base::SecretString new_random_pairing_code();

// The SPAKE2 password of a code: its bytes without leading and trailing
// Unicode white space.
std::string_view pairing_password(std::string_view code);

// HMAC-SHA-256 under the shared key over the label and the fingerprint in
// lower case.
std::array<std::uint8_t, 32> pair_confirmation(const base::SecretKey32& key, std::string_view label,
                                               std::string_view fingerprint);

// A pairing message's member as text or as standard Base64 bytes, when
// present and of that form.
const base::SecretString* text_member(const base::json::Value& body, std::string_view key);
std::optional<base::SecretBytes> base64_member(const base::json::Value& body, std::string_view key);

}  // namespace safecore::lan_sync
