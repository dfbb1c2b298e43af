// Lenient readers of a tool call's "arguments", the labels shown while a
// call waits for approval, and the item body as the pipe's "body_json".
// None of them fails: a missing, mistyped or blank argument is absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "cli/ipc/language.hpp"
#include "cli/ipc/requests.hpp"

namespace cli::mcp {

// The value under `key` when it is a string, untouched.
// The member of an object; none when it is missing or `args` is no object.
const base::json::Value* arg_member(const base::json::Value& args, std::string_view key);
std::optional<base::SecretString> arg_str(const base::json::Value& args, std::string_view key);
// The same for texts that never hold a secret (names, stages, fields).
std::optional<std::string> arg_text(const base::json::Value& args, std::string_view key);
std::optional<bool> arg_bool(const base::json::Value& args, std::string_view key);
// The first of "item", "item_id", "selector", "id" that holds a string.
std::optional<std::string> arg_item(const base::json::Value& args);
// Trimmed string elements, blank ones dropped.
std::vector<std::string> arg_trimmed_strings(const base::json::Value& array);
// String elements untouched, empty ones kept.
std::vector<std::string> arg_strings(const base::json::Value& array);
// The entries of "needs" that name at least one of name, host, username.
std::vector<ipc::AccessNeedIn> parse_needs(const base::json::Value& needs, const std::optional<std::string>& reason);

// Number and flag words under the known keys become numbers and booleans.
void normalize_body(base::json::Value& value);
// The body object (empty unless a non-empty object is given), normalised,
// with "type" set, as compact JSON.
base::SecretString body_json(std::string_view item_type, const base::json::Value* body);

std::string item_label(const base::json::Value& args, ipc::Lang lang);
std::string project_target_label(const base::json::Value& args);
std::optional<std::string> arg_key(const base::json::Value& args);
std::vector<std::string> need_labels(const base::json::Value& needs);

}  // namespace cli::mcp
