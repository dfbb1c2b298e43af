// "Use, hidden" items: an AI client may fill or inject them but never sees
// their secret values. A detail about to go to such a caller has every
// secret replaced by the mask text and every copy of a secret hidden in its
// other texts (plain or percent-encoded) blotted out.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "safecore/items/secret_field_names.hpp"
#include "safecore/socket_requests/cli_items.hpp"

namespace safecore::socket_requests {

// Item bodies and body JSON compare the secret field names byte for byte,
// project variable records ignoring ASCII case.
using items::is_secret_field_name;
using items::secret_field_names;

inline constexpr std::string_view secret_dots = "●●●●●●";

// The mask in the request's language.
std::string use_only_mask();

void mask_use_only_value(CliItemDetail& detail);

// Every occurrence of each secret, and of its percent-encoded twin, becomes secret_dots.
void scrub_secrets(base::SecretString& text, std::span<const base::SecretString> secrets);
void mask_secret_json(base::json::Value& value, bool force);
void collect_secret_json_strings(const base::json::Value& value, bool force, std::vector<base::SecretString>& out);
void scrub_json_strings(base::json::Value& value, std::span<const base::SecretString> secrets);

// A project variable as a project reply carries it, for next_secret_value.
struct VariableRecord {
  std::optional<base::SecretString> value;
  std::optional<std::string> field;  // the referenced item field
  bool secret = false;
};
// The next secret value longer than 5 bytes from `at` on (which moves past it).
std::optional<std::string_view> next_secret_value(std::span<const VariableRecord> records, std::size_t& at);

}  // namespace safecore::socket_requests
