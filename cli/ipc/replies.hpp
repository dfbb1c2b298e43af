// The reply envelope and the reply records, read from the core's frames.
// Secret values (passwords, notes, resolved values) are wiping texts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace cli::ipc {

struct StatusReply {
  bool running = false;
  bool unlocked = false;
  std::uint32_t protocol_version = 0;
  bool as_ai = false;
};

struct CliItemSummary {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> username;
  std::vector<std::string> urls;
  std::int64_t updated_at = 0;
  std::vector<std::string> tags;
  bool ai_readable = false;
  std::optional<std::string> access;
};

struct CliListReply {
  std::vector<CliItemSummary> items;
  std::uint32_t count = 0;
};

struct CliCustomField {
  std::string label;
  std::string type;
  base::SecretString value;
};

struct CliItemDetail {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> username;
  std::optional<base::SecretString> password;
  std::vector<std::string> urls;
  std::optional<base::SecretString> totp_seed;
  std::optional<base::SecretString> notes;
  std::optional<std::string> selected_field;
  std::optional<base::SecretString> selected_field_value;
  base::json::Value body;
  std::vector<std::string> tags;
  bool ai_readable = false;
  bool ai_use_only = false;
  std::vector<CliCustomField> custom_fields;
};

struct CliWriteReply {
  std::string id;
  std::string title;
  std::optional<std::string> stage;
  std::optional<std::string> key;
  std::optional<std::string> address;
  std::optional<std::string> warning;
  std::optional<std::string> action;
  std::optional<std::string> hint;
  std::optional<std::uint32_t> retry_after_seconds;
};

struct CliGenerateReply {
  base::SecretString password;
  double entropy_bits = 0;
};

struct ResolveReply {
  base::SecretString value;
};

struct FillLoginReply {
  std::string item_id;
  std::string title;
  std::string url;
  bool queued = false;
  std::string note;
};

struct FillAppReply {
  std::string item_id;
  std::string title;
  std::string device;
  std::string model;
  std::string app;
  std::string field;
  bool filled = false;
  std::string note;
};

struct AccessNeedReply {
  std::string query;
  std::string status;
  std::vector<std::string> item_ids;
};

struct AccessReply {
  std::string status;
  std::optional<std::string> request_id;
  std::vector<CliItemSummary> items;
  std::vector<AccessNeedReply> needs;
  std::string hint;
  std::optional<std::uint32_t> retry_after_seconds;
};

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

struct ProjectGrantReply {
  std::string project;
  std::string stage;
  std::int64_t until = 0;
};

template <class R>
struct EnvelopeOut {
  std::optional<std::string> id;
  bool ok = false;
  std::optional<R> data;
  std::optional<std::string> error;
};

// Reads one reply payload, whole. The errors name the role, the key or the
// expected record and the line and column, never the input.
template <class R>
std::expected<EnvelopeOut<R>, base::json::JsonError> decode_reply(std::string_view payload);

// Any JSON value by the same reading rules (every level counted).
std::expected<base::json::Value, base::json::JsonError> parse_json_value(std::string_view payload);

// One record alone, by the same rules (for the nested records as well).
template <class R>
std::expected<R, base::json::JsonError> read_record(std::string_view text);

// A record's compact JSON in declaration order, as the core writes it (for
// test stand-ins of the core and for the commands' JSON output).
template <class R>
base::SecretString write_record(const R& record);

// The records the client reads, each instantiated once in replies.cpp.
// clang-format off
#define ORBALEN_CLI_REPLY_RECORDS(X) \
  X(StatusReply) X(CliListReply) X(CliItemDetail) X(CliWriteReply) X(CliGenerateReply) X(ResolveReply) \
  X(FillLoginReply) X(FillAppReply) X(AccessReply) X(ProjectListReply) X(ProjectGetReply) X(ProjectGrantReply)

#define ORBALEN_CLI_NESTED_RECORDS(X) \
  X(CliItemSummary) X(CliCustomField) X(AccessNeedReply) X(ProjectSummary) X(ProjectStageSummary) \
  X(ProjectVariableReply) X(ProjectLinkReply)
// clang-format on

#define ORBALEN_CLI_DECLARE_REPLY(R) \
  extern template std::expected<EnvelopeOut<R>, base::json::JsonError> decode_reply<R>(std::string_view payload);
#define ORBALEN_CLI_DECLARE_RECORD(R)                                                            \
  extern template std::expected<R, base::json::JsonError> read_record<R>(std::string_view text); \
  extern template base::SecretString write_record<R>(const R& record);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DECLARE_REPLY)
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DECLARE_RECORD)
ORBALEN_CLI_NESTED_RECORDS(ORBALEN_CLI_DECLARE_RECORD)
#undef ORBALEN_CLI_DECLARE_REPLY
#undef ORBALEN_CLI_DECLARE_RECORD

}  // namespace cli::ipc
