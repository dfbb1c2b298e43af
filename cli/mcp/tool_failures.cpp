// How a failure of the desktop program or of the pipe becomes a tool
// result, and the text of the unlock panel for each call.
#include "cli/l10n/texts.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/text.hpp"
#include "cli/mcp/tool_call.hpp"
#include "cli/mcp/write_results.hpp"
#include "cli/text/joined.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

using Texts = l10n::CliLocalizations;

json::Value core_failure(ipc::ClientContext& context, const ipc::Failure& failure, const json::Value& args) {
  const Texts& t = l10n::texts(context.lang());
  const std::string_view text = failure.text;
  const pipe_records::ReplyCode code = failure.code();
  switch (failure.reply()) {
    case ipc::ReplyKind::queued:
      ipc::wake_app(context, std::nullopt);
      return ok_result(queued_output(code.detail, args, context.lang()));
    case ipc::ReplyKind::vault_locked: return error_result(t.mcp_failure_vault_locked());
    case ipc::ReplyKind::remote_denied: return error_result(t.mcp_failure_remote_denied());
    case ipc::ReplyKind::remote_failed: return error_result(t.mcp_failure_remote_failed());
    case ipc::ReplyKind::remote_expired: return error_result(t.mcp_failure_remote_expired());
    case ipc::ReplyKind::remote_waiting: return error_result(t.mcp_failure_remote_waiting());
    case ipc::ReplyKind::remote_granted_retry: return error_result(t.mcp_failure_granted_retry());
    default: break;
  }
  // The core marks a failure it did not expect; the agent is told its sentence.
  if (code.internal) return error_result(text.substr(pipe_records::internal_error_prefix.size()));
  return error_result(text);
}

}  // namespace

json::Value failure_result(ipc::ClientContext& context, const ipc::Failure& failure, const json::Value& args) {
  const Texts& t = l10n::texts(context.lang());
  switch (failure.kind) {
    case ipc::FailureKind::no_connection: {
      const bool woken = ipc::wake_app(context, std::nullopt);
      return error_result(woken ? t.mcp_failure_not_running_started() : t.mcp_failure_not_running());
    }
    case ipc::FailureKind::locked_no_window: return error_result(t.mcp_failure_vault_locked_no_window());
    case ipc::FailureKind::remote_waiting: return error_result(t.mcp_failure_remote_waiting());
    case ipc::FailureKind::remote_granted_retry: return error_result(t.mcp_failure_granted_retry());
    case ipc::FailureKind::core: return core_failure(context, failure, args);
    case ipc::FailureKind::exchange: break;
  }
  return error_result(failure.text);
}

namespace {

std::string trimmed_or(const json::Value& args, std::string_view key, std::string_view fallback) {
  std::optional<std::string> text = arg_text(args, key);
  if (!text) return std::string(fallback);
  const std::string_view trimmed = trim_white_space(*text);
  return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

}  // namespace

std::optional<std::string> request_description(std::string_view name, const json::Value& args, ipc::Lang lang) {
  const Texts& t = l10n::texts(lang);
  const auto item = [&] { return item_label(args, lang); };
  const auto project = [&] { return project_target_label(args); };
  const auto key = [&] { return arg_key(args).value_or("?"); };
  const auto title = [&] { return trimmed_or(args, "title", "?"); };
  const auto reference = [&] { return trimmed_or(args, "reference", item()); };
  if (name == "vault_list") return std::string(t.mcp_ask_list());
  if (name == "vault_search") {
    const std::string query = std::string(trim_white_space(arg_text(args, "query").value_or("")));
    return t.mcp_ask_search(query);
  }
  if (name == "vault_request_access") {
    const json::Value* needs = args.is_object() ? args.find("needs") : nullptr;
    const std::string labels = needs ? joined(need_labels(*needs), t.mcp_ask_use_separator()) : std::string();
    return t.mcp_ask_use(labels);
  }
  if (name == "vault_get" || name == "vault_read_ref") return t.mcp_ask_read(reference());
  if (name == "fill_login") return t.mcp_ask_fill_login(item());
  if (name == "fill_app") return t.mcp_ask_fill_app(item());
  if (name == "vault_create") return t.mcp_ask_create(title());
  if (name == "vault_edit") return t.mcp_ask_edit(item());
  if (name == "vault_delete") return t.mcp_ask_delete(item());
  if (name == "project_list") return std::string(t.mcp_ask_project_list());
  if (name == "project_get") return t.mcp_ask_read(project());
  if (name == "project_set_variable") return t.mcp_ask_set_variable(project(), key());
  if (name == "project_set_environment") return t.mcp_ask_set_environment(project());
  if (name == "project_capture") {
    return t.mcp_ask_capture(title(), project());
  }
  if (name == "project_link_item") return t.mcp_ask_link(item(), project());
  if (name == "project_unlink_item") {
    return t.mcp_ask_unlink(item(), project());
  }
  if (name == "project_remove_variable") {
    return t.mcp_ask_remove_variable(project(), key());
  }
  return std::nullopt;
}

}  // namespace cli::mcp
