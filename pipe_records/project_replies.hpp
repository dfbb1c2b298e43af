// The project records of command-line and AI replies: every project with
// its environments, and one environment with its variables and links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/secret.hpp"

namespace pipe_records {

struct ProjectStageSummary {
  std::string stage;
  bool is_protected = false;  // "protected"
  std::optional<std::int64_t> granted_until;
  std::vector<std::string> keys;
};

struct ProjectSummary {
  std::string id;
  std::string title;
  std::optional<std::string> repo;
  bool ai_readable = false;
  std::uint32_t version = 0;
  std::vector<ProjectStageSummary> stages;
};

struct ProjectVariableReply {
  std::string key;
  bool secret = false;
  std::optional<std::string> description;
  std::optional<base::SecretString> value;
  std::optional<std::string> error;
  std::optional<std::string> ref_item_id;
  std::optional<std::string> ref_field;
  std::vector<std::string> also_set_in;
};

struct ProjectLinkReply {
  std::string item_id;
  std::string label;
  std::optional<std::string> title;
  std::optional<std::string> kind;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::optional<std::string> database;
  std::optional<std::string> username;
  std::optional<std::string> url;
};

struct ProjectGetReply {
  std::string project_id;
  std::string project;
  std::string stage;
  std::optional<std::string> base_url;
  bool is_protected = false;  // "protected"
  std::optional<std::int64_t> granted_until;
  std::vector<ProjectVariableReply> variables;
  std::vector<ProjectLinkReply> links;
  std::optional<std::string> repo;
};

}  // namespace pipe_records
