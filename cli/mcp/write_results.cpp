#include "cli/mcp/write_results.hpp"

#include <array>

#include "cli/l10n/texts.hpp"
#include "cli/mcp/arguments.hpp"
#include "cli/mcp/results.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

constexpr std::array<std::string_view, 9> write_actions{"created",        "created (ai-readable)", "updated",
                                                        "moved to trash", "linked_existing",       "queued",
                                                        "needs_decision", "pending_decision",      "cancelled"};

std::string_view warning_note(ipc::Lang lang) { return l10n::texts(lang).mcp_write_warning(); }

void append_warning(ToolOutput& output, std::string_view warning, ipc::Lang lang) {
  std::string text(output.text.view());
  text.append(warning_note(lang)).append(warning);
  output.text = text;
  output.structured.insert_or_assign("warning", warning);
}

std::expected<ToolOutput, std::string> fixed_write(const ipc::CliWriteReply& reply, std::string_view fallback,
                                                   ipc::Lang lang) {
  if (std::optional<ToolOutput> pending = pending_write_output(reply)) return std::move(*pending);
  auto action = checked_action(reply.action, fallback, lang);
  if (!action) return std::unexpected(std::move(action.error()));
  return write_output(*action, reply.title, reply.id);
}

}  // namespace

std::expected<std::string, std::string> checked_action(const std::optional<std::string>& action,
                                                       std::string_view fallback, ipc::Lang lang) {
  if (!action) return std::string(fallback);
  for (std::string_view known : write_actions)
    if (known == *action) return *action;
  return std::unexpected(l10n::texts(lang).mcp_unknown_write_action(*action));
}

ToolOutput write_output(std::string_view action, std::string_view title, std::string_view id) {
  ToolOutput output;
  std::string text(action);
  text.append(": ").append(title).append(" (").append(id).append(")");
  output.text = text;
  output.structured.insert_or_assign("action", action);
  output.structured.insert_or_assign("id", id);
  output.structured.insert_or_assign("title", title);
  return output;
}

std::optional<ToolOutput> pending_write_output(const ipc::CliWriteReply& reply) {
  if (!reply.action) return std::nullopt;
  const std::string& action = *reply.action;
  if (action != "cancelled" && action != "needs_decision" && action != "pending_decision") return std::nullopt;
  ToolOutput output;
  std::string text = action + ": " + reply.title;
  output.structured.insert_or_assign("action", std::string_view(action));
  output.structured.insert_or_assign("id", std::string_view(reply.id));
  output.structured.insert_or_assign("title", std::string_view(reply.title));
  if (reply.hint) {
    output.structured.insert_or_assign("hint", std::string_view(*reply.hint));
    text.append("\n").append(*reply.hint);
  }
  if (reply.retry_after_seconds) output.structured.insert_or_assign("retry_after_seconds", *reply.retry_after_seconds);
  output.text = text;
  return output;
}

std::expected<ToolOutput, std::string> created_output(const ipc::CliWriteReply& reply, ipc::Lang lang) {
  if (std::optional<ToolOutput> pending = pending_write_output(reply)) return std::move(*pending);
  auto action = checked_action(reply.action, "created (ai-readable)", lang);
  if (!action) return std::unexpected(std::move(action.error()));
  if (*action == "linked_existing") {
    ToolOutput output = write_output("linked_existing", reply.title, reply.id);
    append_warning(output, reply.warning.value_or(""), lang);
    return output;
  }
  // A new item is opened to AI as "Use & view"; that is what the label says.
  const std::string_view shown = *action == "created" ? std::string_view("created (ai-readable)") : *action;
  ToolOutput output = write_output(shown, reply.title, reply.id);
  if (reply.warning) append_warning(output, *reply.warning, lang);
  return output;
}

std::expected<ToolOutput, std::string> updated_output(const ipc::CliWriteReply& reply, ipc::Lang lang) {
  return fixed_write(reply, "updated", lang);
}

std::expected<ToolOutput, std::string> trashed_output(const ipc::CliWriteReply& reply, ipc::Lang lang) {
  return fixed_write(reply, "moved to trash", lang);
}

std::expected<ToolOutput, std::string> project_write_output(const ipc::CliWriteReply& reply, ipc::Lang lang) {
  if (std::optional<ToolOutput> pending = pending_write_output(reply)) return std::move(*pending);
  auto action = checked_action(reply.action, "updated", lang);
  if (!action) return std::unexpected(std::move(action.error()));
  const std::string& address = reply.address ? *reply.address : reply.title;
  ToolOutput output;
  std::string text = *action + ": " + address;
  if (reply.warning) text.append(warning_note(lang)).append(*reply.warning);
  output.text = text;
  output.structured.insert_or_assign("action", std::string_view(*action));
  output.structured.insert_or_assign("address", std::string_view(address));
  output.structured.insert_or_assign("id", std::string_view(reply.id));
  output.structured.insert_or_assign("title", std::string_view(reply.title));
  if (reply.stage) output.structured.insert_or_assign("stage", std::string_view(*reply.stage));
  if (reply.key) output.structured.insert_or_assign("key", std::string_view(*reply.key));
  if (reply.warning) output.structured.insert_or_assign("warning", std::string_view(*reply.warning));
  return output;
}

