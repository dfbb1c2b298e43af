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
#include "pipe_records/item_replies.hpp"
#include "pipe_records/project_replies.hpp"

namespace cli::ipc {

// The records the core's socket server writes, shared with it.
using pipe_records::AccessNeedReply;
using pipe_records::AccessReply;
using pipe_records::CliCustomField;
using pipe_records::CliItemDetail;
using pipe_records::CliItemSummary;
using pipe_records::CliListPage;
using pipe_records::CliListReply;
using pipe_records::ProjectGetReply;
using pipe_records::ProjectLinkReply;
using pipe_records::ProjectListReply;
using pipe_records::ProjectStageSummary;
using pipe_records::ProjectSummary;
using pipe_records::ProjectVariableReply;

struct StatusReply {
  bool running = false;
  bool unlocked = false;
  std::uint32_t protocol_version = 0;
  bool as_ai = false;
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

// cli_resolve_refs: a value for each reference in order, up to the first that
// failed; `error` is that one's failure (the reference after the last value).
struct ResolveManyReply {
  std::vector<ResolveReply> results;
  std::optional<std::string> error;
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
  X(StatusReply) X(CliListReply) X(CliListPage) X(CliItemDetail) X(CliWriteReply) X(CliGenerateReply) X(ResolveReply) \
  X(ResolveManyReply) \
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
