// The item records of command-line and AI replies: an item's summary in a
// listing and a custom field of a read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace pipe_records
