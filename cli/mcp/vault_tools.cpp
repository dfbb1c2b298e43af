// The steps of the twelve vault tools: arguments read, request sent, reply
// shaped.
#include <cmath>
#include <limits>

#include "cli/mcp/arguments.hpp"
#include "cli/mcp/catalogue.hpp"
#include "cli/mcp/text.hpp"
#include "cli/mcp/tool_call.hpp"
#include "cli/mcp/write_results.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

Outcome missing_item(const ToolCall& call) { return refused(std::string(call.texts().mcp_missing_item())); }

Outcome missing_needs(const ToolCall& call) { return refused(std::string(call.texts().mcp_missing_needs())); }

Outcome missing(const ToolCall& call, std::string_view argument) {
  return refused(call.texts().mcp_missing_argument(argument));
}

Outcome vault_status(const ToolCall& call) {
  const auto status =
      ipc::call_app_with_wait<ipc::StatusReply>(call.context, call.endpoint, ipc::GetStatus{}, ipc::source_mcp);
  return json_output(
      status_object(status, call.environment.current_project(), call.environment.cli_invocation(), call.lang()));
}

// A non-negative integer below 2^32, written without fraction or exponent.
std::optional<std::uint32_t> count_argument(const json::Value& args, std::string_view key) {
  const json::Value* value = arg_member(args, key);
  if (value == nullptr) return std::nullopt;
  if (const std::uint64_t* unsigned_value = value->if_unsigned()) {
    if (*unsigned_value <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(*unsigned_value);
  }
  if (const std::int64_t* signed_value = value->if_signed()) {
    if (*signed_value >= 0 && *signed_value <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(*signed_value);
  }
  return std::nullopt;
}

// One result of a listing, never the whole of a large vault: from the
// cursor's place, at most `limit` items (the catalogue bounds it) or the
// default. A cursor cut from a listing the vault has changed since would
// skip or repeat items, so it is refused.
template <class Request>
Outcome listing(const ToolCall& call, ListingTool tool, Request request) {
  std::optional<ListingCursor> cursor;
  if (const std::optional<std::string> given = arg_text(call.args, "cursor")) {
    cursor = read_cursor(*given);
    if (!cursor) return refused(std::string(call.texts().mcp_cursor_unknown()));
    request.offset = cursor->offset;
  }
  request.limit = count_argument(call.args, "limit").value_or(catalogue::listing_default_limit);
  const std::uint32_t offset = cursor ? cursor->offset : 0;
  return call.exchange<ipc::CliListPage>(std::move(request),
                                         [&](const ipc::CliListPage& page) -> std::expected<ToolOutput, std::string> {
                                           if (cursor && page.stamp != cursor->stamp)
                                             return std::unexpected(std::string(call.texts().mcp_cursor_stale()));
                                           return json_output(list_output(page, offset, tool, call.lang()));
                                         });
}

Outcome vault_list(const ToolCall& call) {
  return listing(call, ListingTool::list,
                 ipc::CliList{arg_text(call.args, "kind"), std::nullopt, std::nullopt, std::nullopt});
}

Outcome vault_search(const ToolCall& call) {
  std::optional<base::SecretString> query = arg_str(call.args, "query");
  if (!query) return missing(call, "query");
  return listing(call, ListingTool::search,
                 ipc::CliSearch{std::move(*query), std::nullopt, std::nullopt, std::nullopt});
}

std::optional<ipc::LinkToIn> link_to(const json::Value& args) {
  const json::Value* given = arg_member(args, "link_to");
  if (given == nullptr || !given->is_object()) return std::nullopt;
  std::optional<std::string> name = arg_text(*given, "name");
  std::optional<std::string> stage = arg_text(*given, "stage");
  if (!name || !stage) return std::nullopt;
  return ipc::LinkToIn{std::move(*name), std::move(*stage), arg_text(*given, "label")};
}

Outcome vault_request_access(const ToolCall& call) {
  const json::Value* needs = arg_member(call.args, "needs");
  std::optional<std::string> reason = arg_text(call.args, "reason");
  if (reason) {
    const std::string_view trimmed = trim_white_space(*reason);
    reason = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
  }
  ipc::AiRequestAccess request;
  if (needs != nullptr) request.needs = parse_needs(*needs, reason);
  if (request.needs.empty()) return missing_needs(call);
  request.link_to = link_to(call.args);
  return call.exchange<ipc::AccessReply>(request,
                                         [](const ipc::AccessReply& r) { return json_output(access_object(r)); });
}

Outcome vault_get(const ToolCall& call) {
  std::optional<std::string> item = arg_item(call.args);
  if (!item) return missing_item(call);
  std::optional<std::string> field = arg_text(call.args, "field");
  const bool one_field = field.has_value();
  ipc::CliGet request{std::move(*item), std::move(field), {}};
  // Asked for one field, the item's other values stay out of the conversation.
  return call.exchange<ipc::CliItemDetail>(request, [one_field](const ipc::CliItemDetail& r) {
    return json_output(one_field ? item_field_object(r) : item_detail_object(r));
  });
}

Outcome fill_login(const ToolCall& call) {
  std::optional<std::string> item = arg_text(call.args, "item");
  if (!item) return missing_item(call);
  ipc::AiFillLogin request{std::move(*item), arg_text(call.args, "url"), arg_bool(call.args, "open")};
  return call.exchange<ipc::FillLoginReply>(
      request, [&](const ipc::FillLoginReply& r) { return fill_login_output(r, call.lang()); });
}

Outcome fill_app(const ToolCall& call) {
  std::optional<std::string> item = arg_text(call.args, "item");
  if (!item) return missing_item(call);
  std::optional<std::string> field = arg_text(call.args, "field");
  if (!field) {
    return refused(std::string(call.texts().mcp_missing_fill_field()));
  }
  ipc::AiFillApp request{std::move(*item), std::move(*field), arg_text(call.args, "device"),
                         arg_text(call.args, "platform")};
  return call.exchange<ipc::FillAppReply>(request,
                                          [&](const ipc::FillAppReply& r) { return fill_app_output(r, call.lang()); });
}

Outcome vault_read_ref(const ToolCall& call) {
  std::optional<std::string> reference = arg_text(call.args, "reference");
  if (!reference) return missing(call, "reference");
  return call.exchange<ipc::ResolveReply>(ipc::CliResolveRef{base::SecretString(*reference), false}, resolve_output);
}

std::optional<bool> negated(const json::Value& args, std::string_view key) {
  std::optional<bool> flag = arg_bool(args, key);
  if (!flag) return std::nullopt;
  return !*flag;
}

Outcome password_generate(const ToolCall& call) {
  ipc::CliGenerate request{count_argument(call.args, "length"), negated(call.args, "no_lowercase"),
                           negated(call.args, "no_uppercase"),  negated(call.args, "no_digits"),
                           negated(call.args, "no_symbols"),    arg_bool(call.args, "exclude_ambiguous")};
  // A generator left without characters is refused before any request.
  const auto off = [](const std::optional<bool>& kind) { return kind == false; };
  if (off(request.lowercase) && off(request.uppercase) && off(request.digits) && off(request.symbols))
    return refused(std::string(call.texts().failure_no_character_kind()));
  return call.exchange<ipc::CliGenerateReply>(request, generate_output);
}

Outcome vault_create(const ToolCall& call) {
  std::optional<std::string> title = arg_text(call.args, "title");
  if (!title) return missing(call, "title");
  std::optional<std::string> type = arg_text(call.args, "type");
  if (!type) return missing(call, "type");
  ipc::CliCreate request;
  request.title = std::move(*title);
  request.body_json = body_json(*type, arg_member(call.args, "body"));
  if (const json::Value* tags = arg_member(call.args, "tags"); tags && tags->is_array())
    request.tags = arg_trimmed_strings(*tags);
  return call.exchange<ipc::CliWriteReply>(request,
                                           [&](const ipc::CliWriteReply& r) { return created_output(r, call.lang()); });
}

Outcome vault_edit(const ToolCall& call) {
  std::optional<std::string> item = arg_item(call.args);
  if (!item) return missing_item(call);
  ipc::CliUpdate request;
  request.selector = std::move(*item);
  if (std::optional<std::string> type = arg_text(call.args, "type")) {
    request.body_json = body_json(*type, arg_member(call.args, "body"));
  } else {
    std::optional<std::string> field = arg_text(call.args, "field");
    std::optional<base::SecretString> value = arg_str(call.args, "value");
    if (!field || !value) {
      return refused(std::string(call.texts().mcp_missing_edit_value()));
    }
    request.field = std::move(*field);
    request.value = std::move(*value);
  }
  return call.exchange<ipc::CliWriteReply>(request,
                                           [&](const ipc::CliWriteReply& r) { return updated_output(r, call.lang()); });
}

Outcome vault_delete(const ToolCall& call) {
  std::optional<std::string> item = arg_item(call.args);
  if (!item) return missing_item(call);
  return call.exchange<ipc::CliWriteReply>(ipc::CliDelete{std::move(*item)},
                                           [&](const ipc::CliWriteReply& r) { return trashed_output(r, call.lang()); });
}

constexpr NamedSteps vault_tools[] = {
    {"vault_status", vault_status},
    {"vault_list", vault_list},
    {"vault_search", vault_search},
    {"vault_request_access", vault_request_access},
    {"vault_get", vault_get},
    {"fill_login", fill_login},
    {"fill_app", fill_app},
    {"vault_read_ref", vault_read_ref},
    {"password_generate", password_generate},
    {"vault_create", vault_create},
    {"vault_edit", vault_edit},
    {"vault_delete", vault_delete},
};

}  // namespace

ToolSteps vault_tool_steps(std::string_view name) {
  for (const NamedSteps& tool : vault_tools)
    if (tool.name == name) return tool.steps;
  return nullptr;
}

}  // namespace cli::mcp
