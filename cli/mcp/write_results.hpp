// Results of the writing tools and the project tools.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "cli/ipc/language.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/mcp/results.hpp"

namespace cli::mcp {

// The action word of a reply checked against the write-result enum; an
// absent word is `fallback`. A word outside the enum is the error text.
std::expected<std::string, std::string> checked_action(const std::optional<std::string>& action,
                                                       std::string_view fallback, ipc::Lang lang);

// T = action ": " title " (" id ")"; S = {action, id, title}.
ToolOutput write_output(std::string_view action, std::string_view title, std::string_view id);
// A reply whose action is "cancelled", "needs_decision" or "pending_decision".
std::optional<ToolOutput> pending_write_output(const ipc::CliWriteReply& reply);

// The outputs below fail only on an action word outside the enum.
std::expected<ToolOutput, std::string> created_output(const ipc::CliWriteReply& reply, ipc::Lang lang);
// vault_edit, project_set_environment and project_remove_variable: the
// reply's action, "updated" when it sends none.
std::expected<ToolOutput, std::string> updated_output(const ipc::CliWriteReply& reply, ipc::Lang lang);
// vault_delete: the reply's action, "moved to trash" when it sends none.
std::expected<ToolOutput, std::string> trashed_output(const ipc::CliWriteReply& reply, ipc::Lang lang);
std::expected<ToolOutput, std::string> project_write_output(const ipc::CliWriteReply& reply, ipc::Lang lang);

// A write the desktop program put in its inbox while locked.
ToolOutput queued_output(std::string_view inbox_id, const base::json::Value& args, ipc::Lang lang);

ToolOutput project_list_output(const ipc::ProjectListReply& reply);
ToolOutput project_get_output(const ipc::ProjectGetReply& reply);

}  // namespace cli::mcp
