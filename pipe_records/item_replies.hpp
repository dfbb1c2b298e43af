// The item records of command-line and AI replies: an item's summary in a
// listing, and an item with its custom fields in a read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace pipe_records {

struct CliItemSummary {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> username;
  std::vector<std::string> urls;
  std::int64_t updated_at = 0;
  std::vector<std::string> tags;
  bool ai_readable = false;
  std::optional<std::string> access;  // set by the AI visibility filter only
};

struct CliCustomField {
  std::string label;
  std::string type;
  base::SecretString value;
  bool is_secret = false;  // the server's own judgement; never on the wire
};

// One item as a read gives it; the server fills `selected_field` and its
// value when one field was asked for.
struct CliItemDetail {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<base::SecretString> username;
  std::optional<base::SecretString> password;
  std::vector<base::SecretString> urls;
  std::optional<base::SecretString> totp_seed;
  std::optional<base::SecretString> notes;
  std::optional<std::string> selected_field;
  std::optional<base::SecretString> selected_field_value;
  base::json::Value body;
  std::vector<std::string> tags;
  bool ai_readable = false;
  bool ai_use_only = false;
  std::vector<CliCustomField> custom_fields;
  bool selected_value_secret = false;  // the server's own judgement; never on the wire
};

}  // namespace pipe_records
