// The project records of command-line and AI replies: every project with
// its environments, and one environment with its variables and links,
// with the one descriptor of each that the core's socket server writes,
// the client reads and --json prints (pipe_records/record_forms.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/descriptors.hpp"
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

struct ProjectListReply {
  std::vector<ProjectSummary> items;
  std::uint32_t count = 0;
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

namespace base::json {

// Marks: required and defaulted members are always written; optional ones
// are null when absent in the printed form and left out on the wire; the
// link's address parts and the environment's repository hint are left out
// of both when absent.
#define ORBALEN_PROJECT_REPLY(Type, ...)                         \
  template <>                                                    \
  struct Record<pipe_records::Type> {                            \
    using R = pipe_records::Type;                                \
    static constexpr std::string_view name = #Type;              \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  };

ORBALEN_PROJECT_REPLY(ProjectStageSummary, required("stage", &R::stage), required("protected", &R::is_protected),
                      optional("granted_until", &R::granted_until), defaulted("keys", &R::keys))
ORBALEN_PROJECT_REPLY(ProjectSummary, required("id", &R::id), required("title", &R::title), optional("repo", &R::repo),
                      defaulted("ai_readable", &R::ai_readable), defaulted("version", &R::version),
                      defaulted("stages", &R::stages))
ORBALEN_PROJECT_REPLY(ProjectListReply, required("items", &R::items), required("count", &R::count))
ORBALEN_PROJECT_REPLY(ProjectVariableReply, required("key", &R::key), defaulted("secret", &R::secret),
                      optional("description", &R::description), optional("value", &R::value),
                      optional("error", &R::error), optional("ref_item_id", &R::ref_item_id),
                      optional("ref_field", &R::ref_field), defaulted("also_set_in", &R::also_set_in))
ORBALEN_PROJECT_REPLY(ProjectLinkReply, required("item_id", &R::item_id), defaulted("label", &R::label),
                      optional("title", &R::title), optional("kind", &R::kind),
                      optional("host", &R::host).omitted_when_empty(), optional("port", &R::port).omitted_when_empty(),
                      optional("database", &R::database).omitted_when_empty(),
                      optional("username", &R::username).omitted_when_empty(),
                      optional("url", &R::url).omitted_when_empty())
ORBALEN_PROJECT_REPLY(ProjectGetReply, required("project_id", &R::project_id), required("project", &R::project),
                      required("stage", &R::stage), optional("base_url", &R::base_url),
                      defaulted("protected", &R::is_protected), optional("granted_until", &R::granted_until),
                      defaulted("variables", &R::variables), defaulted("links", &R::links),
                      optional("repo", &R::repo).omitted_when_empty())

#undef ORBALEN_PROJECT_REPLY

}  // namespace base::json
