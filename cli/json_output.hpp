// JSON for scripts: the two-space pretty form of any value and of the
// shared reply records, with no newline after the closing bracket.
#pragma once

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "cli/ipc/replies.hpp"

namespace cli {

base::SecretString pretty_json(const base::json::Value& value);
// Members in the record's order; absent texts are null, `custom_fields`
// only when there are some.
base::SecretString item_detail_json(const ipc::CliItemDetail& item);
// `request_id` and `retry_after_seconds` only when present.
base::SecretString access_reply_json(const ipc::AccessReply& reply);
// The items of a listing as one array (the reply's count left out).
std::string item_list_json(const std::vector<ipc::CliItemSummary>& items);
// The projects of a listing as one array.
std::string project_list_json(const std::vector<ipc::ProjectSummary>& projects);
// One environment; the project's repository hint is not shown.
base::SecretString project_get_json(const ipc::ProjectGetReply& reply);
// The environment opened and until when (epoch ms).
std::string project_grant_json(const ipc::ProjectGrantReply& reply);
// One resolved reference: {"reference", "value"}.
base::SecretString resolved_json(std::string_view reference, const base::SecretString& value);
// A filled template: {"text"} when printed, {"path"} when written to a file.
base::SecretString filled_json(const base::SecretString& text);
std::string written_json(const std::string& path);

}  // namespace cli