ToolOutput queued_output(std::string_view inbox_id, const json::Value& args, ipc::Lang lang) {
  std::string title;
  for (std::string_view key : {"title", "key", "name"}) {
    if (std::optional<std::string> text = arg_text(args, key)) {
      title = std::move(*text);
      break;
    }
  }
  const std::string id = std::string("inbox:").append(inbox_id);
  ToolOutput output = write_output("queued", title, id);
  std::string text(output.text.view());
  text.append(l10n::texts(lang).mcp_write_queued());
  output.text = text;
  return output;
}

ToolOutput project_list_output(const ipc::ProjectListReply& reply) {
  json::Array items;
  for (const ipc::ProjectSummary& project : reply.items) {
    json::Array stages;
    for (const ipc::ProjectStageSummary& stage : project.stages) {
      json::Object entry;
      entry.insert_or_assign("stage", std::string_view(stage.stage));
      entry.insert_or_assign("protected", stage.is_protected);
      entry.insert_or_assign("granted_until",
                             stage.granted_until ? json::Value(*stage.granted_until) : json::Value(nullptr));
      entry.insert_or_assign("keys", json_texts(stage.keys));
      stages.emplace_back(std::move(entry));
    }
    json::Object entry;
    entry.insert_or_assign("id", std::string_view(project.id));
    entry.insert_or_assign("title", std::string_view(project.title));
    entry.insert_or_assign("repo", json_optional_text(project.repo));
    entry.insert_or_assign("ai_readable", project.ai_readable);
    entry.insert_or_assign("version", project.version);
    entry.insert_or_assign("stages", std::move(stages));
    items.emplace_back(std::move(entry));
  }
  json::Object structured;
  structured.insert_or_assign("count", reply.count);
  structured.insert_or_assign("items", std::move(items));
  return json_output(std::move(structured));
}

namespace {

json::Object variable_object(const ipc::ProjectVariableReply& variable) {
  json::Object entry;
  entry.insert_or_assign("key", std::string_view(variable.key));
  entry.insert_or_assign("secret", variable.secret);
  entry.insert_or_assign("value", json_optional_text(variable.value));
  entry.insert_or_assign("description", json_optional_text(variable.description));
  entry.insert_or_assign("error", json_optional_text(variable.error));
  entry.insert_or_assign("ref_item_id", json_optional_text(variable.ref_item_id));
  entry.insert_or_assign("ref_field", json_optional_text(variable.ref_field));
  entry.insert_or_assign("also_set_in", json_texts(variable.also_set_in));
  return entry;
}

json::Object link_object(const ipc::ProjectLinkReply& link) {
  json::Object entry;
  entry.insert_or_assign("item_id", std::string_view(link.item_id));
  entry.insert_or_assign("label", std::string_view(link.label));
  entry.insert_or_assign("title", json_optional_text(link.title));
  entry.insert_or_assign("kind", json_optional_text(link.kind));
  for (const auto& [key, value] : {std::pair<std::string_view, const std::optional<std::string>*>{"host", &link.host},
                                   {"database", &link.database},
                                   {"username", &link.username},
                                   {"url", &link.url}}) {
    if (*value) entry.insert_or_assign(key, std::string_view(**value));
  }
  if (link.port) entry.insert_or_assign("port", *link.port);
  return entry;
}

}  // namespace

ToolOutput project_get_output(const ipc::ProjectGetReply& reply) {
  json::Array variables;
  for (const ipc::ProjectVariableReply& variable : reply.variables) variables.emplace_back(variable_object(variable));
  json::Array links;
  for (const ipc::ProjectLinkReply& link : reply.links) links.emplace_back(link_object(link));
  json::Object structured;
  structured.insert_or_assign("project_id", std::string_view(reply.project_id));
  structured.insert_or_assign("project", std::string_view(reply.project));
  structured.insert_or_assign("stage", std::string_view(reply.stage));
  structured.insert_or_assign("base_url", json_optional_text(reply.base_url));
  structured.insert_or_assign("protected", reply.is_protected);
  structured.insert_or_assign("granted_until",
                              reply.granted_until ? json::Value(*reply.granted_until) : json::Value(nullptr));
  structured.insert_or_assign("variables", std::move(variables));
  structured.insert_or_assign("links", std::move(links));
  return json_output(std::move(structured));
}

}  // namespace cli::mcp
