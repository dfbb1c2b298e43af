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

}  // namespace cli
