// Which texts of an item are its secrets: what the history scan searches
// for and what decides whether a secret found there is still current.
#pragma once

#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::api::watchtower {

// Below this many UTF-8 bytes a text is never a secret value.
inline constexpr std::size_t min_secret_bytes = 8;

using SecretValues = std::vector<base::SecretString>;

// The project's secret literals, or the strings under a secret key of the
// body's JSON form, and the password, otp and concealed custom fields; at
// least 8 bytes each, sorted bytewise, each once.
SecretValues item_secret_values(const vault_core::ItemPayload& payload);

// Appends the strings (8 bytes or more) below a secret key ("password",
// "cvv", "token", ...), at any depth; `include` says the walk already is.
void collect_secret_strings(const base::json::Value& value, bool include, SecretValues& out);

}  // namespace safecore::api::watchtower
